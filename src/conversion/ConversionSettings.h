#pragma once

#include "engine/OutputOptions.h"

#include <functional>
#include <string>

class TAVProbe;
class TProfile;

// Fills the output record of one task from the file's profile and the probe
// that has the source open.
using TOutputOptionsFiller = std::function<void(TProfile& profile, TAVProbe& probe, TOutputOptions& options)>;

// What a conversion run is given when it is built. The conversion window
// takes everything from the user's settings (FromOptions); the command line
// overrides the folder, the policy and the number of jobs for one run.
struct TConversionSettings {
    std::string LibraryFolder;
    // Read once per file while the run is built and again at its end.
    std::function<std::string()> OutputPath;
    int DestFileExistAction = 0;  // only the low 8 bits count: 0 "Rename", else "Overwrite"
    bool OpenOutputFolder = false;
    bool ShutDown = false;
    // Tasks running at once, and codec threads of each task (0: the media
    // libraries choose, as many as suit the machine).
    int Jobs = 1;
    int CodecThreads = 1;
    TOutputOptionsFiller FillOutputOptions;

    // The stored settings, one task at a time with one codec thread each, and
    // the profile's own output options; the hosts set the jobs and threads
    // of a run by ChooseSchedule.
    static TConversionSettings FromOptions();
    // The stored settings for the conversion window's batch of `fileCount`
    // files: as many at once as the user chose in the options, or as
    // ChooseSchedule gives for the batch and this machine's cores.
    static TConversionSettings ForWindow(int fileCount);
    // The output record a profile gives for the open source (TFFmpegProfile).
    static void ProfileOutputOptions(TProfile& profile, TAVProbe& probe, TOutputOptions& options);
};
