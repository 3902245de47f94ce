/*
 * Holds the one shared manager and carries a language change to the choice file, the listeners,
 * the loaded file and the window translator. Message lookups share one path, which returns the
 * caller's English text in English mode and otherwise reads the loaded file with that text as the
 * default. The file is loaded only by SetLanguage, so before the first call every lookup answers
 * in English.
 */
#include "i18n/lxMultiLang.h"

#include "appdirs/AppFolders.h"
#include "i18n/LanguageFiles.h"
#include "i18n/LocaleLanguage.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <algorithm>

namespace {

// A plain pointer, so that a listener going after the manager at program end
// finds it gone instead of touching a destroyed object.
TlxMultiLang* sharedInstance = nullptr;

// Its destructor runs with the other static objects at program end, where Existing() then gives
// nullptr.
struct TInstanceCleanup {
    ~TInstanceCleanup() { TlxMultiLang::ResetInstance(); }
} instanceCleanup;

}  // namespace

TlxMultiLang& TlxMultiLang::Instance()
{
    if (!sharedInstance)
        sharedInstance = new TlxMultiLang();
    return *sharedInstance;
}

TlxMultiLang* TlxMultiLang::Existing()
{
    return sharedInstance;
}

// May be called repeatedly, since deleting a null pointer does nothing; the next Instance() starts
// with the default folders and no listeners.
void TlxMultiLang::ResetInstance()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

TlxMultiLang::TlxMultiLang()
    : FLanguagesFolder(TAppInfo::LanguagesFolder())
    , FChoiceFile(TAppInfo::LanguageIniFile())
{
}

void TlxMultiLang::LoadStartupLanguage()
{
    // The name goes through SetLanguage, so an automatic choice is passed to WriteLanguageChoice
    // just like one the user made.
    SetLanguage(TlxLanguageFiles::ReadLanguageChoice(FLanguagesFolder, FChoiceFile,
                                                      TlxLocaleLanguage::UserDefaultLangID()));
}

void TlxMultiLang::SetLanguage(const std::string& languageFileName)
{
    FLanguageFileName = languageFileName;
    TlxLanguageFiles::WriteLanguageChoice(FChoiceFile, languageFileName);
    // A copy: a listener may unregister itself while it is told.
    const auto listeners = FListeners;
    for (auto* listener : listeners)
        listener->LanguageChanged();
    // Windows that were never translated still show their built-in English, so no file is needed.
    // After another language, English.lng has to be loaded, because only its entries can turn the
    // window texts back.
    if (!FFile && TStrUtils::SameText(languageFileName, "English.lng"))
        return;
    // Choosing the loaded file again, in whatever letter case, does not read it anew, but the
    // windows are still translated.
    if (!FFile || !TStrUtils::SameText(TFileUtils::ExtractFileName(FFile->FileName()), languageFileName))
        FFile = std::make_unique<TlxLanguageIniFile>(FLanguagesFolder + languageFileName);
    if (FWindowTranslator)
        FWindowTranslator();
}

bool TlxMultiLang::IsEnglishMode() const
{
    // The name is tested as well as the file: with English.lng loaded for the windows, messages
    // still come from the built-in texts.
    return !FFile || TStrUtils::SameText(FLanguageFileName, "English.lng");
}

std::string TlxMultiLang::Lookup(std::string_view section, std::string_view key, std::string_view english) const
{
    if (IsEnglishMode())
        return std::string(english);
    return TStrUtils::ReplaceAll(FFile->ReadString(section, key, english), TlxLineMarker::Marker,
                                 TlxLineMarker::LineBreak);
}

std::string TlxMultiLang::GetString(std::string_view key, std::string_view english) const
{
    return Lookup("Strings", key, english);
}

std::string TlxMultiLang::GetLibraryString(std::string_view key, std::string_view english) const
{
    return Lookup("lxStrings", key, english);
}

std::string TlxMultiLang::ReadGeneral(std::string_view name, std::string_view defaultValue) const
{
    // Unlike Lookup this ignores English mode, so a loaded English.lng still supplies its own
    // language name.
    return FFile ? FFile->ReadString("General", name, defaultValue) : std::string(defaultValue);
}

int TlxMultiLang::LargerFontSize() const
{
    return FFile ? FFile->LargerFontSize() : 10;
}

int TlxMultiLang::LargestFontSize() const
{
    return FFile ? FFile->LargestFontSize() : 12;
}

void TlxMultiLang::AddListener(ILanguageListener* listener)
{
    // A listener added twice is told once and needs one removal. The list does not own its
    // pointers, so a listener must be removed before it is destroyed.
    if (std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
        FListeners.push_back(listener);
}

void TlxMultiLang::RemoveListener(ILanguageListener* listener)
{
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

namespace TlxLineMarker {

std::vector<std::string> SplitLines(std::string_view value)
{
    return TStrUtils::Split(value, Marker);
}

}  // namespace TlxLineMarker
