/*
 * Holds one system font for the whole process; Get and Set copy it under one mutex, so a reader
 * never sees a half-replaced font.
 */
#include "i18n/SystemFont.h"

#include "i18n/LocaleLanguage.h"

#include <mutex>

namespace TlxSystemFont {
namespace {

std::mutex fontLock;
TSystemFont systemFont;

}  // namespace

TSystemFont Get()
{
    std::lock_guard lock(fontLock);
    return systemFont;
}

void Set(const TSystemFont& font)
{
    std::lock_guard lock(fontLock);
    systemFont = font;
}

bool IsFarOrMiddleEasternLocale()
{
    return TlxLocaleLanguage::IsFarOrMiddleEastern(TlxLocaleLanguage::UserDefaultLangID());
}

}  // namespace TlxSystemFont
