#pragma once

#include <memory>

// Ends the user's session or powers the machine off or on again. The program
// installs the system's implementation at start-up; tests install a fake, so
// that no test can ever switch the machine off.
class ISystemPower {
public:
    virtual ~ISystemPower() = default;
    virtual bool LogOff() = 0;
    virtual bool PowerOff() = 0;
    virtual bool Reboot() = 0;
};

namespace TOSUtils {

enum TExitKind { ekLogOff = 0, ekPowerOff = 1, ekRestart = 2 };

void SetSystemPower(std::shared_ptr<ISystemPower> power);

// The power control of this machine (systemd-logind over D-Bus).
std::shared_ptr<ISystemPower> CreateSystemPower();

// kind 0 logs off, 1 powers off, 2 restarts; the result says whether the
// request was accepted. Another kind is a programming error.
bool ExitSystem(int kind);

// Raises this process's soft limit of open files to its hard limit, so that a
// large batch does not run out of file handles under a low default. Called
// first thing by each program; gives the soft limit in force afterwards (-1
// when the system does not tell).
long long RaiseOpenFileLimit();

}  // namespace TOSUtils
