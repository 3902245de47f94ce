/*
 * Checks forms derived from the base form, the program's message boxes and its file filters. One
 * test loads a small language file and expects its texts on a new form; the next opens such a form
 * modally and looks at the modal monitor during and after. The message box test swaps in fake
 * dialogs that give queued answers and record what each box was asked to show.
 */
#include "gui/common/ModalFormMonitor.h"
#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UserDialogs.h"
#include "gui/common/lxBaseForm.h"
#include "i18n/lxMultiLang.h"

#include "FakeUserDialogs.h"
#include "GuiTestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class TTestForm : public TlxBaseForm {
public:
    explicit TTestForm(QWidget* owner)
        : TlxBaseForm(owner)
    {
        setObjectName("TestForm");
        setWindowTitle("Built-in");
        btnOK = new QPushButton("OK", this);
        btnOK->setObjectName("btnOK");
        // Comes last, once the object names are set: the language file's keys are these names, so
        // TestForm=Fenster becomes the title and btnOK=Gut the caption.
        FormCreated();
    }
    QPushButton* btnOK;
};

}  // namespace

TEST(BaseForm, IsTranslatedWhenCreated)
{
    TGuiTestEnvironment environment;
    TempFolder languages;
    languages.Write("Test.lng", "\xEF\xBB\xBF[TTestForm]\nTestForm=Fenster\nbtnOK=Gut\n");
    TlxMultiLang::Instance().SetLanguagesFolder(languages.Path());
    environment.UseLanguage("Test.lng");

    TTestForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Fenster");
    EXPECT_EQ(form.btnOK->text(), "Gut");
}

TEST(BaseForm, ShowModalKeepsTheMonitorBusyWhileOpen)
{
    TGuiTestEnvironment environment;
    TModalFormMonitor& monitor = TModalFormMonitor::Instance();
    ASSERT_FALSE(monitor.IsBusy());
    TTestForm form(nullptr);
    bool sawBusy = false;
    // Set up before ShowModal, which returns only once the form has closed; the accept() in here
    // ends it.
    WhenModalShown([&](QWidget* modal) {
        sawBusy = monitor.IsBusy() && monitor.TopModalForm() == &form && monitor.BusyWindow() == modal;
        form.accept();
    });
    EXPECT_EQ(form.ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(monitor.IsBusy());
    EXPECT_EQ(monitor.TopModalForm(), nullptr);
}

TEST(MsgBoxUtils, BoxesGoThroughTheProgramsDialogs)
{
    TScopedFakeDialogs dialogs;
    bool busyWhileShown = false;
    dialogs->WhileMessageShown = [&](const TFakeUserDialogs::TMessage&) {
        busyWhileShown = TModalFormMonitor::Instance().IsBusy();
    };
    // Taken in order: No for the first question, Yes for the second.
    dialogs->MessageAnswers = {QMessageBox::No, QMessageBox::Yes};

    EXPECT_FALSE(TMsgBoxUtils::Confirm("Sure?", 2));
    EXPECT_TRUE(TMsgBoxUtils::Confirm("Really?"));
    TMsgBoxUtils::Inform("Done.");
    TMsgBoxUtils::ShowError("Broken.");

    ASSERT_EQ(dialogs->Messages.size(), 4u);
    EXPECT_TRUE(busyWhileShown);
    EXPECT_FALSE(TModalFormMonitor::Instance().IsBusy());
    const auto& m = dialogs->Messages;
    EXPECT_EQ(m[0].Icon, QMessageBox::NoIcon);  // the question has no icon
    EXPECT_EQ(m[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    // The 2 passed to the first Confirm makes No the default; without it the default is Yes.
    EXPECT_EQ(m[0].DefaultButton, QMessageBox::No);
    EXPECT_EQ(m[1].DefaultButton, QMessageBox::Yes);
    EXPECT_EQ(m[2].Icon, QMessageBox::Information);
    EXPECT_EQ(m[2].Text, "Done.");
    EXPECT_EQ(m[3].Icon, QMessageBox::Critical);
}

TEST(DialogFactory, FilterTextBecomesQtNameFilters)
{
    // Names and patterns alternate between the bars, and the empty piece after the last semicolon
    // adds no pattern.
    const QStringList filters = TOvxDialogFactory::NameFiltersOf("Audio Files|*.MP3;*.WAV;|All Files|*.*");
    EXPECT_EQ(filters, QStringList({"Audio Files (*.MP3 *.WAV)", "All Files (*.*)"}));
    EXPECT_TRUE(TOvxDialogFactory::NameFiltersOf("").isEmpty());
}
