#pragma once

#include "i18n/LanguageListener.h"
#include "i18n/lxLanguageIniFile.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The translation manager: holds the language file in use, answers message
// lookups and tells listeners when the language changes. Windows are
// translated by the widget side (TlxFormTranslator), which installs itself
// as the window translator so that a language change reaches open windows.
//
// English mode: no language file loaded, or the current file is
// "English.lng"; messages then come from the built-in English texts and no
// file is read. Lookups may come from worker threads; the loaded file does
// not change after start.
class TlxMultiLang {
public:
    static TlxMultiLang& Instance();
    // The shared instance when it exists, without creating it.
    static TlxMultiLang* Existing();
    // Drops the shared instance (tests; program end).
    static void ResetInstance();

    // Folders default to the program's (TAppInfo); tests may point them
    // elsewhere before the language is set.
    void SetLanguagesFolder(std::string folder) { FLanguagesFolder = std::move(folder); }
    void SetLanguageChoiceFile(std::string file) { FChoiceFile = std::move(file); }
    const std::string& LanguagesFolder() const { return FLanguagesFolder; }
    const std::string& LanguageChoiceFile() const { return FChoiceFile; }

    // SetLanguage with the user's stored (or automatic) choice.
    void LoadStartupLanguage();
    void SetLanguage(const std::string& languageFileName);

    // Name and extension of the current language file; empty until set.
    const std::string& LanguageFileName() const { return FLanguageFileName; }
    bool IsEnglishMode() const;
    // The loaded language file, nullptr when none is.
    const TlxLanguageIniFile* LanguageFile() const { return FFile.get(); }

    std::string GetString(std::string_view key, std::string_view english) const;
    std::string GetLibraryString(std::string_view key, std::string_view english) const;

    std::string ReadGeneral(std::string_view name, std::string_view defaultValue) const;
    std::string LanguageName() const { return ReadGeneral("LanguageName", ""); }
    std::string TranslatorName() const { return ReadGeneral("TranslatorName", ""); }
    int LargerFontSize() const;
    int LargestFontSize() const;

    void AddListener(ILanguageListener* listener);
    void RemoveListener(ILanguageListener* listener);

    // Called by SetLanguage after a change to translate every open window.
    void SetWindowTranslator(std::function<void()> translator) { FWindowTranslator = std::move(translator); }

private:
    TlxMultiLang();
    std::string Lookup(std::string_view section, std::string_view key, std::string_view english) const;

    std::string FLanguagesFolder;
    std::string FChoiceFile;
    std::string FLanguageFileName;
    std::unique_ptr<TlxLanguageIniFile> FFile;
    std::vector<ILanguageListener*> FListeners;
    std::function<void()> FWindowTranslator;
};

// Multi-line values hold their lines in one entry, joined by this marker.
namespace TlxLineMarker {
inline constexpr std::string_view Marker = "{CrLf}";
// The line break that a message's markers become.
inline constexpr std::string_view LineBreak = "\n";
std::vector<std::string> SplitLines(std::string_view value);
}  // namespace TlxLineMarker
