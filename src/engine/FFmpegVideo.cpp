// The video path's frame hooks. Hook libraries are loaded by the video path,
// which brings the loader with it; until then no hook can be added and the
// "vhook" option fails with its error text.

#include "engine/CustomFFmpeg.h"

int TCustomFFmpeg::AddFrameHook(const TStringList& arguments)
{
    return arguments.empty() ? -2 : -1;
}
