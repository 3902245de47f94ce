#pragma once

#include "media/MediaHeaders.h"

// The clockwise turn (0, 90, 180 or 270) that shows the pictures of stream
// `index` of the opened `context` upright. The container's display matrix
// when it has one; otherwise, for the decoders that take a turn from each
// picture's own tags (a JPEG photo's orientation), the turn of the stream's
// first picture. That picture is decoded from a second opening of the file,
// so `context` keeps its position; a file that cannot be read so gives 0.
int UprightRotation(const AVFormatContext* context, int index);
