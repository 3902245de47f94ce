/*
 * Drives the window that announces a new version and checks its texts, its layout in two
 * languages, its reuse and the way it yields to a modal window. Each test turns a version text
 * into shared information, passes it to ShowPrompt and then works on the one window that Current
 * returns. Controls are found by object name, so renaming one in the form breaks these tests.
 * Closing completes only through the event loop, so tests that need the window gone wait until
 * Current is null, and the fixture closes whatever is left.
 */
#include "gui/common/lxBaseForm.h"
#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/common/lxLinkLabel.h"
#include "i18n/lxMultiLang.h"
#include "util/VersionInfo.h"

#include "GuiTestSupport.h"
#include "OnlineGuiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Field lines come first, then an empty line, then the release notes. The line ends are CR LF
// here, while a later test feeds plain LF.
const char* const VersionFile = "MajorVer=2\r\nMinorVer=1\r\nReleaseVer=0\r\nBuildVer=15\r\nReleaseDate=20100301\r\n"
                                "FileURL=https://example.org/convoy/setup-2.1.bin\r\n"
                                "NewsURL=https://example.org/convoy/whatsnew.html\r\n"
                                "\r\nFaster conversions.\r\nNew profiles.\r\n";

ILatestSoftVerInfo Info(const std::string& text = VersionFile)
{
    return std::make_shared<const TLatestSoftVerInfo>(text);
}

// The search goes through all levels below the form and needs both the type and the object name to
// match. QLabel is the default type, so other kinds of control must be named by the caller.
template <class T = QLabel>
T* Control(const QWidget* form, const char* name)
{
    T* control = form->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

template <class T = QLabel>
QString Text(const QWidget* form, const char* name)
{
    return Control<T>(form, name)->text();
}

// The prompt and everything of it closes at the end of a test.
class PromptFormTest : public ::testing::Test {
protected:
    // Runs also after a failed ASSERT has left the test body early, and before `environment` is
    // destroyed, so the window closes while the test surroundings still exist.
    void TearDown() override { CloseOnlineWindows(); }
    TGuiTestEnvironment environment;
};

}  // namespace

TEST_F(PromptFormTest, ShowsTheVersionsNotesAndAddresses)
{
    THasNewSoftVersionPromptForm::ShowPrompt(Info());
    const THasNewSoftVersionPromptForm* form = THasNewSoftVersionPromptForm::Current();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // The prompt must not block the rest of the program while it is open.
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->parentWidget(), nullptr);  // a taskbar button of its own
    EXPECT_EQ(form->windowTitle(), "New Version Available");
    // MajorVer 2, MinorVer 1, ReleaseVer 0 and BuildVer 15 give this text: the minor number
    // appears as 01 and the zero release number is left out.
    EXPECT_EQ(Text(form, "lblLatestVersionNo"), "2.01 (Build 15)");
    // The expected date is formatted with the system locale too, so the test holds on machines
    // with other date formats.
    EXPECT_EQ(Text(form, "lblReleaseDate"), QLocale::system().toString(QDate(2010, 3, 1), QLocale::ShortFormat));
    EXPECT_EQ(Text(form, "lblCurrentVersionNo"), QString::fromStdString(TlxVersionInfo().VersionText()));
    // The empty line after the fields is not part of the notes, and CR LF arrives as a single line
    // feed.
    EXPECT_EQ(Control<QPlainTextEdit>(form, "mmReleaseNotes")->toPlainText(), "Faster conversions.\nNew profiles.\n");
    EXPECT_EQ(Text<QLineEdit>(form, "edtDownloadSoftURL"), "https://example.org/convoy/setup-2.1.bin");
    EXPECT_EQ(Text<QLineEdit>(form, "edtBrowseNewsURL"), "https://example.org/convoy/whatsnew.html");
    EXPECT_EQ(Control<QPlainTextEdit>(form, "mmReleaseNotes")->accessibleName(), "Release notes");

    const QLabel* title = Control(form, "lblTitle");
    EXPECT_EQ(title->font().pointSize(), TlxMultiLang::Instance().LargerFontSize());
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::red));
    auto* link = Control<TlxLinkLabel>(form, "lblDownloadSoft");
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // A made-up enter event replaces a real mouse pointer. sendEvent delivers it before returning,
    // so the colour can be checked on the next line.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
}

