// Every language file shipped in data/Language must stay complete: every
// message of both catalogues and every window has its entries, placeholders
// and list lengths survive the translation, the language's folder holds its
// local settings and help pages, and a user whose locale speaks the language
// gets it at the first start. A new language file is checked as soon as it is
// dropped in; its row in the table below says what it must answer.
#include "i18n/OvxMessages.h"
#include "i18n/lxLanguageIniFile.h"
#include "i18n/lxMultiLang.h"
#include "i18n/lxRSStore.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include "LanguageTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Ends in a slash, since callers append file and folder names directly.
std::string LanguageData()
{
    return std::string(CONVOY_SOURCE_DIR) + "/data/Language/";
}

// What one language file says about itself, and a few of its texts, to see
// that this very file is read.
struct TLanguageFacts {
    // Compared exactly, case included, with the name found on disk.
    std::string File;
    std::string LanguageName;
    // The primary language only; the regions served are in SubLangIDs.
    int LangID;
    std::vector<int> SubLangIDs;
    bool UseSystemFont;
    // Must map to LangID, best with a sublanguage from SubLangIDs: de_CH.UTF-8 gives 7 with 2.
    std::string Locale;  // a user locale that gets this language
    std::string Finished;             // message ConvertResult_Finish
    // The finished question with the argument filled in, not the raw text with its placeholder.
    std::string DeleteMp3Question;    // message QueryDeleteFmt for the profile "MP3"
    std::string NoNewVersion;         // library message NoNewSoftVersion
    std::string FileColumns;          // TConvertingForm / lvFiles
    std::string ExistingFileChoices;  // TOptionsForm / cbDestFileExistAction
};

const std::vector<TLanguageFacts>& KnownLanguages()
{
    // Static, because the fixture keeps a pointer to a row while a test runs. Literals are split
    // where a hex escape is followed by a letter that is itself a hex digit, as in \x9C and "b".
    static const std::vector<TLanguageFacts> known = {
        {"German.lng", "Deutsch", 7, {1, 2, 3, 4, 5}, true, "de_CH.UTF-8", "Fertig",
         "M\xC3\xB6" "chten Sie 'MP3' wirklich l\xC3\xB6schen?", "Sie verwenden bereits die neueste Version.",
         "Name{CrLf}Dauer{CrLf}Ziel{CrLf}Status", "Umbenennen{CrLf}\xC3\x9C" "berschreiben"},
    };
    return known;
}

// Supplies the test parameters, so the files on disk and not the table decide what is tested.
std::vector<std::string> ShippedLanguageFiles()
{
    std::vector<std::string> names;
    for (const std::string& path : TFileUtils::FindFiles(LanguageData(), "*.lng"))
        names.push_back(TFileUtils::ExtractFileName(path));
    // Sorted so that the order of the tests does not depend on how the folder is listed.
    std::sort(names.begin(), names.end());
    return names;
}

// The "%0:s" arguments of a message.
std::set<std::string> Placeholders(const std::string& text)
{
    // A set, because a translation may reorder or repeat its arguments: "%1:s by %0:s" and "%0:s,
    // %1:s" give the same result.
    std::set<std::string> found;
    // The search goes on one character after each percent sign, so a sign that starts no
    // placeholder cannot hide a later one.
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        // At least one digit is required, so a plain "%s" is not collected. For "%0:s" at position
        // 0, end is 2 and the four characters from 0 are taken. At the end of the text, end equals
        // the size, which compare still accepts.
        if (end > at + 1 && text.compare(end, 2, ":s") == 0)
            found.insert(text.substr(at, end + 2 - at));
    }
    return found;
}

// Runs once per shipped file and test. Before each test it finds the file's row in the table and
// opens the file, so the tests compare what the file says with what the row demands.
class ShippedLanguage : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        const auto& known = KnownLanguages();
        const auto row = std::find_if(known.begin(), known.end(),
                                      [](const TLanguageFacts& f) { return f.File == GetParam(); });
        // A fatal failure here leaves SetUp before the row is used, and the test body is then not
        // run. A new language file without a row therefore fails with this message.
        ASSERT_NE(row, known.end()) << GetParam() << " has no row in the table of known languages";
        facts = &*row;
        file = std::make_unique<TlxLanguageIniFile>(LanguageData() + GetParam());
    }

    // The language's folder: "German.lng" has "German/".
    std::string Folder() const { return LanguageData() + TFileUtils::BaseName(GetParam()) + "/"; }

    // Points into the static table and is not owned; set before any test body runs.
    const TLanguageFacts* facts = nullptr;
    // Opened anew for each test, straight from the source data and not through the manager.
    std::unique_ptr<TlxLanguageIniFile> file;
};

}  // namespace

