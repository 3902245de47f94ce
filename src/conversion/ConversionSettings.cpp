#include "conversion/ConversionSettings.h"

#include "app/AppInfo.h"
#include "app/Options.h"

TConversionSettings TConversionSettings::FromOptions()
{
    const TOptions& options = TOptions::Instance();
    TConversionSettings settings;
    settings.LibraryFolder = TAppInfo::LibraryFolder();
    settings.OutputPath = [] { return TOptions::Instance().OutputPath(); };
    settings.DestFileExistAction = options.DestFileExistAction();
    settings.OpenOutputFolder = options.OpenOutputFolderAfterConversion();
    settings.ShutDown = options.ShutDownComputerAfterConversion();
    return settings;
}
