#pragma once

#include "i18n/LanguageListener.h"

#include <mutex>
#include <string>

// The settings of the current language, "Local.ini" in the language's own
// folder: product name overrides and the program's web and mail addresses.
// Every read goes to the file; a language change moves to the new folder.
// The news thread reads the addresses while the UI thread may move.
class TLocal : public ILanguageListener {
public:
    static TLocal& Instance();
    static void ResetInstance();
    ~TLocal() override;
    TLocal(const TLocal&) = delete;
    TLocal& operator=(const TLocal&) = delete;

    std::string ProductName() const;
    std::string CompanyName() const;
    std::string ProductWebsiteURL() const;
    std::string SupportEmail() const;
    std::string LatestVerInfoFileURL() const;
    // "Links.ini" first, then "Local.ini".
    std::string NewsInfoURL() const;
    // The main help page of the current language (see HelpFile in Local.cpp).
    std::string HelpFile() const;

    // The current language's folder (ends with a separator) and its
    // "Local.ini".
    std::string LanguageFolder() const;
    std::string FileName() const;

    // The folder of the chosen language, or of English when it has none.
    static std::string CurrentLanguageFolder();

    void LanguageChanged() override;

private:
    TLocal();
    std::string Read(const char* section, const char* key) const;

    mutable std::mutex FLock;
    std::string FFolder;
};
