#pragma once

// The jobs of a run and the codec threads of each, one rule for the window
// and the command line: one job per file up to the number asked for, or by
// default up to the number of cores. A job running alone leaves its codec
// threads to the media libraries (0), which size them to the machine; jobs
// side by side share the cores.
struct TSchedule {
    int Jobs = 1;
    int CodecThreads = 1;
};
// `requestedJobs` 0 (or less): automatic.
TSchedule ChooseSchedule(int fileCount, int requestedJobs, int cores);

// The processors this process may run on (fewer than the machine has when it
// is pinned to some of them).
int AvailableCores();
