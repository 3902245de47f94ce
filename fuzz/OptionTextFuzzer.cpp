// The engine's option text ("name=value" lines, as profiles and hosts give
// it) applied to a fresh engine. Failing options raise FFmpegException, and
// a codec tag of the wrong length the assertion error; anything else that
// escapes, and every crash, is a finding.
#include "FuzzSupport.h"

#include "engine/CustomFFmpeg.h"
#include "engine/FFmpegException.h"
#include "util/Assert.h"

#include <cstdint>
#include <string>

namespace {

class TQuietEngine : public TCustomFFmpeg {
protected:
    void Log(TEngineLogLevel, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LoadMediaLibrariesForFuzzing(EngineLibraries);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A frame hook is a library that the option loads and runs: a fuzz run
    // has no business loading whatever file a mutation happens to name.
    if (text.find("vhook") != std::string::npos)
        return 0;
    TQuietEngine engine;
    engine.Reset();
    for (const TOptionPhase phase : {opGeneral, opPresets}) {
        try {
            engine.ApplyOptionText(text, phase);
        } catch (const FFmpegException&) {
        } catch (const EAssertionFailed&) {
        }
    }
    return 0;
}
