// The output set-up's stream creation. Output files are opened by the output
// set-up, which brings these operations with it; until then a task has no
// output file and the options that add streams stop before calling them.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"

void TCustomFFmpeg::AddVideoStream(AVFormatContext* /*file*/)
{
    throw FFmpegException("Adding a video stream needs the output set-up");
}

void TCustomFFmpeg::AddAudioStream(AVFormatContext* /*file*/)
{
    throw FFmpegException("Adding an audio stream needs the output set-up");
}

void TCustomFFmpeg::AddSubtitleStream(AVFormatContext* /*file*/)
{
    throw FFmpegException("Adding a subtitle stream needs the output set-up");
}
