#pragma once

#include "i18n/lxMultiLang.h"
#include "util/lxUtils.h"

#include "support/TempFolder.h"

#include <string>

inline const std::string Bom = "\xEF\xBB\xBF";

// A program folder with a "Language" folder, a home of its own, and a fresh
// translation manager pointed at them.
class LanguageTestFolder {
public:
    LanguageTestFolder()
    {
        TlxUtils::OverrideProgramFileName(program.Path() + "convoy");
        TlxMultiLang::ResetInstance();
    }
    ~LanguageTestFolder()
    {
        TlxMultiLang::ResetInstance();
        TlxUtils::OverrideProgramFileName({});
    }
    LanguageTestFolder(const LanguageTestFolder&) = delete;
    LanguageTestFolder& operator=(const LanguageTestFolder&) = delete;

    std::string Languages() const { return program.Path() + "Language/"; }
    std::string ChoiceFile() const { return home.Path() + "config/Convoy/Language/Language.ini"; }
    // A language file with the byte-order mark.
    std::string WriteLanguage(const std::string& name, const std::string& content) const
    {
        return program.Write("Language/" + name, Bom + content);
    }

    TempFolder program;
    TempFolder home;
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home.Path() + "config"};
};
