#include "gui/main/SettingsProblems.h"

#include "app/Options.h"
#include "gui/common/MsgBoxUtils.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace TSettingsProblems {
namespace {

// Queued, so that a box asked for from any thread, or before the window is
// on the screen, opens on the main thread from its event loop.
void ShowLater(const QPointer<QWidget>& window, const std::string& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [window, text = QString::fromStdString(message)] { TMsgBoxUtils::ShowError(text, window.data()); },
        Qt::QueuedConnection);
}

}  // namespace

void Install(QWidget* window)
{
    const QPointer<QWidget> owner(window);
    if (const std::string problem = TOptions::Instance().ReadProblem(); !problem.empty())
        ShowLater(owner, problem);
    TOptions::SetProblemHandler([owner](const std::string& message) { ShowLater(owner, message); });
}

}  // namespace TSettingsProblems
