/*
 * Feeds small language-file texts to TUTF8IniFile and TlxLanguageIniFile and compares the values
 * read back with the expected ones. The plain reader gets its text either from a file, which must
 * begin with a byte order mark, or from a string through FromText. The language reader gets files
 * written by LanguageTestFolder, and its font answers also depend on the process-wide system font
 * and on LC_ALL. The font test therefore sets both before it reads anything.
 */
#include "i18n/UTF8IniFile.h"
#include "i18n/lxLanguageIniFile.h"
#include "i18n/SystemFont.h"

#include "LanguageTestFolder.h"

#include <gtest/gtest.h>

namespace {

struct LookupCase {
    const char* section;
    const char* name;
    const char* expected;  // with default "<default>"
};

}  // namespace

TEST(UTF8IniFileTest, ReadsTheLanguageFileFormat)
{
    TempFolder folder;
    const std::string file = folder.Write("a.lng",
        Bom +
        "Before=the first section\r\n"
        "  [ Strings ]  \r\n"
        "\t Greeting = Hallo Welt \t\r\n"
        "; Greeting=commented out\r\n"
        "greeting=second one loses\r\n"
        "Empty=\r\n"
        "BareName\r"          // a lone carriage return ends a line too
        "Equals=a=b\n"
        "\n"
        "[strings]\n"         // the same section again: ignored
        "Late=from the second block\n"
        "[Other]\n"
        "Greeting=elsewhere\n");
    const TUTF8IniFile ini(file);
    // Sections and names match without regard to case. A name with nothing after its equals sign
    // exists and yields an empty string, while a name with no equals sign at all yields the
    // default. The value starts after the first equals sign, so "Equals=a=b" gives "a=b".
    const LookupCase cases[] = {
        {"Strings", "Greeting", "Hallo Welt"},
        {"STRINGS", "GREETING", "Hallo Welt"},
        {"Strings", "Empty", ""},
        {"Strings", "BareName", "<default>"},
        {"Strings", "Equals", "a=b"},
        {"Strings", "Late", "<default>"},
        {"Strings", "Before", "<default>"},
        {"Other", "Greeting", "elsewhere"},
        {"Missing", "Greeting", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.name, "<default>"), c.expected) << c.section << "/" << c.name;
}

TEST(UTF8IniFileTest, WithoutByteOrderMarkOrFileItIsEmpty)
{
    TempFolder folder;
    // Without the mark the whole content is passed over, so even the section is unknown. A file
    // that does not exist behaves the same way and raises nothing.
    const TUTF8IniFile noMark(folder.Write("plain.lng", "[Strings]\nGreeting=Hallo\n"));
    EXPECT_EQ(noMark.ReadString("Strings", "Greeting", "Hello"), "Hello");
    EXPECT_FALSE(noMark.SectionExists("Strings"));
    const TUTF8IniFile missing(folder.Path() + "missing.lng");
    EXPECT_EQ(missing.ReadString("Strings", "Greeting", "Hello"), "Hello");
}

TEST(UTF8IniFileTest, IntegersAndBooleans)
{
    // Text passed directly needs no byte order mark. Both 0x and $ introduce hexadecimal, so 0x1F
    // is 31 and $10 is 16. What is not a number, is empty or does not fit an int (99999999999)
    // gives the default.
    const auto ini = TUTF8IniFile::FromText(
        "[N]\nDec=42\nNeg=-7\nHex=0x1F\nDollar=$10\nWord=twelve\nEmpty=\nSpaced= 5 \nZero=0\nBig=99999999999\n");
    EXPECT_EQ(ini.ReadInteger("N", "Dec", -1), 42);
    EXPECT_EQ(ini.ReadInteger("N", "Neg", -1), -7);
    EXPECT_EQ(ini.ReadInteger("N", "Hex", -1), 31);
    EXPECT_EQ(ini.ReadInteger("N", "Dollar", -1), 16);
    EXPECT_EQ(ini.ReadInteger("N", "Word", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "Empty", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "Spaced", -1), 5);
    EXPECT_EQ(ini.ReadInteger("N", "Big", -1), -1);
    EXPECT_TRUE(ini.ReadBool("N", "Dec", false));
    EXPECT_FALSE(ini.ReadBool("N", "Zero", true));
    // "twelve" is no number, so the answer is the default, true.
    EXPECT_TRUE(ini.ReadBool("N", "Word", true));
}

