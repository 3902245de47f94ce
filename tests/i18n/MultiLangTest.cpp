/*
 * Checks the translation manager together with the two message stores and the message formatter.
 * Setting a language decides whether the stores answer from a file or from the built-in English
 * texts, and listeners are told afterwards. The tests share the manager's singleton, so each one
 * that uses it first creates a test folder, which resets it. Formatting needs no such state and is
 * tested on plain strings.
 */
#include "i18n/OvxMessages.h"
#include "i18n/lxMultiLang.h"
#include "i18n/lxRSStore.h"
#include "util/IniFile.h"

#include "LanguageTestFolder.h"

#include <gtest/gtest.h>

namespace {

// Writes into a log owned by the test and shared by several listeners, which is what makes their
// order visible. The log must outlive them.
class RecordingListener : public ILanguageListener {
public:
    RecordingListener(std::vector<std::string>& log, std::string name) : FLog(log), FName(std::move(name)) {}
    // The file name is read during the call, so the log also proves that the new language is
    // already set when listeners are told.
    void LanguageChanged() override { FLog.push_back(FName + ":" + TlxMultiLang::Instance().LanguageFileName()); }

private:
    std::vector<std::string>& FLog;
    std::string FName;
};

}  // namespace

TEST(MultiLangTest, EnglishModeNeverReadsALanguageFile)
{
    LanguageTestFolder env;
    // The texts differ from the built-in ones on purpose: if the file were read, "Hold on" would
    // show up instead of "Wait".
    env.WriteLanguage("English.lng", "[Strings]\nConvertResult_Wait=Hold on\n[lxStrings]\nDatePopupNow=Right now\n");
    auto& manager = TlxMultiLang::Instance();
    manager.SetLanguage("English.lng");
    EXPECT_TRUE(manager.IsEnglishMode());
    EXPECT_EQ(manager.LanguageFile(), nullptr);
    EXPECT_EQ(TOvxRSStore::Instance().ConvertResult_Wait(), "Wait");
    EXPECT_EQ(TlxRSStore::Instance().DatePopupNow(), "Now");
    EXPECT_EQ(manager.LargerFontSize(), 10);
    EXPECT_EQ(manager.LargestFontSize(), 12);
    // Without a language file the caller's default comes back.
    EXPECT_EQ(manager.ReadGeneral("LanguageName", "none"), "none");
}

TEST(MultiLangTest, ALoadedLanguageAnswersMessages)
{
    LanguageTestFolder env;
    // The file holds one message with a text and one with an empty text, and leaves others out, so
    // that the three cases can be told apart below.
    env.WriteLanguage("Test.lng",
        "[General]\nLanguageName=Testisch\nTranslatorName=T. Ester\n"
        "[Strings]\nConvertResult_Wait=Warten\nConvertResult_Error=\n"
        "QueryDeleteFmt='%0:s' wirklich l\xC3\xB6schen?\n"
        "QueryCancelConvert=Erste Zeile{CrLf}Zweite Zeile\n"
        "[lxStrings]\nDatePopupNow=Jetzt\n");
    auto& manager = TlxMultiLang::Instance();
    manager.SetLanguage("Test.lng");
    ASSERT_FALSE(manager.IsEnglishMode());
    const auto& messages = TOvxRSStore::Instance();
    EXPECT_EQ(messages.ConvertResult_Wait(), "Warten");
    EXPECT_EQ(messages.ConvertResult_Error(), "");           // present but empty
    EXPECT_EQ(messages.ConvertResult_Finish(), "Finish");    // missing: English
    // The {CrLf} mark becomes a single line feed, not a pair of characters.
    EXPECT_EQ(messages.QueryCancelConvert(), "Erste Zeile\nZweite Zeile");
    EXPECT_EQ(TlxMessageFormat::Format(messages.QueryDeleteFmt(), {"MP3"}), "'MP3' wirklich l\xC3\xB6schen?");
    EXPECT_EQ(TlxRSStore::Instance().DatePopupNow(), "Jetzt");
    EXPECT_EQ(TlxRSStore::Instance().DatePopupOK(), "OK");
    EXPECT_EQ(manager.LanguageName(), "Testisch");
    EXPECT_EQ(manager.TranslatorName(), "T. Ester");
    // Setting a language also stores it as the user's choice, without the extension.
    EXPECT_EQ(TIniFile(env.ChoiceFile()).ReadString("General", "Language", ""), "Test");
}

