/*
 * Copies the application's stored options into the record a conversion run is built from, and
 * names the default filler, which lets a file's profile write its own output options.
 */
#include "conversion/ConversionSettings.h"

#include "app/Options.h"
#include "appdirs/AppFolders.h"
#include "probe/AVProbe.h"
#include "profiles/FFmpegProfile.h"

TConversionSettings TConversionSettings::FromOptions()
{
    const TOptions& options = TOptions::Instance();
    TConversionSettings settings;
    settings.LibraryFolder = TAppInfo::LibraryFolder();
    // Asks the options again at each call, unlike the values copied around it, so a changed folder
    // takes effect.
    settings.OutputPath = [] { return TOptions::Instance().OutputPath(); };
    settings.DestFileExistAction = options.DestFileExistAction();
    settings.OpenOutputFolder = options.OpenOutputFolderAfterConversion();
    settings.ShutDown = options.ShutDownComputerAfterConversion();
    settings.FillOutputOptions = ProfileOutputOptions;
    return settings;
}

void TConversionSettings::ProfileOutputOptions(TProfile& profile, TAVProbe& probe, TOutputOptions& options)
{
    TFFmpegProfile(profile, probe).FillOutputOptions(options);
}
