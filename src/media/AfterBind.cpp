#include "media/FFmpegLogger.h"
#include "media/LibraryBinding.h"
#include "media/UnicodeProtocol.h"

void AfterBind(TFFLibrary lib)
{
    // Each binding installs anew: a library that was released and loaded
    // again knows nothing of the earlier one.
    switch (lib) {
    case flAVUtil:
        FFLogger();
        TFFLogger::InstallLogCallback();
        break;
    case flAVFormat:
        RegisterUnicodeProtocol();
        break;
    default:
        break;
    }
}
