#pragma once

#include "gui/profiles/InputProfileNameForm.h"

#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QWidget;

// Answers the profile name question in place of the name dialog, from a
// queue (std::nullopt or an empty queue: cancelled), and records what was
// asked.
class TScopedNameAnswers {
public:
    struct TQuestion {
        QString Caption;
        std::string Name;  // the name filled in
    };

    TScopedNameAnswers();
    ~TScopedNameAnswers();
    TScopedNameAnswers(const TScopedNameAnswers&) = delete;
    TScopedNameAnswers& operator=(const TScopedNameAnswers&) = delete;

    std::deque<std::optional<std::string>> Answers;
    std::vector<TQuestion> Questions;
};

// An open dialog, reached the way a user or a test tool finds its parts: by
// the controls' names.
class TDialogDriver {
public:
    explicit TDialogDriver(QWidget* dialog) : FDialog(dialog) {}

    QWidget* Dialog() const { return FDialog; }
    template <class T>
    T* Find(const char* name) const
    {
        return FDialog->findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* Control(const char* name) const;
    QComboBox* Combo(const char* name) const;
    QAction* Action(const char* name) const;
    QStringList Items(const char* name) const;

    // What a user does: picks an item of a box, runs a command, clicks.
    void Pick(const char* combo, const QString& text) const;
    void Run(const char* action) const;
    void Click(const char* button) const;

private:
    QWidget* FDialog;
};
