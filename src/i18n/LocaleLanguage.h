#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The user's default language as the language identifier that language
// files speak of: primary language in the low 10 bits, sublanguage in the
// upper 6 bits (the identifiers of the Windows platform, which language
// files were first written for).
namespace TlxLocaleLanguage {

inline constexpr uint16_t LangNeutral = 0x00;
inline constexpr uint16_t LangEnglish = 0x09;

constexpr uint16_t PrimaryLangID(uint16_t langId) { return langId & 0x3FF; }
constexpr uint16_t SubLangID(uint16_t langId) { return langId >> 10; }
constexpr uint16_t MakeLangID(uint16_t primary, uint16_t sub) { return static_cast<uint16_t>((sub << 10) | primary); }

// The identifier of a POSIX locale name such as "de_AT.UTF-8" or
// "sr_RS@latin"; "C" and "POSIX" are English (United States); a language
// that the table does not know is neutral (0).
uint16_t LangIDOfLocale(std::string_view localeName);

// The locale of the user's messages (LC_ALL, else LC_MESSAGES, else LANG).
std::string UserLocaleName();
uint16_t UserDefaultLangID();

// True for the scripts whose fonts need the smaller title step.
bool IsFarOrMiddleEastern(uint16_t langId);

}  // namespace TlxLocaleLanguage
