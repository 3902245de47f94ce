#include "util/OSUtils.h"

#include "util/Assert.h"

#include <mutex>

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

}  // namespace TOSUtils
