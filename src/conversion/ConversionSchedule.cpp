#include "conversion/ConversionSchedule.h"

#include <algorithm>
#include <sched.h>
#include <thread>

TSchedule ChooseSchedule(int fileCount, int requestedJobs, int cores)
{
    cores = std::max(1, cores);
    TSchedule schedule;
    // More jobs than files would leave cores idle that the codecs could use.
    schedule.Jobs = std::clamp(fileCount, 1, requestedJobs > 0 ? requestedJobs : cores);
    // A task that runs alone has the machine to itself: its codecs take as
    // many threads as the libraries find useful, as the ffmpeg tool's do.
    schedule.CodecThreads = schedule.Jobs == 1 && cores > 1 ? 0 : std::max(1, cores / schedule.Jobs);
    return schedule;
}

int AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1u, std::thread::hardware_concurrency());
}
