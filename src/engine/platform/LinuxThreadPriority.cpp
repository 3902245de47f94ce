// Worker priorities on Linux: the idle scheduling class for "idle", a
// niceness of the thread itself for the others.

#include "engine/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void SetCurrentThreadPriority(int priority)
{
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    if (priority <= 0) {
        sched_param parameters{};
        parameters.sched_priority = 0;
        if (::sched_setscheduler(0, SCHED_IDLE, &parameters) == 0)
            return;
    }
    static const int niceness[] = {19, 15, 10, 0};
    const int index = priority < 0 ? 0 : (priority > 3 ? 3 : priority);
    if (niceness[index] != 0)
        ::setpriority(PRIO_PROCESS, thread, niceness[index]);
}
