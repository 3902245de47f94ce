#pragma once

#include "probe/CustomAVProbe.h"

#include <string>

// The probe every user creates: opens media files itself.
class TAVProbe : public TCustomAVProbe {
public:
    TAVProbe() = default;
    ~TAVProbe() override;

    // Asks the loader for the probe's libraries from `folder`; on failure
    // the loader's text becomes LastErrMsg.
    bool LoadLibraries(const std::string& folder);

    // Opens `fileName` (with the named input format, when given) and reads its
    // stream information. False with LastErrMsg set when that fails; raises
    // EAVProbeError when the libraries are not loaded.
    bool LoadFile(const std::string& fileName, const std::string& forcedFormat = "");

    // Closes a context that LoadFile opened.
    void CloseFile() override;
};
