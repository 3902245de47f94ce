/*
 * Lets tests work a profile dialog without a person at the screen. The name question is replaced,
 * for the lifetime of one object, by a function that takes queued answers and records what was
 * asked. The driver finds controls by object name and acts on them, and it fails the running test
 * when a control is missing, or when one that is to be picked, run or clicked is disabled.
 */
#include "ProfileDialogTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QStringList>

#include <gtest/gtest.h>

TScopedNameAnswers::TScopedNameAnswers()
{
    // The installed function captures this, so the object must neither move nor die while it is in
    // place; copying is deleted and the destructor takes the function out again.
    TInputProfileNameForm::SetInputFunc([this](TProfileList&, std::string& name, QWidget*, const QString& caption) {
        Questions.push_back({caption, name});
        if (Answers.empty())
            return false;
        const std::optional<std::string> answer = Answers.front();
        Answers.pop_front();
        if (!answer)
            return false;
        name = *answer;
        return true;
    });
}

TScopedNameAnswers::~TScopedNameAnswers()
{
    TInputProfileNameForm::SetInputFunc({});
}

QWidget* TDialogDriver::Control(const char* name) const
{
    QWidget* control = Find<QWidget>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

QComboBox* TDialogDriver::Combo(const char* name) const
{
    QComboBox* box = Find<QComboBox>(name);
    EXPECT_NE(box, nullptr) << name;
    return box;
}

QAction* TDialogDriver::Action(const char* name) const
{
    QAction* action = Find<QAction>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
}

QStringList TDialogDriver::Items(const char* name) const
{
    QStringList items;
    if (QComboBox* box = Combo(name)) {
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
    }
    return items;
}

void TDialogDriver::Pick(const char* combo, const QString& text) const
{
    QComboBox* box = Combo(combo);
    ASSERT_NE(box, nullptr);
    const int index = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << combo << ": " << text.toStdString();
    ASSERT_TRUE(box->isEnabled()) << combo;
    box->setCurrentIndex(index);
    // Qt sends activated for a user's choice but not for setCurrentIndex, so it is emitted by hand
    // to reach handlers that listen for it.
    emit box->activated(index);
}

void TDialogDriver::Run(const char* action) const
{
    QAction* command = Action(action);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled()) << action;
    command->trigger();
}

void TDialogDriver::Click(const char* button) const
{
    auto* control = Find<QAbstractButton>(button);
    ASSERT_NE(control, nullptr) << button;
    ASSERT_TRUE(control->isEnabled()) << button;
    control->click();
}
