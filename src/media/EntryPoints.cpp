/*
 * Fills the process-wide tables of library function pointers by symbol name and empties them
 * again. Each Bind function expands its library's list into one BindEntryPoint call per slot; the
 * first missing symbol ends it with EBindError and leaves the earlier slots set until the matching
 * Clear function runs. Of the two helpers at the end, DoubleToRational needs avutil bound, while
 * AVErrorText falls back to the bare number without it.
 */
#include "media/EntryPoints.h"

#include "media/LibraryBinding.h"
#include "util/StrUtils.h"

#include <cmath>
#include <dlfcn.h>

TAVCodecEntryPoints AVCodecLib;
TAVDeviceEntryPoints AVDeviceLib;
TAVFilterEntryPoints AVFilterLib;
TAVFormatEntryPoints AVFormatLib;
TAVUtilEntryPoints AVUtilLib;
TSwScaleEntryPoints SwScaleLib;
TSwResampleEntryPoints SwResampleLib;
TMyUtilEntryPoints MyUtilLib;
TSDLEntryPoints SDLLib;

namespace {

template <class Slot>
void BindEntryPoint(const std::string& fileName, void* module, const char* name, Slot& slot)
{
    // Drops any older error, so that the dlerror text read after a failed dlsym belongs to this
    // lookup.
    dlerror();
    void* address = dlsym(module, name);
    if (!address) {
        const char* reason = dlerror();
        throw EBindError(FormatText("Load function %s@%s error: %s", name, fileName.c_str(),
                                    reason ? reason : "symbol is null"));
    }
    slot = reinterpret_cast<Slot>(address);
}

}  // namespace

// One token names both the symbol and the slot, so the two cannot drift apart; fileName, module
// and table come from the function CONVOY_BINDER makes.
#define CONVOY_BIND_SLOT(name) BindEntryPoint(fileName, module, #name, table.name);
#define CONVOY_BINDER(Name, Table, List)                        \
    void Bind##Name(const std::string& fileName, void* module) \
    {                                                           \
        Table& table = Name##Lib;                               \
        List(CONVOY_BIND_SLOT)                                  \
    }                                                           \
    void Clear##Name() { Name##Lib = Table{}; }

CONVOY_BINDER(AVCodec, TAVCodecEntryPoints, CONVOY_AVCODEC_ENTRY_POINTS)
CONVOY_BINDER(AVDevice, TAVDeviceEntryPoints, CONVOY_AVDEVICE_ENTRY_POINTS)
CONVOY_BINDER(AVFilter, TAVFilterEntryPoints, CONVOY_AVFILTER_ENTRY_POINTS)
CONVOY_BINDER(AVFormat, TAVFormatEntryPoints, CONVOY_AVFORMAT_ENTRY_POINTS)
CONVOY_BINDER(AVUtil, TAVUtilEntryPoints, CONVOY_AVUTIL_ENTRY_POINTS)
CONVOY_BINDER(SwScale, TSwScaleEntryPoints, CONVOY_SWSCALE_ENTRY_POINTS)
CONVOY_BINDER(SwResample, TSwResampleEntryPoints, CONVOY_SWRESAMPLE_ENTRY_POINTS)
CONVOY_BINDER(MyUtil, TMyUtilEntryPoints, CONVOY_MYUTIL_ENTRY_POINTS)
CONVOY_BINDER(SDL, TSDLEntryPoints, CONVOY_SDL_ENTRY_POINTS)

#undef CONVOY_BINDER
#undef CONVOY_BIND_SLOT

AVRational DoubleToRational(double value, int max)
{
    // The tiny addend keeps log2 finite for zero. For 29.97 log2 is about 4.9, so exponent is 5
    // and den 2^56; the scaled numerator is then about 2^61 and fits int64_t.
    const int exponent = std::max(0, static_cast<int>(std::lround(std::log2(std::fabs(value) + 1e-20))));
    const int64_t den = int64_t(1) << (61 - exponent);
    AVRational result{0, 1};
    AVUtilLib.av_reduce(&result.num, &result.den, std::llround(std::floor(value * static_cast<double>(den) + 0.5)), den, max);
    return result;
}

std::string AVErrorText(int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (!AVUtilLib.av_strerror || AVUtilLib.av_strerror(errorCode, text, sizeof text) < 0)
        return FormatText("Error number %d occurred", errorCode);
    return text;
}
