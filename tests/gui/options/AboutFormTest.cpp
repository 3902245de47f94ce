#include "app/AppIdentity.h"
#include "gui/common/lxLinkLabel.h"
#include "gui/options/AboutForm.h"
#include "i18n/lxMultiLang.h"
#include "util/FileUtils.h"
#include "util/VersionInfo.h"

#include "GuiChecks.h"
#include "GuiTestSupport.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString Text(const QWidget& form, const char* label)
{
    return form.findChild<QLabel*>(label)->text();
}

int Right(const QWidget* control)
{
    return control->x() + control->width();
}

// A language of the test's own, beside a copy of the shipped English
// folder, with `entries` added to the language file.
class TTestLanguage {
public:
    explicit TTestLanguage(const std::string& entries, std::string local = {})
    {
        FFolder.Write("Test.lng", "\xEF\xBB\xBF[General]\nLanguageName=Testisch\n" + entries);
        if (local.empty())
            TFileUtils::ReadFileBytes(CONVOY_SOURCE_DIR "/data/Language/English/Local.ini", local);
        FFolder.Write("Test/Local.ini", local);
        TlxMultiLang::Instance().SetLanguagesFolder(FFolder.Path());
        TlxMultiLang::Instance().SetLanguage("Test.lng");
    }

private:
    TempFolder FFolder;
};

}  // namespace

TEST(AboutForm, ShowsTheProgramsIdentity)
{
    TGuiTestEnvironment environment;
    TAboutForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "About");
    EXPECT_EQ(Text(form, "lblProductName").toStdString(), TAppInfo::ProductName());
    EXPECT_EQ(Text(form, "lblProductVersion").toStdString(), TlxVersionInfo().VersionText());
    EXPECT_EQ(Text(form, "lblCopyright").toStdString(), TAppInfo::CopyrightText());
    // English: the built-in title, the company as translator.
    EXPECT_EQ(Text(form, "lblTranslatorTitle"), "English localization:");
    EXPECT_EQ(Text(form, "lblTranslator").toStdString(), TAppInfo::CompanyName());
    EXPECT_EQ(form.findChild<QLabel*>("lblProductName")->font().pointSize(), 12);
    EXPECT_TRUE(ControlsWithoutAccessibleName(&form).empty());

    // Layout: values 8 pixels right of their titles, OK 20 from the right.
    const auto* name = form.findChild<QLabel*>("lblProductName");
    EXPECT_EQ(form.findChild<QLabel*>("lblProductVersion")->x(), Right(name) + 8);
    const auto* translatorTitle = form.findChild<QLabel*>("lblTranslatorTitle");
    EXPECT_EQ(form.findChild<QLabel*>("lblTranslator")->x(), Right(translatorTitle) + 8);
    // As shipped there are no addresses: their lines are left out.
    for (const char* label : {"lblWebsiteTitle", "lblWebsite", "lblEmailTitle", "lblEmail"})
        EXPECT_TRUE(form.findChild<QLabel*>(label)->isHidden()) << label;
    const auto* ok = form.findChild<QPushButton*>("btnOk");
    EXPECT_EQ(Right(ok), form.width() - 20);
    EXPECT_GE(form.width(), 275);
    EXPECT_GE(form.height(), 224);
}

TEST(AboutForm, TheAddressLinesOfABuildThatHasThem)
{
    TGuiTestEnvironment environment;
    TTestLanguage language("", "[URL]\nProductWebsiteURL=https://example.org/convoy\nSupportEmail=help@example.org\n");
    TAboutForm form(nullptr);
    const auto* websiteTitle = form.findChild<QLabel*>("lblWebsiteTitle");
    const auto* emailTitle = form.findChild<QLabel*>("lblEmailTitle");
    const int valueLeft = std::max(Right(websiteTitle), Right(emailTitle)) + 8;
    for (const char* label : {"lblWebsiteTitle", "lblWebsite", "lblEmailTitle", "lblEmail"})
        EXPECT_FALSE(form.findChild<QLabel*>(label)->isHidden()) << label;
    EXPECT_EQ(Text(form, "lblWebsite"), "https://example.org/convoy");
    EXPECT_EQ(form.findChild<QLabel*>("lblWebsite")->x(), valueLeft);
    EXPECT_EQ(form.findChild<QLabel*>("lblEmail")->x(), valueLeft);
}

