#include "app/Affiliate.h"
#include "app/AppIdentity.h"
#include "app/Local.h"
#include "appdirs/AppFolders.h"
#include "i18n/lxMultiLang.h"
#include "util/IniFile.h"

#include "AppTestFolder.h"

namespace {

// The UTF-8 byte order mark, put before the text of the .lng files.
const std::string Bom = "\xEF\xBB\xBF";

class LocalTest : public AppTestFolder {
protected:
    // The argument is appended below [Strings], so it must consist of whole "name=value" lines.
    // The English folder gets an address but no product or company name.
    void InstallGerman(const std::string& strings = {})
    {
        program.Write("Language/German.lng", Bom + "[General]\nLangID=07\n[Strings]\n" + strings);
        program.Write("Language/German/Local.ini",
                      "[General]\nProductName=Konvoi\nCompanyName=Konvoi GmbH\n"
                      "[URL]\nProductWebsiteURL=https://example.de/\nNewsInfoURL=https://example.de/news.ini\n");
        program.Write("Language/English/Local.ini", "[URL]\nProductWebsiteURL=https://example.com/\n");
    }
    void ChooseLanguage(const std::string& file) { TlxMultiLang::Instance().SetLanguage(file); }
};

}  // namespace

TEST_F(LocalTest, WithoutLocalSettingsTheBuildNamesCount)
{
    EXPECT_EQ(TAppInfo::ProductName(), "Convoy");
    EXPECT_EQ(TAppInfo::CompanyName(), "Convoy Project");
    EXPECT_EQ(TLocal::Instance().ProductWebsiteURL(), "");
    EXPECT_EQ(TLocal::Instance().NewsInfoURL(), "");
    EXPECT_EQ(TLocal::Instance().LanguageFolder(), program.Path() + "Language/English/");
}

TEST_F(LocalTest, TheChosenLanguageBringsItsOwnLocalSettings)
{
    InstallGerman();
    ChooseLanguage("German.lng");
    EXPECT_EQ(TLocal::Instance().FileName(), program.Path() + "Language/German/Local.ini");
    EXPECT_EQ(TAppInfo::ProductName(), "Konvoi");
    EXPECT_EQ(TAppInfo::CompanyName(), "Konvoi GmbH");
    EXPECT_EQ(TLocal::Instance().ProductWebsiteURL(), "https://example.de/");
    // The data folder keeps the build's name.
    EXPECT_EQ(TAppInfo::DataFolder(), DataFolder());
}

TEST_F(LocalTest, ALanguageChangeMovesToTheNewFolder)
{
    InstallGerman();
    ChooseLanguage("English.lng");
    EXPECT_EQ(TLocal::Instance().ProductWebsiteURL(), "https://example.com/");
    ChooseLanguage("German.lng");
    EXPECT_EQ(TLocal::Instance().ProductWebsiteURL(), "https://example.de/");
    // Every read goes to the file.
    program.Write("Language/German/Local.ini", "[URL]\nProductWebsiteURL=https://example.de/neu\n");
    EXPECT_EQ(TLocal::Instance().ProductWebsiteURL(), "https://example.de/neu");
}

TEST_F(LocalTest, ALanguageWithoutFolderUsesEnglish)
{
    program.Write("Language/French.lng", Bom + "[General]\nLangID=0C\n");
    // There is a French.lng but no Language/French/ folder, so the language is chosen while its
    // local settings come from English.
    ChooseLanguage("French.lng");
    EXPECT_EQ(TLocal::Instance().LanguageFolder(), program.Path() + "Language/English/");
}

TEST_F(LocalTest, LinksFileWinsOnlyWithAnAddress)
{
    InstallGerman();
    ChooseLanguage("German.lng");
    EXPECT_EQ(TAffiliate::NewsInfoURL(), "");
    // An entry that is present but empty does not hide the address in Local.ini; only the second
    // version of Links.ini, with a value, wins over it.
    program.Write("Links.ini", "[General]\nNewsInfoURL=\n");
    EXPECT_EQ(TLocal::Instance().NewsInfoURL(), "https://example.de/news.ini");
    program.Write("Links.ini", "[General]\nNewsInfoURL=https://partner.example/news.ini\n");
    EXPECT_EQ(TLocal::Instance().NewsInfoURL(), "https://partner.example/news.ini");
}

TEST_F(LocalTest, HelpFileOfTheCurrentLanguage)
{
    InstallGerman();
    ChooseLanguage("English.lng");
    // No help page was written to the English folder: its path is returned without the file being
    // there. The German page counts only once it exists, and its name carries the language.
    EXPECT_EQ(TLocal::Instance().HelpFile(), program.Path() + "Language/English/convoy.html");
    ChooseLanguage("German.lng");
    // The translation has no help pages: the English ones are used.
    EXPECT_EQ(TLocal::Instance().HelpFile(), program.Path() + "Language/English/convoy.html");
    program.Write("Language/German/convoy-German.html", "<html></html>");
    EXPECT_EQ(TLocal::Instance().HelpFile(), program.Path() + "Language/German/convoy-German.html");
}

TEST_F(LocalTest, CopyrightYearsAndTranslation)
{
    // The first year is 2009, so that year stands alone and a later one makes a range.
    EXPECT_EQ(TAppInfo::CopyrightText(2009), "Copyright(C) 2009 Convoy Project");
    EXPECT_EQ(TAppInfo::CopyrightText(2024), "Copyright(C) 2009 - 2024 Convoy Project");
    // Argument 0 is the years and argument 1 the company. The numbers let a translation turn their
    // order round, as this one does.
    InstallGerman("CopyrightFmt=%1:s, alle Rechte vorbehalten, %0:s\n");
    ChooseLanguage("German.lng");
    EXPECT_EQ(TAppInfo::CopyrightText(2024), "Konvoi GmbH, alle Rechte vorbehalten, 2009 - 2024");
}
