#pragma once

#include "gui/common/UserDialogs.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Answers the program's pickers and message boxes in place of a user, from
// queues of answers the test fills, and records what was asked. With no
// answer queued a picker is cancelled and a box answers its default button
// (Ok when it has none).
class TFakeUserDialogs final : public IUserDialogs {
public:
    struct TMessage {
        QMessageBox::Icon Icon;
        QString Text;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton DefaultButton;
        QWidget* Owner;
    };

    QStringList ChooseFiles(QWidget* owner, const QString& filter) override;
    QString ChooseFolder(QWidget* owner, const QString& prompt, const QString& startFolder) override;
    QMessageBox::StandardButton ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton, bool topmost) override;

    std::deque<QStringList> FileAnswers;
    std::deque<QString> FolderAnswers;
    std::deque<QMessageBox::StandardButton> MessageAnswers;
    // Runs while a box is "open" (the monitor knows its owner meanwhile).
    std::function<void(const TMessage&)> WhileMessageShown;

    std::vector<QString> Filters;
    std::vector<QString> FolderPrompts;
    std::vector<QString> FolderStarts;
    std::vector<TMessage> Messages;
};

// Installs a TFakeUserDialogs for the life of the object.
class TScopedFakeDialogs {
public:
    TScopedFakeDialogs();
    ~TScopedFakeDialogs();
    TScopedFakeDialogs(const TScopedFakeDialogs&) = delete;
    TScopedFakeDialogs& operator=(const TScopedFakeDialogs&) = delete;

    TFakeUserDialogs* operator->() const { return FDialogs.get(); }
    TFakeUserDialogs& operator*() const { return *FDialogs; }

private:
    std::shared_ptr<TFakeUserDialogs> FDialogs;
};