TEST(LanguageIniFileTest, IdentifiersAreBareHexDigits)
{
    struct Case {
        const char* general;
        int langId;
        std::vector<int> subLangIds;
    };
    // The digits are hexadecimal without any prefix: "16" means 0x16, which is 22. "0x07" is
    // therefore unreadable and falls back to 9, the same value an empty or absent LangID gives. In
    // the list an unreadable item becomes 0 and keeps its place, which is why the space in "01,
    // 02" yields {1, 0}.
    const Case cases[] = {
        {"LangID=07\nSubLangIDs=01,02", 7, {1, 2}},
        {"LangID=0x07\nSubLangIDs=01, 02", 9, {1, 0}},
        {"LangID=16\nSubLangIDs=1F", 0x16, {0x1F}},
        {"LangID=\nSubLangIDs=", 9, {}},
        {"SubLangIDs=x,,3", 9, {0, 0, 3}},
    };
    LanguageTestFolder env;
    for (const auto& c : cases) {
        const TlxLanguageIniFile file(env.WriteLanguage("Test.lng", std::string("[General]\n") + c.general + "\n"));
        EXPECT_EQ(file.LangID(), c.langId) << c.general;
        EXPECT_EQ(file.SubLangIDs(), c.subLangIds) << c.general;
    }
}

TEST(LanguageIniFileTest, FontSizesFollowTheSystemFontOrTheFile)
{
    LanguageTestFolder env;
    TlxSystemFont::Set({"Menu Sans", 9});
    ScopedEnv western("LC_ALL", "de_DE.UTF-8");
    // With no steps in the file, the sizes are the system font's 9 plus 2 and plus 4.
    const TlxLanguageIniFile system(env.WriteLanguage("A.lng", "[General]\nLanguageName=A\n"));
    EXPECT_TRUE(system.UseSystemFont());
    EXPECT_EQ(system.FontName(), "Menu Sans");
    EXPECT_EQ(system.FontSize(), 9);
    EXPECT_EQ(system.FontCharset(), 1);
    EXPECT_EQ(system.LargerFontSize(), 11);
    EXPECT_EQ(system.LargestFontSize(), 13);

    const TlxLanguageIniFile steps(env.WriteLanguage("B.lng", "[General]\nLargerFontSizeInc=1\nLargestFontSizeInc=-3\n"));
    EXPECT_EQ(steps.LargerFontSize(), 10);
    EXPECT_EQ(steps.LargestFontSize(), 13);  // a negative step means the default
    {
        // The same object answers differently once the locale changes, so the default step is
        // chosen at the time of the call: 9 + 2 here against 9 + 4 under the German locale.
        ScopedEnv farEast("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(steps.LargestFontSize(), 11);
    }

    // With the system font off, the file's own sizes count. LargestFontSize is absent and its step
    // is ignored, so the answer is a fixed 12 and not 14 + 9 = 23.
    const TlxLanguageIniFile own(env.WriteLanguage("C.lng",
        "[General]\nUseSystemFont=0\nFontName=Serif\nFontSize=14\nFontCharset=0xEE\n"
        "LargerFontSize=16\nLargestFontSizeInc=9\n"));
    EXPECT_FALSE(own.UseSystemFont());
    EXPECT_EQ(own.FontName(), "Serif");
    EXPECT_EQ(own.FontSize(), 14);
    EXPECT_EQ(own.FontCharset(), 0xEE);
    EXPECT_EQ(own.LargerFontSize(), 16);
    EXPECT_EQ(own.LargestFontSize(), 12);  // the step counts only with the system font
    // The font is static state that outlives this test, so it is emptied for the tests that run
    // later.
    TlxSystemFont::Set({});
}

TEST(UTF8IniFileTest, MalformedLinesDoNotConfuseTheReader)
{
    const auto ini = TUTF8IniFile::FromText(
        "[\n]\n[unclosed\n=orphan value\n[ ]\nBlankSection=yes\n[A]\n[nested [brackets]]\nKey=v\n"
        "[B]\r\n\r\n\x01\x02Key\x7F=\x03value\x1F\r\n");
    // "[ ]" is trimmed to a section with an empty name, which can be looked up like any other.
    EXPECT_EQ(ini.ReadString("", "BlankSection", "-"), "yes");
    EXPECT_EQ(ini.ReadString("", "", "-"), "-");  // "=orphan value" came before any section
    // Just the outer pair of brackets is removed. The line also opens a section of its own, which
    // leaves A without entries.
    EXPECT_EQ(ini.ReadString("nested [brackets]", "Key", "-"), "v");
    EXPECT_EQ(ini.ReadString("A", "Key", "-"), "-");
    // Control characters at the ends of names and values are trimmed like blanks, but 0x7F is not
    // one of them and stays in the name.
    EXPECT_EQ(ini.ReadString("B", "Key\x7F", "-"), "value");

    // Arbitrary bytes never crash the reader.
    uint32_t seed = 12345;
    // The fixed seed makes each run produce the same texts, so a failure can be repeated. The
    // literal holds 11 characters, and index 11 picks its terminating zero, so zero bytes are fed
    // in as well.
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += "[]=;\r\n ab\xC3\xFF"[(seed >> 16) % 12];
        }
        const auto fuzz = TUTF8IniFile::FromText(text);
        (void)fuzz.ReadInteger("a", "b", 0);
    }
}
