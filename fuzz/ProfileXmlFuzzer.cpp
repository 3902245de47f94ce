// A profile file's XML, read into a profile as the profile library does, and
// what the conversion makes of that profile: its names, and the output
// options it gives an encoding task. A profile read back from what it writes
// must write the same again.
#include "FuzzSupport.h"

#include "probe/AVProbe.h"
#include "profiles/FFmpegProfile.h"
#include "profiles/Profile.h"
#include "serializer/XmlSerializer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LoadMediaLibrariesForFuzzing(ProbeLibraries);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TProfile profile;
    try {
        TXmlSerializer::LoadFromString(profile, std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EXmlParseError&) {
        return 0;
    } catch (const EConvertError&) {
        return 0;
    }
    profile.DisplayName();
    profile.ShortName();
    profile.IsAudioOnly();

    const std::string written = TXmlSerializer::SaveToString(profile);
    TProfile again;
    TXmlSerializer::LoadFromString(again, written);
    if (TXmlSerializer::SaveToString(again) != written)
        std::abort();

    TAVProbe noSource;
    TOutputOptions options;
    TFFmpegProfile(profile, noSource).FillOutputOptions(options);
    return 0;
}
