/*
 * Reads the "General" section as typed values and keeps no copies: each call goes back to the
 * entry, so results follow the loaded file. Identifiers pass through one strict hexadecimal parser
 * with a fixed fallback. Font values fall back to the system font, and the two title sizes ask
 * UseSystemFont first, since that decides which entries count.
 */
#include "i18n/lxLanguageIniFile.h"

#include "i18n/SystemFont.h"
#include "util/IniFile.h"
#include "util/StrUtils.h"

namespace {

constexpr std::string_view General = "General";

// Entries that hold bare hexadecimal digits; "0x07" is no such text.
bool ParseHexDigits(const std::string& digits, int& value)
{
    // The "$" makes the parser take the digits as hexadecimal, so "0C" gives 12. The upper bound
    // keeps the cast to int from overflowing; on failure `value` stays untouched.
    int64_t parsed = 0;
    if (!TIniFile::TryParseInteger("$" + digits, parsed) || parsed < 0 || parsed > 0x7FFFFFFF)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

std::string TlxLanguageIniFile::LanguageName() const
{
    return ReadString(General, "LanguageName", "");
}

std::string TlxLanguageIniFile::TranslatorName() const
{
    return ReadString(General, "TranslatorName", "");
}

int TlxLanguageIniFile::LangID() const
{
    int id = 9;
    return ParseHexDigits(ReadString(General, "LangID", ""), id) ? id : 9;
}

std::vector<int> TlxLanguageIniFile::SubLangIDs() const
{
    std::vector<int> ids;
    // Blanks are part of the digits, so "01, 02" gives 1 and 0.
    for (const auto& part : TStrUtils::Split(ReadString(General, "SubLangIDs", ""), ",")) {
        int id = 0;
        // A bad part still takes its place, so positions match those in the entry.
        ids.push_back(ParseHexDigits(part, id) ? id : 0);
    }
    return ids;
}

bool TlxLanguageIniFile::UseSystemFont() const
{
    return ReadBool(General, "UseSystemFont", true);
}

std::string TlxLanguageIniFile::FontName() const
{
    return ReadString(General, "FontName", TlxSystemFont::Get().Name);
}

int TlxLanguageIniFile::FontCharset() const
{
    return ReadInteger(General, "FontCharset", 1);
}

int TlxLanguageIniFile::FontSize() const
{
    return ReadInteger(General, "FontSize", TlxSystemFont::Get().Size);
}

int TlxLanguageIniFile::LargerFontSize() const
{
    if (!UseSystemFont())
        return ReadInteger(General, "LargerFontSize", 10);
    // A system size of 9 without an entry gives 9 + 2 = 11.
    return TlxSystemFont::Get().Size + ReadInteger(General, "LargerFontSizeInc", 2);
}

int TlxLanguageIniFile::LargestFontSize() const
{
    if (!UseSystemFont())
        return ReadInteger(General, "LargestFontSize", 12);
    // -1 stands for a missing entry, because the default step depends on the locale; a negative
    // entry counts as missing too.
    int increment = ReadInteger(General, "LargestFontSizeInc", -1);
    if (increment < 0)
        increment = TlxSystemFont::IsFarOrMiddleEasternLocale() ? 2 : 4;
    return TlxSystemFont::Get().Size + increment;
}
