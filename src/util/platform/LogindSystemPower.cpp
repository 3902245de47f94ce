// Session end and power control through systemd-logind on the system bus.

#include "util/OSUtils.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {

constexpr const char* kService = "org.freedesktop.login1";

// Each request is one blocking D-Bus call. A result of true means that logind accepted the
// request, not that the session or the machine is already down.
class LogindSystemPower final : public ISystemPower {
public:
    bool LogOff() override
    {
        // The path session/auto makes logind pick the caller's own session, so no session id has
        // to be looked up first.
        QDBusInterface session(kService, "/org/freedesktop/login1/session/auto",
                               "org.freedesktop.login1.Session", QDBusConnection::systemBus());
        return Succeeded(session.call("Terminate"));
    }

    bool PowerOff() override { return CallManager("PowerOff"); }
    bool Reboot() override { return CallManager("Reboot"); }

private:
    // The method goes out by name with one boolean argument, which is the signature that PowerOff
    // and Reboot share.
    static bool CallManager(const char* method)
    {
        QDBusInterface manager(kService, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               QDBusConnection::systemBus());
        // false: no interactive authorisation prompt.
        return Succeeded(manager.call(method, false));
    }

    // A refused permission or an absent service comes back as an error message, which is another
    // type and gives false.
    static bool Succeeded(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }
};

}  // namespace

namespace TOSUtils {

std::shared_ptr<ISystemPower> CreateSystemPower()
{
    return std::make_shared<LogindSystemPower>();
}

}  // namespace TOSUtils