TEST(MultiLangTest, SwitchingBackToEnglishUsesTheBuiltInTexts)
{
    LanguageTestFolder env;
    env.WriteLanguage("Test.lng", "[Strings]\nConvertResult_Wait=Warten\n");
    env.WriteLanguage("English.lng", "[Strings]\nConvertResult_Wait=Hold on\n");
    auto& manager = TlxMultiLang::Instance();
    // A translated file is loaded first, so the switch has to drop texts already in use.
    manager.SetLanguage("Test.lng");
    EXPECT_EQ(TOvxRSStore::Instance().ConvertResult_Wait(), "Warten");
    // The English name is recognised in any case, and the English file on disk is still ignored.
    manager.SetLanguage("english.LNG");
    EXPECT_TRUE(manager.IsEnglishMode());
    EXPECT_EQ(TOvxRSStore::Instance().ConvertResult_Wait(), "Wait");
}

TEST(MultiLangTest, StartupLanguageFollowsTheUserLocale)
{
    LanguageTestFolder env;
    // de_AT is sublanguage 3 of language 7, which the German file lists as 03. With no stored
    // choice the locale decides.
    ScopedEnv locale("LC_ALL", "de_AT.UTF-8");
    env.WriteLanguage("English.lng", "[General]\nLangID=09\n");
    env.WriteLanguage("Deutsch.lng", "[General]\nLangID=07\nSubLangIDs=01,03\n[Strings]\nConvertResult_Finish=Fertig\n");
    TlxMultiLang::Instance().LoadStartupLanguage();
    EXPECT_EQ(TlxMultiLang::Instance().LanguageFileName(), "Deutsch.lng");
    EXPECT_EQ(TOvxRSStore::Instance().ConvertResult_Finish(), "Fertig");
}

TEST(MultiLangTest, ListenersAreToldInRegistrationOrder)
{
    LanguageTestFolder env;
    std::vector<std::string> log;
    RecordingListener first(log, "first"), second(log, "second");
    auto& manager = TlxMultiLang::Instance();
    manager.AddListener(&first);
    manager.AddListener(&second);
    manager.AddListener(&first);  // once only
    manager.SetLanguage("English.lng");
    manager.RemoveListener(&first);
    // No such file exists in this folder, yet the name is taken over and the remaining listener is
    // told.
    manager.SetLanguage("Test.lng");
    // Three entries in all: the double registration adds none, and the removed listener is missing
    // from the second change.
    EXPECT_EQ(log, (std::vector<std::string>{"first:English.lng", "second:English.lng", "second:Test.lng"}));
}

TEST(MessageFormatTest, PlaceholdersByIndexAndInOrder)
{
    using TlxMessageFormat::Format;
    EXPECT_EQ(Format("Copyright(C) %0:s %1:s", {"2009 - 2024", "Convoy Project"}),
              "Copyright(C) 2009 - 2024 Convoy Project");
    EXPECT_EQ(Format("%1:s by %0:s", {"a", "b"}), "b by a");
    EXPECT_EQ(Format("%s and %s", {"a", "b"}), "a and b");
    // An explicit index moves the running position: after %1:s the next plain %s takes argument 2,
    // "c".
    EXPECT_EQ(Format("%1:s then %s", {"a", "b", "c"}), "b then c");
    // A doubled percent sign gives one, and index 5 with a single argument gives an empty text.
    EXPECT_EQ(Format("100%% of %0:s, %5:s", {"x"}), "100% of x, ");
    // A percent sign that starts no placeholder stays as it is, also at the very end.
    EXPECT_EQ(Format("50% done %", {}), "50% done %");
}
