/*
 * Checks the modal profile name dialog through its static entry point, InputProfileName, against a
 * library that already holds a profile called MP3. A test first registers what will happen while
 * the dialog is open, then makes the blocking call, then looks at the returned bool and at the
 * name, which is passed in by reference as the prefilled text and comes back changed on
 * acceptance. Message boxes go to the fake dialogs object, where their texts and icons can be
 * counted.
 */
#include "gui/profiles/InputProfileNameForm.h"
#include "profiles/ProfileList.h"

#include "FakeUserDialogs.h"
#include "GuiTestSupport.h"
#include "ProfileDialogTestSupport.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct InputProfileNameForm : testing::Test {
    // This name is the taken one in the refusal cases; the tests pass the same text in as the name
    // to start from.
    InputProfileNameForm() { library.AddNew()->SetName("MP3"); }

    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    TProfileList library;
};

}  // namespace

TEST_F(InputProfileNameForm, RefusesEmptyAndTakenNamesAndTrimsTheRest)
{
    struct TAttempt {
        const char* Text;
        const char* Message;  // nullptr: accepted
    };
    // The accepted text has to stay last: it closes the dialog, and later attempts would click in
    // a closed window. " mp3 " shows that blanks are trimmed and case ignored before the name is
    // looked up.
    const TAttempt attempts[] = {
        {"", "Please enter the name of profile."},
        {" \t ", "Please enter the name of profile."},
        {"MP3", "The name of profile already exists."},
        {" mp3 ", "The name of profile already exists."},
        {"  My MP3 ", nullptr},
    };
    WhenModalShown([&](QWidget* modal) {
        TDialogDriver d(modal);
        EXPECT_EQ(modal->windowTitle(), "Save Profile As");
        EXPECT_EQ(modal->objectName(), "InputProfileNameForm");
        EXPECT_EQ(modal->height(), 130);
        auto* edit = d.Find<QLineEdit>("edtName");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "MP3");
        EXPECT_EQ(edit->accessibleName(), "Save Profile As");
        EXPECT_EQ(edit->pos(), QPoint(12, 24));
        EXPECT_EQ(edit->width(), 337);
        EXPECT_EQ(d.Control("btnOk")->geometry(), QRect(176, 72, 81, 25));
        EXPECT_EQ(d.Control("btnCancel")->geometry(), QRect(268, 72, 81, 25));
        EXPECT_TRUE(d.Find<QPushButton>("btnOk")->isDefault());
        for (const TAttempt& attempt : attempts) {
            SCOPED_TRACE(attempt.Text);
            // Messages pile up over the loop, so each attempt is measured against the count just
            // before it.
            const size_t shown = dialogs->Messages.size();
            edit->setText(attempt.Text);
            d.Click("btnOk");
            if (!attempt.Message) {
                EXPECT_FALSE(modal->isVisible());
                continue;
            }
            ASSERT_EQ(dialogs->Messages.size(), shown + 1);
            EXPECT_EQ(dialogs->Messages.back().Text, attempt.Message);
            EXPECT_EQ(dialogs->Messages.back().Icon, QMessageBox::Information);
            EXPECT_TRUE(modal->isVisible());
            EXPECT_EQ(modal->focusWidget(), edit);
        }
    });
    std::string name = "MP3";
    EXPECT_TRUE(TInputProfileNameForm::InputProfileName(library, name, nullptr, "Save Profile As"));
    EXPECT_EQ(name, "My MP3");
}

TEST_F(InputProfileNameForm, CancelLeavesTheName)
{
    WhenModalShown([&](QWidget* modal) {
        TDialogDriver d(modal);
        d.Find<QLineEdit>("edtName")->setText("Other");
        d.Click("btnCancel");
    });
    std::string name = "MP3";
    EXPECT_FALSE(TInputProfileNameForm::InputProfileName(library, name, nullptr, "Rename Profile"));
    EXPECT_EQ(name, "MP3");
    EXPECT_TRUE(dialogs->Messages.empty());
}

TEST_F(InputProfileNameForm, GermanTextsAndMessages)
{
    // The language must be set before the dialog is created, as the checks read its texts as soon
    // as it opens.
    environment.UseLanguage("German.lng");
    WhenModalShown([&](QWidget* modal) {
        TDialogDriver d(modal);
        EXPECT_EQ(modal->windowTitle(), "Profil umbenennen");  // the caller's caption wins
        EXPECT_EQ(d.Find<QPushButton>("btnCancel")->text(), "Abbrechen");
        d.Find<QLineEdit>("edtName")->clear();
        // The empty name is refused and the dialog stays open, so a cancel has to follow or the
        // call below would not return.
        d.Click("btnOk");
        d.Click("btnCancel");
    });
    std::string name = "MP3";
    EXPECT_FALSE(TInputProfileNameForm::InputProfileName(library, name, nullptr, "Profil umbenennen"));
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, "Bitte geben Sie einen Namen für das Profil ein.");
}
