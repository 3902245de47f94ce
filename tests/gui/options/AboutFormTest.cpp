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

// Gives the first pixel after the control, unlike QRect::right(), which is the last one inside.
// Right(a) + 8 therefore leaves a gap of exactly 8 pixels.
int Right(const QWidget* control)
{
    return control->x() + control->width();
}

// A language of the test's own, beside a copy of the shipped English
// folder, with `entries` added to the language file.
class TTestLanguage {
public:
    // Create it after the environment and before the form under test.
    explicit TTestLanguage(const std::string& entries)
    {
        // The file starts with a UTF-8 byte order mark and leaves the [General] section open.
        // Plain entries such as TranslatorName land there; others must bring their own section
        // line, as the [Strings] entry below does.
        FFolder.Write("Test.lng", "\xEF\xBB\xBF[General]\nLanguageName=Testisch\n" + entries);
        std::string local;
        TFileUtils::ReadFileBytes(CONVOY_SOURCE_DIR "/data/Language/English/Local.ini", local);
        FFolder.Write("Test/Local.ini", local);
        // The folder must be set before the language, because Test.lng is looked up in it.
        TlxMultiLang::Instance().SetLanguagesFolder(FFolder.Path());
        TlxMultiLang::Instance().SetLanguage("Test.lng");
    }

private:
    // A member, so that the language files stay in place as long as the object lives.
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
    // A non-empty list would name controls that a screen reader could not announce.
    EXPECT_TRUE(ControlsWithoutAccessibleName(&form).empty());

    // Layout: values 8 pixels right of their titles, OK 20 from the right.
    const auto* name = form.findChild<QLabel*>("lblProductName");
    EXPECT_EQ(form.findChild<QLabel*>("lblProductVersion")->x(), Right(name) + 8);
    const auto* translatorTitle = form.findChild<QLabel*>("lblTranslatorTitle");
    EXPECT_EQ(form.findChild<QLabel*>("lblTranslator")->x(), Right(translatorTitle) + 8);
    const auto* websiteTitle = form.findChild<QLabel*>("lblWebsiteTitle");
    const auto* emailTitle = form.findChild<QLabel*>("lblEmailTitle");
    // Both values share one left edge, set by the wider title: if the titles end at 70 and 55,
    // both values start at 78.
    const int valueLeft = std::max(Right(websiteTitle), Right(emailTitle)) + 8;
    EXPECT_EQ(form.findChild<QLabel*>("lblWebsite")->x(), valueLeft);
    EXPECT_EQ(form.findChild<QLabel*>("lblEmail")->x(), valueLeft);
    const auto* ok = form.findChild<QPushButton*>("btnOk");
    EXPECT_EQ(Right(ok), form.width() - 20);
    // The designed size is a minimum, as wider texts may enlarge the dialog.
    EXPECT_GE(form.width(), 275);
    EXPECT_GE(form.height(), 224);
}

TEST(AboutForm, TheTranslatorLineOfAnotherLanguage)
{
    {
        // Each block has an environment of its own, so the German setting ends before the next
        // language is installed.
        TGuiTestEnvironment environment;
        environment.UseLanguage("German.lng");
        TAboutForm form(nullptr);
        // The listed labels are exempt because they show product data, not captions to translate.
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
        // The file has no title of its own, so the built-in pattern is filled with its
        // LanguageName, Testisch.
        EXPECT_EQ(Text(form, "lblTranslatorTitle"), "Testisch localization:");
        EXPECT_EQ(Text(form, "lblTranslator"), "Erika Muster");
    }
}

TEST(AboutForm, ALongCopyrightLineWidensTheDialog)
{
    TGuiTestEnvironment environment;
    // %0:s takes the years and %1:s the holder. The wording is long enough to outgrow the normal
    // width of 275.
    TTestLanguage language("[Strings]\nCopyrightFmt=Urheberrecht und alle weiteren Rechte vorbehalten, "
                           "Jahre %0:s, Inhaber %1:s\n");
    TAboutForm form(nullptr);
    const auto* copyright = form.findChild<QLabel*>("lblCopyright");
    ASSERT_TRUE(copyright->text().startsWith("Urheberrecht"));
    // The label has its full natural width, so nothing of the line is cut off.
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
    // Fixed texts make the expected targets independent of the program's own addresses.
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

    // The labels were sized for their earlier texts, so they are fitted again before the clicks at
    // (2, 2).
    website->adjustSize();
    email->adjustSize();
    QTest::mouseClick(website, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(email, Qt::LeftButton, {}, QPoint(2, 2));
    // The web address is opened as it stands, while the mail address gets a mailto: prefix.
    EXPECT_EQ(shell.Opened(), std::vector<std::string>({"https://example.org/convoy", "mailto:help@example.org"}));
}