TEST(AboutForm, ReturnIsOKsAndALinkActsOnlyWhenTabbedTo)
{
    TGuiTestEnvironment environment;
    TTestLanguage language("", "[URL]\nProductWebsiteURL=https://example.org/convoy\nSupportEmail=help@example.org\n");
    TScopedShellRecorder shell;
    {
        TAboutForm form(nullptr);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(form.focusWidget(), form.findChild<QPushButton*>("btnOk"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(shell.Opened().empty());
    }
    TAboutForm form(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* website = form.findChild<TlxLinkLabel*>("lblWebsite");
    for (int tabs = 0; tabs < 5 && QApplication::focusWidget() != website; ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), website);
    // The focus mark is drawn over the label's picture.
    EXPECT_NE(website->grab().toImage(), [&] {
        website->clearFocus();
        const QImage plain = website->grab().toImage();
        website->setFocus(Qt::TabFocusReason);
        return plain;
    }());
    QTest::keyClick(website, Qt::Key_Return);
    EXPECT_EQ(shell.Opened(), std::vector<std::string>({"https://example.org/convoy"}));
    EXPECT_TRUE(form.isVisible());
}

TEST(AboutForm, TheTranslatorLineOfAnotherLanguage)
{
    {
        TGuiTestEnvironment environment;
        environment.UseLanguage("German.lng");
        TAboutForm form(nullptr);
        EXPECT_TRUE(UntranslatedCaptions(&form, ShippedLanguageFile("German.lng"),
                                         {"lblProductName", "lblProductVersion", "lblCopyright", "lblTranslator"})
                        .empty());
        // A translated title stays as the language file has it.
        EXPECT_EQ(Text(form, "lblTranslatorTitle"), "Deutsche \xC3\x9C" "bersetzung:");
        EXPECT_EQ(Text(form, "lblTranslator"), "Convoy Project");
    }
    {
        TGuiTestEnvironment environment;
        TTestLanguage language("TranslatorName=Erika Muster\n");
        TAboutForm form(nullptr);
        EXPECT_EQ(Text(form, "lblTranslatorTitle"), "Testisch localization:");
        EXPECT_EQ(Text(form, "lblTranslator"), "Erika Muster");
    }
}

TEST(AboutForm, ALongCopyrightLineWidensTheDialog)
{
    TGuiTestEnvironment environment;
    TTestLanguage language("[Strings]\nCopyrightFmt=Urheberrecht und alle weiteren Rechte vorbehalten, "
                           "Jahre %0:s, Inhaber %1:s\n");
    TAboutForm form(nullptr);
    const auto* copyright = form.findChild<QLabel*>("lblCopyright");
    ASSERT_TRUE(copyright->text().startsWith("Urheberrecht"));
    EXPECT_EQ(copyright->width(), copyright->sizeHint().width());
    EXPECT_GT(form.width(), 275);
    EXPECT_EQ(form.width(), Right(copyright) + 12);
    const auto* ok = form.findChild<QPushButton*>("btnOk");
    EXPECT_EQ(Right(ok), form.width() - 20);
    EXPECT_EQ(Right(form.findChild<QWidget*>("slLocalization")), form.width() - 12);
}

TEST(AboutForm, LinksChangeColourUnderTheMouseAndOpen)
{
    TGuiTestEnvironment environment;
    TScopedShellRecorder shell;
    TAboutForm form(nullptr);
    form.show();
    auto* website = form.findChild<TlxLinkLabel*>("lblWebsite");
    auto* email = form.findChild<TlxLinkLabel*>("lblEmail");
    website->setText("https://example.org/convoy");
    email->setText("help@example.org");
    EXPECT_EQ(website->palette().color(QPalette::WindowText), QColor(Qt::blue));

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(website, &enter);
    EXPECT_EQ(website->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(website->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(website, &leave);
    EXPECT_EQ(website->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_FALSE(website->font().underline());

    website->adjustSize();
    email->adjustSize();
    QTest::mouseClick(website, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(email, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(shell.Opened(), std::vector<std::string>({"https://example.org/convoy", "mailto:help@example.org"}));
}
