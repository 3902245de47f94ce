// The desktop's file manager and notification interfaces over D-Bus.

#include "util/DesktopServices.h"

#include "util/Installed.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>


namespace TDesktopServices {
namespace {

// Sends `call` and hands a failure to `failed` once the answer is in; a bus
// that is not there fails at once.
void Send(const QDBusMessage& call, std::function<void()> failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (failed)
            failed();
        return;
    }
    const QDBusPendingCall pending = bus.asyncCall(call);
    auto* watcher = new QDBusPendingCallWatcher(pending, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [failed = std::move(failed)](QDBusPendingCallWatcher* answered) {
                         if (answered->isError() && failed)
                             failed();
                         answered->deleteLater();
                     });
}

}  // namespace

void ShowItem(const std::string& file, std::function<void()> failed)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded);
    call << QStringList{uri} << QString();  // no startup notification id
    Send(call, std::move(failed));
}

namespace {

class TSessionBusNotifier final : public IDesktopNotifier {
public:
    void Notify(const std::string& summary, const std::string& body) override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        const QString program = QCoreApplication::applicationName();
        // No notification to replace, the program's icon by name, no actions,
        // no hints, the server's own timeout.
        call << program << 0u << program.toLower() << QString::fromStdString(summary)
             << QString::fromStdString(body) << QStringList() << QVariantMap() << -1;
        Send(call, nullptr);
    }
};

TInstalled<IDesktopNotifier> installedNotifier;

}  // namespace

void SetNotifier(std::shared_ptr<IDesktopNotifier> notifier)
{
    installedNotifier.Set(std::move(notifier));
}

void Notify(const std::string& summary, const std::string& body)
{
    if (const auto notifier = installedNotifier.Get())
        notifier->Notify(summary, body);
}

std::shared_ptr<IDesktopNotifier> SessionBusNotifier()
{
    return std::make_shared<TSessionBusNotifier>();
}

}  // namespace TDesktopServices
