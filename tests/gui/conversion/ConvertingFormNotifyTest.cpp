#include "ConvertingFormTestSupport.h"

#include "util/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

// The end of a run the user does not watch, told through the desktop's
// notification service: a stand-in service on a private session bus.
namespace {

// What a notification service answers: it keeps the notifications it got.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TNote {
        QString Program, Summary, Body;
    };
    QList<TNote> Notes;

public slots:
    uint Notify(const QString& program, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        Notes.push_back({program, summary, body});
        return static_cast<uint>(Notes.size());
    }
};

// A session bus of the test's own (dbus-daemon), which the program's session
// bus connection then uses.
class TPrivateSessionBus {
public:
    TPrivateSessionBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!FDaemon.waitForReadyRead(10000))
            return;
        FAddress = QString::fromLocal8Bit(FDaemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress.toLocal8Bit());
    }
    ~TPrivateSessionBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        FDaemon.kill();
        FDaemon.waitForFinished();
    }
    bool Running() const { return !FAddress.isEmpty(); }

    // Offers `service` on the bus under the notification service's name.
    bool Offer(TFakeNotifications& service)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(FAddress, QStringLiteral("fake-notifications"));
        return bus.registerService(QStringLiteral("org.freedesktop.Notifications"))
               && bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                     QDBusConnection::ExportAllSlots);
    }

private:
    QProcess FDaemon;
    QString FAddress;
};

}  // namespace

class ConvertingFormNotifyTest : public ConvertingFormTest {
protected:
    void SetUp() override
    {
        ConvertingFormTest::SetUp();
        if (!bus.Running())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps.sh installs it)";
        TDesktopServices::SetNotifier(TDesktopServices::SessionBusNotifier());
    }
    void TearDown() override
    {
        form.reset();
        TDesktopServices::SetNotifier(nullptr);
        ConvertingFormTest::TearDown();
    }

    // A run of three files, one of which fails, ended while the window is
    // hidden (minimized with the program) or in front of the user.
    void RunToTheEnd(bool away)
    {
        form.reset();
        list.Clear();
        list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
        list.Add(Source("text.txt", "notes.txt"), ShippedProfile());  // cannot be read
        list.Add(Source("tone.flac", "b.flac"), ShippedProfile());
        form = MakeForm();
        form->show();
        QTRY_VERIFY(fake->Started);
        if (away) {
            form->showMinimized();
            QTRY_VERIFY(form->isHidden());
        } else {
            form->activateWindow();
            QTRY_VERIFY(form->isActiveWindow());
        }
        OnOtherThread([&] {
            fake->Terminate(0, true, "");
            fake->Terminate(1, true, "");
            fake->EndOfRun();
        });
        QTRY_VERIFY(Button(*form, "btnResumePause")->isHidden());  // ended
        ASSERT_TRUE(Button(*form, "btnResumePause")->isHidden());
    }

    TPrivateSessionBus bus;
    TFakeNotifications service;
    std::unique_ptr<TConvertingForm> form;
};

TEST_F(ConvertingFormNotifyTest, ARunEndingAwayFromTheUserIsToldInTheirLanguage)
{
    const struct {
        const char* Language;
        const char* Summary;
        const char* Body;
    } cases[] = {{"English.lng", "Converted 2 of 3 files", "1 failed"},
                 {"German.lng", "2 von 3 Dateien konvertiert", "1 fehlgeschlagen"}};
    ASSERT_TRUE(bus.Offer(service));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        environment.UseLanguage(c.Language);
        service.Notes.clear();
        RunToTheEnd(true);
        QTRY_COMPARE(service.Notes.size(), 1);
        ASSERT_EQ(service.Notes.size(), 1);
        EXPECT_EQ(service.Notes[0].Summary, QString::fromUtf8(c.Summary));
        EXPECT_EQ(service.Notes[0].Body, QString::fromUtf8(c.Body));
        EXPECT_FALSE(service.Notes[0].Program.isEmpty());
        owner.showNormal();
        QTRY_VERIFY(form->isVisible());
    }
}

TEST_F(ConvertingFormNotifyTest, AUserWatchingTheWindowIsNotToldAndAMissingServiceChangesNothing)
{
    ASSERT_TRUE(bus.Offer(service));
    RunToTheEnd(false);
    QTest::qWait(200);  // a notification would be on the bus by now
    EXPECT_TRUE(service.Notes.empty());

    // No service on the bus: the window ends as it would, without a message.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    RunToTheEnd(true);
    QTest::qWait(200);
    owner.showNormal();
    QTRY_VERIFY(form->isVisible());
    EXPECT_TRUE(dialogs->Messages.empty());
}

#include "ConvertingFormNotifyTest.moc"
