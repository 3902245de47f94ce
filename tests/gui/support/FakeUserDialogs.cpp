/*
 * Plays the user for code that asks through TOvxDialogFactory. TScopedFakeDialogs hands the
 * factory a shared fake on construction and passes null on destruction, so scopes do not nest: the
 * inner one's end also removes the outer one's fake. Each request is recorded first and then
 * answered from the front of its queue.
 */
#include "FakeUserDialogs.h"

#include "gui/common/ModalFormMonitor.h"

QStringList TFakeUserDialogs::ChooseFiles(QWidget*, const QString& filter)
{
    Filters.push_back(filter);
    if (FileAnswers.empty())
        return {};
    QStringList answer = FileAnswers.front();
    FileAnswers.pop_front();
    return answer;
}

QString TFakeUserDialogs::ChooseFolder(QWidget*, const QString& prompt, const QString& startFolder)
{
    FolderPrompts.push_back(prompt);
    FolderStarts.push_back(startFolder);
    if (FolderAnswers.empty())
        return {};
    QString answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
}

QMessageBox::StandardButton TFakeUserDialogs::ShowMessage(QWidget* owner, QMessageBox::Icon icon,
                                                          const QString& text, QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton, bool)
{
    const TMessage message{icon, text, buttons, defaultButton, owner};
    // Recorded before the callback runs, so the callback finds its own message at the back of
    // Messages.
    Messages.push_back(message);
    TModalFormMonitor& monitor = TModalFormMonitor::Instance();
    monitor.SetMessageBoxOwner(owner);
    if (WhileMessageShown)
        WhileMessageShown(message);
    monitor.ClearMessageBoxOwner();
    // The queue is read after the callback, which can therefore still push the answer for the box
    // that is open.
    if (!MessageAnswers.empty()) {
        const QMessageBox::StandardButton answer = MessageAnswers.front();
        MessageAnswers.pop_front();
        return answer;
    }
    return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
}

TScopedFakeDialogs::TScopedFakeDialogs()
    : FDialogs(std::make_shared<TFakeUserDialogs>())
{
    TOvxDialogFactory::SetDialogs(FDialogs);
}

TScopedFakeDialogs::~TScopedFakeDialogs()
{
    TOvxDialogFactory::SetDialogs(nullptr);
}
