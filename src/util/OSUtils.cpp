/*
 * Passes power requests to the installed ISystemPower and lifts the process's limit of open files.
 * SetSystemPower has to run before ExitSystem, which otherwise answers false; both share one
 * pointer under a lock.
 */
#include "util/OSUtils.h"

#include "util/Assert.h"

#include <mutex>

#include <sys/resource.h>

namespace TOSUtils {
namespace {

std::mutex powerLock;
std::shared_ptr<ISystemPower> installedPower;

}  // namespace

void SetSystemPower(std::shared_ptr<ISystemPower> power)
{
    std::lock_guard lock(powerLock);
    installedPower = std::move(power);
}

bool ExitSystem(int kind)
{
    CONVOY_ASSERT(kind >= ekLogOff && kind <= ekRestart);
    // The pointer is copied out so that the request runs without the lock and keeps its object
    // alive even if another is installed meanwhile.
    std::shared_ptr<ISystemPower> power;
    {
        std::lock_guard lock(powerLock);
        power = installedPower;
    }
    if (!power)
        return false;
    switch (kind) {
    case ekLogOff: return power->LogOff();
    case ekPowerOff: return power->PowerOff();
    default: return power->Reboot();
    }
}

long long RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // Linux keeps the hard limit within its own ceiling (fs.nr_open), so
        // the soft one can always follow it.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // An unlimited soft limit also reads as -1.
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long long>(limit.rlim_cur);
}

}  // namespace TOSUtils
