/*
 * Gives GUI tests a private home and a way to act on modal windows. The environment redirects the
 * home variables before it resets the singletons, so that whatever recreates them runs under the
 * new home, and resets them again at the end. The modal helper polls from a timer because its
 * caller is then blocked inside the modal loop.
 */
#include "GuiTestSupport.h"

#include "app/Local.h"
#include "app/Options.h"
#include "i18n/lxMultiLang.h"
#include "util/lxUtils.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void ResetSingletons()
{
    TOptions::ResetInstance();
    TLocal::ResetInstance();
    TlxMultiLang::ResetInstance();
}

}  // namespace

TGuiTestEnvironment::TGuiTestEnvironment()
    : FHomeEnv("HOME", FHome.Path())
    , FConfigEnv("XDG_CONFIG_HOME", FHome.Path() + "config")
{
    TlxUtils::OverrideProgramFileName(CONVOY_PROGRAM_DIR "/convoy");
    ResetSingletons();
    UseLanguage("English.lng");
}

TGuiTestEnvironment::~TGuiTestEnvironment()
{
    ResetSingletons();
    TlxUtils::OverrideProgramFileName({});
}

void TGuiTestEnvironment::UseLanguage(const std::string& languageFileName)
{
    TlxMultiLang::Instance().SetLanguage(languageFileName);
}

void WhenModalShown(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, timeoutMs, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        *waited += timer->interval();
        if (!modal && *waited < timeoutMs)
            return;
        // Stop before running the action: it may spin an event loop of its own, where another tick
        // would run it twice.
        timer->stop();
        timer->deleteLater();
        if (!modal) {
            ADD_FAILURE() << "no modal window opened";
            return;
        }
        action(modal);
    });
    timer->start(10);
}
