// The shipped German translation must stay complete: every message of both
// catalogues and every window of the program has its entries.
#include "i18n/OvxMessages.h"
#include "i18n/lxLanguageIniFile.h"
#include "i18n/lxMultiLang.h"
#include "i18n/lxRSStore.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include "LanguageTestFolder.h"

#include <gtest/gtest.h>

namespace {

// Names are appended directly, so the closing slash is needed.
const std::string LanguageData = std::string(CONVOY_SOURCE_DIR) + "/data/Language/";

}  // namespace

// Pins the header values that the language choice relies on: the primary language 7 and the
// sublanguages the file serves.
TEST(GermanTranslationTest, ParsesAsAGermanLanguageFile)
{
    const TlxLanguageIniFile german(LanguageData + "German.lng");
    EXPECT_EQ(german.LanguageName(), "Deutsch");
    EXPECT_EQ(german.LangID(), 7);
    EXPECT_EQ(german.SubLangIDs(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(german.UseSystemFont());
}

TEST(GermanTranslationTest, EveryMessageHasAGermanText)
{
    const TlxLanguageIniFile german(LanguageData + "German.lng");
    // The empty default makes a missing key and a key with an empty text fail alike, and the
    // streamed key names the culprit.
    for (const auto& message : TOvxRSStore::Messages())
        EXPECT_FALSE(german.ReadString("Strings", message.Key, "").empty()) << message.Key;
    for (const auto& message : TlxRSStore::Messages())
        EXPECT_FALSE(german.ReadString("lxStrings", message.Key, "").empty()) << message.Key;
    // Placeholders survive the translation.
    EXPECT_NE(german.ReadString("Strings", "CopyrightFmt", "").find("%1:s"), std::string::npos);
    // Only these two messages are checked for a placeholder. Without it the formatted text would
    // lose its argument without any error.
    EXPECT_NE(german.ReadString("Strings", "QueryDeleteFmt", "").find("%0:s"), std::string::npos);
}

TEST(GermanTranslationTest, EveryWindowHasItsEntries)
{
    const TlxLanguageIniFile german(LanguageData + "German.lng");
    // Each section name is paired with keys that must have a text in it. The list is written by
    // hand, so a key added to a window is checked only once it is entered here.
    const std::vector<std::pair<const char*, std::vector<const char*>>> windows = {
        {"TMainForm", {"itmFile", "actFileAdd", "actFileStart", "actHelpAbout", "actProfileSettings",
                       "actOpenOutputFolder", "lvFiles", "lblProfile", "lblOutput", "lblQuickStartGuide",
                       "lblVisitProductHomePage", "actPreviewPlay", "actPreviewPause", "actPreviewResume",
                       "actPreviewStop", "cbMute"}},
        {"TOptionsForm", {"OptionsForm", "cbCheckForUpdatesAtStartup", "lblDestFileExistAction",
                          "cbDestFileExistAction", "btnOK", "btnCancel"}},
        {"TAboutForm", {"AboutForm", "lblWebsiteTitle", "lblEmailTitle", "lblTranslatorTitle", "btnOk"}},
        {"TProfileSettingsForm", {"ProfileSettingsForm", "gbVideo", "lblVideoCodec", "gbAudio", "cbDisableAudio",
                                  "actSave", "actSaveAs", "actRename", "actDelete", "btnOK", "btnCancel"}},
        {"TInputProfileNameForm", {"btnOk", "btnCancel"}},
        {"TConvertingForm", {"ConvertingForm", "lvFiles", "cbOpenOutput", "cbShutDown", "actResume", "actPause",
                             "actCancel", "actExit"}},
        {"TFilePropertiesForm", {"FilePropertiesForm", "gbGeneral", "lblFileName", "lblChannels", "btnOK"}},
        {"THasNewSoftVersionPromptForm", {"HasNewSoftVersionPromptForm", "lblTitle", "lblReleaseNotesTitle",
                                          "lblDownloadSoft", "lblBrowseNews", "lblNotice", "btnClose"}},
    };
    for (const auto& [section, names] : windows) {
        for (const char* name : names)
            EXPECT_FALSE(german.ReadString(section, name, "").empty()) << section << "/" << name;
    }
    // Columns and items keep their count.
    EXPECT_EQ(german.ReadString("TConvertingForm", "lvFiles", ""), "Name{CrLf}Dauer{CrLf}Ziel{CrLf}Status");
    // The literal is split after \x9C because the following "b" is a hex digit and would otherwise
    // be read as part of the escape.
    EXPECT_EQ(german.ReadString("TOptionsForm", "cbDestFileExistAction", ""), "Umbenennen{CrLf}\xC3\x9C" "berschreiben");
}

TEST(GermanTranslationTest, InstallationDataIsComplete)
{
    const TIniFile english(LanguageData + "English/Local.ini");
    const TIniFile german(LanguageData + "German/Local.ini");
    // Comparing the section lists first catches a section that exists only in the German file,
    // which the loop over the English sections would miss.
    EXPECT_EQ(german.ReadSections(), english.ReadSections());
    // Compares what ReadSection returns for each section, so a difference in either direction
    // fails and the message names the section.
    for (const auto& section : english.ReadSections())
        EXPECT_EQ(german.ReadSection(section), english.ReadSection(section)) << section;
    // The main help page carries the language name in the German folder but not in the English
    // one; the other two pages have the same names in both.
    for (const char* page : {"English/convoy.html", "English/about.html", "English/GettingStarted.html",
                             "German/convoy-German.html", "German/about.html", "German/GettingStarted.html"})
        EXPECT_TRUE(TFileUtils::FileExists(LanguageData + page)) << page;
}

TEST(GermanTranslationTest, AGermanUserGetsGermanMessages)
{
    // Must come first: it points the program folder and the home at temporary folders and resets
    // the manager, so no choice stored earlier can decide the language.
    LanguageTestFolder env;
    // de_CH stands for primary language 7 with sublanguage 2, which is in the file's list of 1 to
    // 5.
    ScopedEnv locale("LC_ALL", "de_CH.UTF-8");
    std::string content;
    // Without the content nothing below can hold, so the test ends here on a failed read.
    ASSERT_TRUE(TFileUtils::ReadFileBytes(LanguageData + "German.lng", content));
    // The bytes are copied as they are. WriteLanguage would put another byte-order mark in front
    // of them.
    env.program.Write("Language/German.lng", content);
    TlxMultiLang::Instance().LoadStartupLanguage();
    EXPECT_EQ(TlxMultiLang::Instance().LanguageFileName(), "German.lng");
    EXPECT_EQ(TOvxRSStore::Instance().ConvertResult_Finish(), "Fertig");
    EXPECT_EQ(TlxMessageFormat::Format(TOvxRSStore::Instance().QueryDeleteFmt(), {"MP3"}),
              "M\xC3\xB6" "chten Sie 'MP3' wirklich l\xC3\xB6schen?");
    EXPECT_EQ(TlxRSStore::Instance().NoNewSoftVersion(), "Sie verwenden bereits die neueste Version.");
}