TEST_P(ShippedLanguage, TellsWhichLanguageItIs)
{
    EXPECT_EQ(file->LanguageName(), facts->LanguageName);
    EXPECT_EQ(file->LangID(), facts->LangID);
    EXPECT_EQ(file->SubLangIDs(), facts->SubLangIDs);
    EXPECT_EQ(file->UseSystemFont(), facts->UseSystemFont);
}

TEST_P(ShippedLanguage, EveryMessageHasATextWithItsArguments)
{
    // Pairs each section of the language file with the catalogue whose keys belong in it.
    const std::pair<const char*, const TMessageTable&> catalogues[] = {{"Strings", TOvxRSStore::Messages()},
                                                                       {"lxStrings", TlxRSStore::Messages()}};
    for (const auto& [section, messages] : catalogues) {
        for (const auto& message : messages) {
            // With the empty default, a missing key and an empty text fail in the same way.
            const std::string text = file->ReadString(section, message.Key, "");
            EXPECT_FALSE(text.empty()) << section << "/" << message.Key;
            // Compared both ways with the English text, so a lost placeholder fails as well as an
            // invented one.
            EXPECT_EQ(Placeholders(text), Placeholders(std::string(message.English)))
                << section << "/" << message.Key << ": " << text;
        }
    }
    // One known text from each section.
    EXPECT_EQ(file->ReadString("Strings", "ConvertResult_Finish", ""), facts->Finished);
    EXPECT_EQ(file->ReadString("lxStrings", "NoNewSoftVersion", ""), facts->NoNewVersion);
}

TEST_P(ShippedLanguage, EveryWindowHasItsEntries)
{
    // This list is the same for all languages and is kept by hand; a new window or key is checked
    // only once it is entered.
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
            EXPECT_FALSE(file->ReadString(section, name, "").empty()) << section << "/" << name;
    }
    // Columns and items keep their count.
    EXPECT_EQ(file->ReadString("TConvertingForm", "lvFiles", ""), facts->FileColumns);
    // Compares the whole text, so an item lost or added between the {CrLf} marks shows up; German
    // has two items here and four columns above.
    EXPECT_EQ(file->ReadString("TOptionsForm", "cbDestFileExistAction", ""), facts->ExistingFileChoices);
}

TEST_P(ShippedLanguage, ItsFolderHoldsLocalSettingsAndHelp)
{
    const TIniFile english(LanguageData() + "English/Local.ini");
    const TIniFile local(Folder() + "Local.ini");
    // Finds sections that only the translated file has; the loop below goes through the English
    // ones alone.
    EXPECT_EQ(local.ReadSections(), english.ReadSections());
    for (const auto& section : english.ReadSections())
        EXPECT_EQ(local.ReadSection(section), english.ReadSection(section)) << section;
    // "German.lng" needs "convoy-German.html", while the other two pages have the same name in
    // each language.
    const std::string ownHelp = "convoy-" + TFileUtils::BaseName(GetParam()) + ".html";
    for (const std::string& page : {ownHelp, std::string("about.html"), std::string("GettingStarted.html")})
        EXPECT_TRUE(TFileUtils::FileExists(Folder() + page)) << page;
    // The English pages do not depend on the parameter; they are checked again with each language.
    for (const char* page : {"convoy.html", "about.html", "GettingStarted.html"})
        EXPECT_TRUE(TFileUtils::FileExists(LanguageData() + "English/" + page)) << page;
}

TEST_P(ShippedLanguage, AUserOfTheLanguageGetsItsMessages)
{
    // Replaces program folder and home and resets the manager, so no earlier choice gets in the
    // way of the locale.
    LanguageTestFolder env;
    ScopedEnv locale("LC_ALL", facts->Locale);
    std::string content;
    ASSERT_TRUE(TFileUtils::ReadFileBytes(LanguageData() + GetParam(), content));
    // Copied byte for byte, since WriteLanguage would add a byte-order mark of its own. It is the
    // only language file in the folder.
    env.program.Write("Language/" + GetParam(), content);
    // Must follow the copy and the locale, because both decide what is picked here.
    TlxMultiLang::Instance().LoadStartupLanguage();
    // A locale of another language would not do: with no matching and no English file,
    // BestLanguageFile finds nothing.
    EXPECT_EQ(TlxMultiLang::Instance().LanguageFileName(), GetParam());
    EXPECT_EQ(TOvxRSStore::Instance().ConvertResult_Finish(), facts->Finished);
    EXPECT_EQ(TlxMessageFormat::Format(TOvxRSStore::Instance().QueryDeleteFmt(), {"MP3"}), facts->DeleteMp3Question);
    EXPECT_EQ(TlxRSStore::Instance().NoNewSoftVersion(), facts->NoNewVersion);
}

INSTANTIATE_TEST_SUITE_P(Data, ShippedLanguage, testing::ValuesIn(ShippedLanguageFiles()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension with its dot is cut: "German.lng" becomes "German". The
                             // base name of a new file has to keep to this as well.
                             return TFileUtils::BaseName(param.param);
                         });
