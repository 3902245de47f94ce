// The one place that maps POSIX locale names to language identifiers.
#include "i18n/LocaleLanguage.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace TlxLocaleLanguage {
namespace {

// Ties a pair of locale codes to the two numbers that MakeLangID joins. Rows may stand in any
// order, as Find scans the whole table, but a language needs a row with an empty territory:
// without it, a territory that is not listed finds nothing.
struct TLocaleRow {
    std::string_view language;   // ISO 639 code
    // Also holds a modifier with its "@", as in the "@latin" row. No territory can be mistaken for
    // one, since the name is cut at the "@" before its territory is taken.
    std::string_view territory;  // ISO 3166 code; empty: the language's default
    uint16_t primary;
    uint16_t sub;
    // Defaults to false, so the other rows leave it out.
    bool farOrMiddleEast = false;
};

// The languages of the European Union, the larger neighbours and the
// Far-Eastern and Middle-Eastern languages that translations exist for.
constexpr std::array kLocales = std::to_array<TLocaleRow>({
    {"ar", "", 0x01, 0x01, true},   {"ar", "SA", 0x01, 0x01, true}, {"ar", "IQ", 0x01, 0x02, true},
    {"ar", "EG", 0x01, 0x03, true}, {"ar", "LY", 0x01, 0x04, true}, {"ar", "DZ", 0x01, 0x05, true},
    {"ar", "MA", 0x01, 0x06, true}, {"ar", "TN", 0x01, 0x07, true}, {"ar", "OM", 0x01, 0x08, true},
    {"ar", "YE", 0x01, 0x09, true}, {"ar", "SY", 0x01, 0x0A, true}, {"ar", "JO", 0x01, 0x0B, true},
    {"ar", "LB", 0x01, 0x0C, true}, {"ar", "KW", 0x01, 0x0D, true}, {"ar", "AE", 0x01, 0x0E, true},
    {"ar", "BH", 0x01, 0x0F, true}, {"ar", "QA", 0x01, 0x10, true},
    {"bg", "", 0x02, 0x01},
    {"ca", "", 0x03, 0x01},
    {"zh", "", 0x04, 0x02, true},   {"zh", "CN", 0x04, 0x02, true}, {"zh", "TW", 0x04, 0x01, true},
    {"zh", "HK", 0x04, 0x03, true}, {"zh", "SG", 0x04, 0x04, true}, {"zh", "MO", 0x04, 0x05, true},
    {"cs", "", 0x05, 0x01},
    {"da", "", 0x06, 0x01},
    {"de", "", 0x07, 0x01},         {"de", "CH", 0x07, 0x02},       {"de", "AT", 0x07, 0x03},
    {"de", "LU", 0x07, 0x04},       {"de", "LI", 0x07, 0x05},
    {"el", "", 0x08, 0x01},
    {"en", "", 0x09, 0x01},         {"en", "US", 0x09, 0x01},       {"en", "GB", 0x09, 0x02},
    {"en", "AU", 0x09, 0x03},       {"en", "CA", 0x09, 0x04},       {"en", "NZ", 0x09, 0x05},
    {"en", "IE", 0x09, 0x06},       {"en", "ZA", 0x09, 0x07},       {"en", "IN", 0x09, 0x10},
    {"es", "", 0x0A, 0x03},         {"es", "ES", 0x0A, 0x03},       {"es", "MX", 0x0A, 0x02},
    {"es", "AR", 0x0A, 0x0B},       {"es", "CO", 0x0A, 0x09},       {"es", "CL", 0x0A, 0x0D},
    {"es", "US", 0x0A, 0x15},
    {"fi", "", 0x0B, 0x01},
    {"fr", "", 0x0C, 0x01},         {"fr", "BE", 0x0C, 0x02},       {"fr", "CA", 0x0C, 0x03},
    {"fr", "CH", 0x0C, 0x04},       {"fr", "LU", 0x0C, 0x05},       {"fr", "MC", 0x0C, 0x06},
    {"he", "", 0x0D, 0x01, true},
    {"hu", "", 0x0E, 0x01},
    {"it", "", 0x10, 0x01},         {"it", "CH", 0x10, 0x02},
    {"ja", "", 0x11, 0x01, true},
    {"ko", "", 0x12, 0x01, true},
    {"nl", "", 0x13, 0x01},         {"nl", "BE", 0x13, 0x02},
    {"nb", "", 0x14, 0x01},         {"nn", "", 0x14, 0x02},         {"no", "", 0x14, 0x01},
    {"pl", "", 0x15, 0x01},
    {"pt", "", 0x16, 0x02},         {"pt", "PT", 0x16, 0x02},       {"pt", "BR", 0x16, 0x01},
    {"ro", "", 0x18, 0x01},
    {"ru", "", 0x19, 0x01},
    {"hr", "", 0x1A, 0x01},         {"sr", "", 0x1A, 0x03},         {"sr", "@latin", 0x1A, 0x02},
    {"sk", "", 0x1B, 0x01},
    {"sq", "", 0x1C, 0x01},
    {"sv", "", 0x1D, 0x01},         {"sv", "FI", 0x1D, 0x02},
    {"th", "", 0x1E, 0x01, true},
    {"tr", "", 0x1F, 0x01},
    {"ur", "", 0x20, 0x01, true},
    {"id", "", 0x21, 0x01},
    {"uk", "", 0x22, 0x01},
    {"be", "", 0x23, 0x01},
    {"sl", "", 0x24, 0x01},
    {"et", "", 0x25, 0x01},
    {"lv", "", 0x26, 0x01},
    {"lt", "", 0x27, 0x01},
    {"fa", "", 0x29, 0x01, true},
    {"vi", "", 0x2A, 0x01, true},
    {"eu", "", 0x2D, 0x01},
    {"mk", "", 0x2F, 0x01},
    {"hi", "", 0x39, 0x01, true},
    {"mt", "", 0x3A, 0x01},
    {"ga", "", 0x3C, 0x02},
    {"gl", "", 0x56, 0x01},
});

// An exact territory wins at once; otherwise the language's default row is returned, and nullptr
// when the language is not in the table. "de" with "AT" gives sub 0x03, while "de" with "DE" has
// no row of its own and gives the default 0x01. The comparison is case-sensitive.
const TLocaleRow* Find(std::string_view language, std::string_view territory)
{
    const TLocaleRow* fallback = nullptr;
    for (const auto& row : kLocales) {
        if (row.language != language)
            continue;
        if (!territory.empty() && row.territory == territory)
            return &row;
        if (row.territory.empty())
            fallback = &row;
    }
    return fallback;
}

}  // namespace

