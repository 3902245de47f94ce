/*
 * Checks how the program arrives at a language file, from the locale name through the numeric
 * identifier to the file and the stored choice. The first tests turn locale names and environment
 * variables into identifiers; the next matches identifiers against a list of files in memory. The
 * remaining ones work on real files in a temporary program folder and home, where reading a choice
 * may also write it back. Those tests therefore depend on the order of their calls.
 */
#include "i18n/LanguageFiles.h"
#include "i18n/LocaleLanguage.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include "LanguageTestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace TlxLanguageFiles;
using TlxLocaleLanguage::MakeLangID;

// An identifier holds the primary language in its low 10 bits and the sublanguage above them:
// de_AT is 3 * 0x400 + 7 = 0x0C07.
TEST(LocaleLanguageTest, LocaleNamesMapToLanguageIdentifiers)
{
    // The rows also fix the special cases: the encoding suffix does not matter, a bare language
    // gets a default region (pt gives the same as pt_PT), C and POSIX count as US English, the
    // @latin modifier changes the Serbian result, and unknown locales give 0.
    const std::pair<const char*, uint16_t> cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_AT.UTF-8", 0x0C07}, {"de_CH", 0x0807},    {"de", 0x0407},
        {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809}, {"C", 0x0409},        {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},     {"fr_FR.UTF-8", 0x040C}, {"fr_CA", 0x0C0C},    {"es_ES.UTF-8", 0x0C0A},
        {"es_MX", 0x080A},       {"pt_BR.UTF-8", 0x0416}, {"pt_PT.UTF-8", 0x0816}, {"pt", 0x0816},
        {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"ja_JP.UTF-8", 0x0411}, {"ko_KR.UTF-8", 0x0412},
        {"ru_RU.UTF-8", 0x0419}, {"uk_UA.UTF-8", 0x0422}, {"tr_TR.UTF-8", 0x041F}, {"ar_EG.UTF-8", 0x0C01},
        {"ar_SA", 0x0401},       {"ga_IE.UTF-8", 0x083C}, {"mt_MT", 0x043A},    {"hr_HR", 0x041A},
        {"sr_RS@latin", 0x081A}, {"sr_RS", 0x0C1A},       {"sv_FI", 0x081D},    {"nl_BE", 0x0813},
        {"el_GR.UTF-8", 0x0408}, {"bg_BG", 0x0402},       {"et_EE", 0x0425},    {"lv_LV", 0x0426},
        {"lt_LT", 0x0427},       {"sk_SK", 0x041B},       {"sl_SI", 0x0424},    {"hu_HU", 0x040E},
        {"cs_CZ", 0x0405},       {"pl_PL", 0x0415},       {"da_DK", 0x0406},    {"fi_FI", 0x040B},
        {"ro_RO", 0x0418},       {"it_IT", 0x0410},       {"eo.UTF-8", 0x0000}, {"xx_YY", 0x0000},
    };
    for (const auto& [locale, id] : cases)
        EXPECT_EQ(TlxLocaleLanguage::LangIDOfLocale(locale), id) << locale;
}

TEST(LocaleLanguageTest, MessagesLocaleComesFromTheEnvironmentInOrder)
{
    // An empty LC_ALL counts as not set, so the lookup goes on to LC_MESSAGES and then to LANG.
    ScopedEnv all("LC_ALL", "");
    ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(TlxLocaleLanguage::UserDefaultLangID(), 0x040C);
    {
        // Limited to this block: the German result further down needs LC_ALL to be empty again.
        ScopedEnv overrideAll("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(TlxLocaleLanguage::UserDefaultLangID(), 0x0411);
        EXPECT_TRUE(TlxLocaleLanguage::IsFarOrMiddleEastern(TlxLocaleLanguage::UserDefaultLangID()));
    }
    // With LC_ALL and LC_MESSAGES both empty, LANG decides at last and gives German, 0x0407.
    ScopedEnv noMessages("LC_MESSAGES", "");
    EXPECT_EQ(TlxLocaleLanguage::UserDefaultLangID(), 0x0407);
    EXPECT_FALSE(TlxLocaleLanguage::IsFarOrMiddleEastern(0x0407));
    EXPECT_TRUE(TlxLocaleLanguage::IsFarOrMiddleEastern(0x0C01));
}

TEST(LanguageChoiceTest, BestFileForTheUserLanguage)
{
    auto file = [](const char* name, int langId, std::vector<int> subs) {
        return TlxLanguageFileInfo{name, "", langId, std::move(subs)};
    };
    // The expected results are indexes into this list, so inserting or moving an entry changes
    // them.
    const std::vector<TlxLanguageFileInfo> files = {
        file("English", 9, {1, 2}), file("GermanA", 7, {1}), file("GermanB", 7, {4}),
        file("Swiss", 7, {2}), file("Portugal", 0x16, {2}), file("Brazil", 0x16, {1}),
    };
    // A file that lists the sublanguage wins, then the last file of the same primary language,
    // then the first English one. For Austria, 7 with 3, the German files are 1, 2 and 3 and none
    // lists 3, so the answer is 3.
    const std::pair<uint16_t, int> cases[] = {
        {MakeLangID(7, 2), 3},     // the first file serving the sublanguage
        {MakeLangID(7, 3), 3},     // none serves Austria: the last German file
        {MakeLangID(0x16, 1), 5},  // Brazil
        {MakeLangID(0x16, 2), 4},  // Portugal
        {MakeLangID(0x0C, 1), 0},  // French: the first English file
    };
    for (const auto& [langId, expected] : cases)
        EXPECT_EQ(BestLanguageFile(files, langId), expected) << std::hex << langId;
    // With neither the user's language nor English in the list there is no answer, which is
    // reported as -1.
    EXPECT_EQ(BestLanguageFile({file("German", 7, {})}, MakeLangID(0x0C, 1)), -1);
    // A listed sublanguage wins whatever the order.
    EXPECT_EQ(BestLanguageFile({file("A", 7, {2}), file("B", 7, {})}, MakeLangID(7, 2)), 0);
    // Neither file lists sublanguage 2, so the last one of the language is taken, index 1.
    EXPECT_EQ(BestLanguageFile({file("A", 7, {}), file("B", 7, {})}, MakeLangID(7, 2)), 1);
}

TEST(LanguageChoiceTest, AFrenchUserWithEnglishAndGermanGetsEnglish)
{
    LanguageTestFolder env;
    env.WriteLanguage("English.lng", "[General]\nLangID=09\n");
    env.WriteLanguage("German.lng", "[General]\nLangID=07\nSubLangIDs=01\n");
    // No file has primary language 0x0C, so English is picked. The call returns the file name with
    // its extension, while the choice is stored without it.
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(0x0C, 1)), "English.lng");
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "English");
}