// Laid out as designed; a longer translation moves rows, never overlaps them.
TEST_F(PromptFormTest, NothingOverlapsOrIsCutInEitherLanguage)
{
    for (const char* language : {"English.lng", "German.lng"}) {
        environment.UseLanguage(language);
        THasNewSoftVersionPromptForm::ShowPrompt(Info());
        THasNewSoftVersionPromptForm* form = THasNewSoftVersionPromptForm::Current();
        ASSERT_NE(form, nullptr);
        // These are lower bounds because a longer translation may enlarge the window, but never
        // shrink it below this size.
        EXPECT_GE(form->width(), 434) << language;
        EXPECT_GE(form->height(), 315) << language;
        std::vector<QWidget*> shown;
        for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(form))
                shown.push_back(child);
        // The exact count keeps the checks below from passing merely because controls were hidden
        // or not found. A control added to the form must be counted here.
        ASSERT_EQ(shown.size(), 15u) << language;
        for (const QWidget* a : shown) {
            EXPECT_TRUE(form->rect().contains(a->geometry())) << language << " " << a->objectName().toStdString();
            // Labels that wrap are left out, as they may be narrower than their size hint;
            // lblNotice is checked by its height further down.
            if (const auto* label = qobject_cast<const QLabel*>(a); label && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << language << " " << a->objectName().toStdString();
            }
            for (const QWidget* b : shown) {
                // Comparing addresses takes each pair once and skips a control paired with itself:
                // 15 controls make 105 pairs.
                if (a < b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << language << " " << a->objectName().toStdString() << " / " << b->objectName().toStdString();
                }
            }
        }
        const QLabel* notice = Control(form, "lblNotice");
        // A wrapped text needs more height the narrower it gets, so the height is compared with
        // what this width demands.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << language;
        // One pixel of difference is allowed, because the centres of odd and even heights round
        // differently.
        EXPECT_LE(std::abs(notice->geometry().center().y() - Control<QPushButton>(form, "btnClose")->geometry().center().y()),
                  1)
            << language;
        const QRect latest = Control(form, "lblLatestVersionNo")->geometry();
        const QRect dateTitle = Control(form, "lblReleaseDateTitle")->geometry();
        EXPECT_EQ(dateTitle.top(), latest.top());
        // QRect::right() is the last pixel inside, hence the + 1 before the gap of 8. If the
        // version text ends at pixel 150, the title may stay at 205; if it ends at 210, the title
        // must start at 219 or later.
        EXPECT_GE(dateTitle.left(), std::max(205, latest.right() + 1 + 8)) << language;
        form->close();
        // The old window has to be gone before the next round, since ShowPrompt would otherwise
        // reuse it instead of building one in the next language.
        ASSERT_TRUE(ProcessEventsUntil([] { return THasNewSoftVersionPromptForm::Current() == nullptr; }));
    }
    environment.UseLanguage("German.lng");
    THasNewSoftVersionPromptForm::ShowPrompt(Info());
    const THasNewSoftVersionPromptForm* german = THasNewSoftVersionPromptForm::Current();
    EXPECT_EQ(german->windowTitle(), "Neue Version verfügbar");
    EXPECT_EQ(Text(german, "lblTitle"), "Eine neue Version ist verfügbar!");
}

TEST_F(PromptFormTest, OneWindowTakesNewInformationAndClosesForGood)
{
    // Declared first so that link clicks are recorded from here on instead of reaching the
    // desktop.
    TScopedOpener opener;
    THasNewSoftVersionPromptForm::ShowPrompt(Info());
    THasNewSoftVersionPromptForm* form = THasNewSoftVersionPromptForm::Current();
    // Minimized on purpose: the next ShowPrompt must restore the window as well as refill it.
    form->showMinimized();
    THasNewSoftVersionPromptForm::ShowPrompt(
        Info("MajorVer=3\nBuildVer=2\nReleaseDate=20240101\nFileURL=file:///bin/sh\nNewsURL=javascript:x\n"));
    EXPECT_EQ(THasNewSoftVersionPromptForm::Current(), form);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(Text(form, "lblLatestVersionNo"), "3.0 (Build 2)");
    // Addresses that are no web addresses are neither shown nor opened.
    EXPECT_EQ(Text<QLineEdit>(form, "edtDownloadSoftURL"), "");
    QTest::mouseClick(Control<TlxLinkLabel>(form, "lblDownloadSoft"), Qt::LeftButton);
    QTest::mouseClick(Control<TlxLinkLabel>(form, "lblBrowseNews"), Qt::LeftButton);
    EXPECT_TRUE(opener.Opener->Targets().empty());

    // Valid information in the same window makes the links work again, so refused addresses leave
    // no lasting effect.
    THasNewSoftVersionPromptForm::ShowPrompt(Info());
    QTest::mouseClick(Control<TlxLinkLabel>(form, "lblDownloadSoft"), Qt::LeftButton);
    QTest::mouseClick(Control<TlxLinkLabel>(form, "lblBrowseNews"), Qt::LeftButton);
    // Comparing the whole list proves the order and that each click opened one address.
    EXPECT_EQ(opener.Opener->Targets(), (std::vector<std::string>{"https://example.org/convoy/setup-2.1.bin",
                                                                   "https://example.org/convoy/whatsnew.html"}));

    QTest::mouseClick(Control<QPushButton>(form, "btnClose"), Qt::LeftButton);
    // After this wait `form` points to a closed window and must not be used.
    EXPECT_TRUE(ProcessEventsUntil([] { return THasNewSoftVersionPromptForm::Current() == nullptr; }));
}

// A window with its own taskbar button that the user activates while a modal
// window is open hands the front to the modal window.
TEST_F(PromptFormTest, ActivatedWhileTheUserIsBusyItBringsTheBusyWindowForward)
{
    THasNewSoftVersionPromptForm::ShowPrompt(Info());
    THasNewSoftVersionPromptForm* prompt = THasNewSoftVersionPromptForm::Current();
    TlxBaseForm dialog(nullptr);
    bool busyWindowCameForward = false;
    // Set up before ShowModal, which returns only once the dialog has closed.
    WhenModalShown([&](QWidget* modal) {
        QApplication::setActiveWindow(prompt);
        // The shorter guard of 5 seconds lets a failure show up quickly instead of after the
        // default minute.
        busyWindowCameForward = ProcessEventsUntil([&] { return QApplication::activeWindow() == modal; }, 5000);
        // Rejects the dialog whether or not it came forward; otherwise ShowModal would not return
        // and the test would hang.
        dialog.reject();
    });
    dialog.ShowModal();
    EXPECT_TRUE(busyWindowCameForward);
}