// Takes the name apart from its end to its start. "pt_BR.UTF-8" loses its codeset, splits into
// "pt" and "BR" and gives primary 0x16 with sub 0x01. A language without a row gives LangNeutral,
// which callers must expect.
uint16_t LangIDOfLocale(std::string_view localeName)
{
    // These names state no language and count as English. They are caught first because "C" has no
    // row and would end as LangNeutral; the "C." test covers names such as "C.UTF-8".
    if (localeName.empty() || localeName == "C" || localeName == "POSIX" || localeName.substr(0, 2) == "C.")
        return MakeLangID(LangEnglish, 0x01);
    // language[_TERRITORY][.codeset][@modifier]
    std::string_view modifier;
    // The modifier stands last, so it has to be taken before the codeset is cut, or it would be
    // lost with it: "sr_RS.UTF-8@latin" leaves "@latin" and "sr_RS.UTF-8". The "@" stays in the
    // modifier to match the table.
    if (const size_t at = localeName.find('@'); at != std::string_view::npos) {
        modifier = localeName.substr(at);
        localeName = localeName.substr(0, at);
    }
    // Without a dot, find gives npos and substr keeps the whole name; the language below relies on
    // the same for a missing underscore.
    localeName = localeName.substr(0, localeName.find('.'));
    const size_t underscore = localeName.find('_');
    const std::string_view language = localeName.substr(0, underscore);
    // The territory needs the explicit test, since npos + 1 wraps to 0 and would return the whole
    // name as the territory.
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : localeName.substr(underscore + 1);
    const TLocaleRow* row = modifier.empty() ? nullptr : Find(language, modifier);
    if (!row)
        row = Find(language, territory);
    return row ? MakeLangID(row->primary, row->sub) : LangNeutral;
}

// Follows the POSIX order of precedence, in which LC_ALL overrides LC_MESSAGES and that overrides
// LANG.
std::string UserLocaleName()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset: with LC_ALL="" and only LANG="fr_FR.UTF-8" besides,
        // the result is the value of LANG.
        if (value && *value)
            return value;
    }
    // LangIDOfLocale turns this into English.
    return "C";
}

uint16_t UserDefaultLangID()
{
    return LangIDOfLocale(UserLocaleName());
}

// Compares only the primary part, so an identifier whose sub part is not in the table is still
// recognised. One marked row is enough for all rows that share its primary number.
bool IsFarOrMiddleEastern(uint16_t langId)
{
    const uint16_t primary = PrimaryLangID(langId);
    return std::any_of(kLocales.begin(), kLocales.end(),
                       [primary](const TLocaleRow& row) { return row.primary == primary && row.farOrMiddleEast; });
}

}  // namespace TlxLocaleLanguage