TEST(LanguageChoiceTest, AFileWithoutMarkCountsAsEnglish)
{
    LanguageTestFolder env;
    // Written past WriteLanguage on purpose, so that the byte-order mark is left out. The
    // LangID=07 inside then has no effect and the file is listed as 9.
    env.program.Write("Language/Plain.lng", "[General]\nLangID=07\n");
    const auto files = ListLanguageFiles(env.Languages());
    // Stops the test before files[0] is touched if the list is empty.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].LangID, 9);
    EXPECT_TRUE(files[0].SubLangIDs.empty());
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(0x0C, 1)), "Plain.lng");
}

TEST(LanguageChoiceTest, StoredChoiceIsKeptUntilItsFileIsGone)
{
    LanguageTestFolder env;
    env.WriteLanguage("English.lng", "[General]\nLangID=09\n");
    const std::string german = env.WriteLanguage("German.lng", "[General]\nLangID=07\n");
    WriteLanguageChoice(env.ChoiceFile(), german);
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "German");
    // A German user keeps the stored choice even when told to pick afresh.
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(9, 1)), "German.lng");
    // The stored "German" now points to no file, which forces a new pick.
    std::remove(german.c_str());
    // The user is German, but only the English file is left, so English is returned and replaces
    // the stored choice.
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(7, 1)), "English.lng");
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "English");
}

TEST(LanguageChoiceTest, NoLanguageFilesMeansBuiltInEnglish)
{
    LanguageTestFolder env;
    // The name is returned although no such file exists, and nothing is stored, so a language file
    // added later can still be picked.
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(7, 1)), "English.lng");
    EXPECT_FALSE(TFileUtils::FileExists(env.ChoiceFile()));
    // A stale choice without any file to replace it falls back as well.
    TIniFile(env.ChoiceFile()).WriteString("General", "Language", "German");
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(7, 1)), "English.lng");
}

TEST(LanguageChoiceTest, WritingTheSameChoiceInOtherCaseLeavesTheFileAlone)
{
    LanguageTestFolder env;
    // Folder and extension are stripped before storing, and the folder does not have to exist.
    WriteLanguageChoice(env.ChoiceFile(), "/somewhere/German.lng");
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "German");
    // The name differs from the stored one only in case, so the old spelling stays.
    WriteLanguageChoice(env.ChoiceFile(), "GERMAN.lng");
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "German");
    // A name without an extension is accepted too, and a really different one replaces the entry.
    WriteLanguageChoice(env.ChoiceFile(), "French");
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "French");
}

TEST(LanguageChoiceTest, ChoiceFindsItsFileWhateverTheCase)
{
    LanguageTestFolder env;
    env.WriteLanguage("Deutsch.LNG", "[General]\nLangID=07\n");
    // The extension is matched in any case, and the name comes back as spelled on disk.
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(7, 1)), "Deutsch.LNG");
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "Deutsch");
    // An entry in other case must still find the file. The user is English here and no file serves
    // language 9, so the result can come only from the stored name.
    TIniFile(env.ChoiceFile()).WriteString("General", "Language", "deutsch");
    EXPECT_EQ(ReadLanguageChoice(env.Languages(), env.ChoiceFile(), MakeLangID(9, 1)), "Deutsch.LNG");
}
