/*
 * Checks small formatting, splitting and searching helpers against fixed input and expected text.
 * The calls need no set-up and no order; only the check on the current date depends on the system
 * clock. Larger sets of cases sit in tables whose rows print on failure.
 */
#include "util/DBUtils.h"
#include "util/OvxUtils.h"
#include "util/StrUtils.h"
#include "util/lxUtils.h"

#include <gtest/gtest.h>

// The third argument is the build and the fourth a last part left out when zero. So 2, 1, 15, 3
// gives 2.01.03 with build 15, while a minor part of 0 stays a single digit.
TEST(VersionText, PartsBelowTenTakeTwoDigitsAndZeroStaysSingle)
{
    EXPECT_EQ(TlxUtils::VersionText(1, 0, 4, 0), "1.0 (Build 4)");
    EXPECT_EQ(TlxUtils::VersionText(2, 1, 15, 3), "2.01.03 (Build 15)");
    EXPECT_EQ(TlxUtils::VersionText(3, 12, 7, 0), "3.12 (Build 7)");
    EXPECT_EQ(TlxUtils::VersionText(1, 0, 0, 120), "1.0.120 (Build 0)");
}

TEST(Split, CutsFromTheLeftAndKeepsEmptyParts)
{
    struct Case {
        const char* text;
        int max;
        TStringList parts;
    };
    // A max of 0 sets no limit; otherwise the last part keeps the uncut rest, so 2 gives "a" and
    // "b,c". Empty text gives no parts at all, yet a lone comma gives two empty ones.
    const Case cases[] = {
        {"a,b,c", 0, {"a", "b", "c"}},
        {"a,b,c", 2, {"a", "b,c"}},
        {"a,b,c", 1, {"a,b,c"}},
        {"a,,b", 0, {"a", "", "b"}},
        {"a,", 0, {"a", ""}},
        {",", 0, {"", ""}},
        {"", 0, {}},
        {" a , b ", 0, {" a ", " b "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStrUtils::Split(c.text, ",", c.max), c.parts) << c.text << " max " << c.max;
    EXPECT_EQ(TStrUtils::Split("a::b::c", "::", 0), (TStringList{"a", "b", "c"}));
}

TEST(LastPos, IsOneBasedAndZeroWhenAbsent)
{
    EXPECT_EQ(TStrUtils::LastPos("/", "http://a/b/c"), 11u);
    EXPECT_EQ(TStrUtils::LastPos("x", "abc"), 0u);
    EXPECT_EQ(TStrUtils::LastPos("ab", "abab"), 3u);
}

TEST(TextInList, IgnoresCaseOnlyWhenAsked)
{
    const TStringList list{"Ärger", "mp3"};
    EXPECT_TRUE(TlxUtils::TextInList("MP3", list, true));
    EXPECT_FALSE(TlxUtils::TextInList("MP3", list, false));
    EXPECT_TRUE(TlxUtils::TextInList("ärger", list, true));
    EXPECT_FALSE(TlxUtils::TextInList("mp", list, true));
}

TEST(FormatDuration, HoursMinutesSeconds)
{
    EXPECT_EQ(TOvxUtils::FormatDuration(-1), "00:00:00");
    EXPECT_EQ(TOvxUtils::FormatDuration(0), "00:00:00");
    // The input is in microseconds and fractions are cut, not rounded: 3723.999999 seconds still
    // shows as 01:02:03.
    EXPECT_EQ(TOvxUtils::FormatDuration((3600 + 2 * 60 + 3) * 1000000LL + 999999), "01:02:03");
    // Hours do not wrap into days and may take more than two digits.
    EXPECT_EQ(TOvxUtils::FormatDuration(100 * 3600 * 1000000LL), "100:00:00");
}

TEST(FormatAspectRatio, NamedRatiosDecimalsAndNothing)
{
    // 1.3334 is not exactly 4:3, so named ratios are matched with some tolerance.
    EXPECT_EQ(TOvxUtils::FormatAspectRatio(1.3334f), "4:3");
    EXPECT_EQ(TOvxUtils::FormatAspectRatio(16.0f / 9.0f), "16:9");
    EXPECT_EQ(TOvxUtils::FormatAspectRatio(1.5f), "1.5");
    EXPECT_EQ(TOvxUtils::FormatAspectRatio(2.35f), "2.35");
    EXPECT_EQ(TOvxUtils::FormatAspectRatio(2.0f), "2");
    EXPECT_EQ(TOvxUtils::FormatAspectRatio(0.0f), "");
    EXPECT_EQ(TOvxUtils::FormatAspectRatio(-1.0f), "");
}

TEST(DBUtils, NullDateIsThreeMillion)
{
    EXPECT_TRUE(TDBUtils::IsNullDate(3000000));
    EXPECT_FALSE(TDBUtils::IsNullDate(45000));
    EXPECT_GT(TDBUtils::Now(), 45000);  // after March 2023
}

TEST(Printable, ControlCharactersAndBrokenUtf8ShowAsHexEscapes)
{
    // Each byte of a control character or broken sequence becomes \x and two hex digits.
    // Backslashes pass unchanged, so the result is for display and cannot be decoded back with
    // certainty. The "nul" row passes its length because the string would otherwise end at the
    // zero byte. Literals such as "\x9b" "31m" are split because a hex escape would swallow the
    // digits after it.
    const std::pair<std::string, std::string> cases[] = {
        {"song.wav", "song.wav"},
        {"Ärger – 東京 🎵.mp3", "Ärger – 東京 🎵.mp3"},
        {"a\nb\r\tc", "a\\x0ab\\x0d\\x09c"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b" "31m next\xc2\xa0", "csi\\xc2\\x9b31m next\xc2\xa0"},  // C1 escaped, U+00A0 kept
        {"raw\x9b" "31m", "raw\\x9b31m"},                                          // a lone 8-bit CSI
        {"cut\xe6\x9d", "cut\\xe6\\x9d"},                                          // sequence cut short
        {"long\xc0\xaf", "long\\xc0\\xaf"},                                        // overlong "/"
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},                                 // a surrogate
        {"big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"},                        // beyond U+10FFFF
        {"back\\slash", "back\\slash"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(TStrUtils::Printable(text), shown) << shown;
}
