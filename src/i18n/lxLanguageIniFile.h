#pragma once

#include "i18n/UTF8IniFile.h"

#include <vector>

// A language file: the ini reader plus the typed entries of its "General"
// section (the language's own name, its identifiers and its fonts).
class TlxLanguageIniFile : public TUTF8IniFile {
public:
    using TUTF8IniFile::TUTF8IniFile;

    std::string LanguageName() const;
    std::string TranslatorName() const;
    // Hexadecimal digits without a prefix; 9 (English) when missing or bad.
    int LangID() const;
    // Comma-separated hexadecimal digits; a part that does not parse is 0.
    std::vector<int> SubLangIDs() const;
    bool UseSystemFont() const;
    std::string FontName() const;
    int FontCharset() const;
    int FontSize() const;
    // Title sizes: fixed sizes with a font of the file's own, steps above
    // the system font's size otherwise.
    int LargerFontSize() const;
    int LargestFontSize() const;
};
