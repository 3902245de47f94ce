// A language file as the translation manager reads it: the file's typed
// entries of "General" and the lookups of window texts and messages.
#include "i18n/lxLanguageIniFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string FileName()
{
    static const std::string name = "/tmp/convoy-fuzz-" + std::to_string(getpid()) + ".lng";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(FileName().c_str(), "wb");
    if (!file)
        return 0;
    // Without its byte-order mark a language file reads as empty.
    std::fputs("\xEF\xBB\xBF", file);
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const TlxLanguageIniFile language(FileName());
    language.LanguageName();
    language.TranslatorName();
    language.LangID();
    language.SubLangIDs();
    language.UseSystemFont();
    language.FontName();
    language.FontCharset();
    language.FontSize();
    language.LargerFontSize();
    language.LargestFontSize();
    language.ReadString("TMainForm", "lvFiles", "");
    language.ReadString("Strings", "ConvertResult_Wait", "Wait");
    language.ReadInteger("General", "LangID", 9);
    language.ReadBool("General", "UseSystemFont", true);
    language.SectionExists("lxStrings");
    std::remove(FileName().c_str());
    return 0;
}
