#pragma once

#include "media/MediaHeaders.h"

#include <cstdint>

// Encoders refuse bit rates beyond what they take at a sample rate and
// channel count (Vorbis at low rates, Opus above its most per channel, MP2
// outside its table for the lower rates), or code another rate than asked
// without a word (AAC, MP3, AC-3), and none says which rates it takes. The
// answer comes from the formats' documented bounds and tables and from
// opening the encoder on a scratch context.

// codec->bit_rate brought within the documented bounds or table of its
// format; where the encoder refuses that, the rate nearest to it (the lower
// of two as near) among the usual ones from 8 to 640 kbit/s that `encoder`
// opens with at the context's sample rate, channels and sample format.
// codec->bit_rate itself when the context asks for a fixed quality instead,
// or when the encoder opens with none of them (what refuses it then is no
// bit rate).
int64_t AcceptedAudioBitRate(const AVCodec* encoder, const AVCodecContext* codec);
