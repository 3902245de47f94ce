#pragma once

#include "i18n/MessageCatalogue.h"

#include <string>

// The program's own messages, section "Strings" of the language file; each
// operation gives the current language's text or the built-in English one.
// "%0:s"-style placeholders are filled by the caller.
class TOvxRSStore {
public:
    static const TOvxRSStore& Instance();
    static const TMessageTable& Messages();

    std::string ConvertResult_Wait() const;
    std::string ConvertResult_Finish() const;
    std::string ConvertResult_Error() const;
    std::string QueryCancelConvert() const;
    std::string CopyrightFmt() const;
    std::string SelectOutputFolderCaption() const;
    std::string ProfileNameCannotBeEmpty() const;
    std::string ProfileAlreadyExists() const;
    std::string SaveProfileAsCaption() const;
    std::string RenameProfileCaption() const;
    std::string QueryDeleteFmt() const;
    // The settings file cannot be read / a setting could not be written;
    // the file's name and the system's reason filled in.
    std::string SettingsUnreadable(const std::string& fileName, const std::string& reason) const;
    std::string SettingsNotSaved(const std::string& fileName, const std::string& reason) const;

    // Any message of the table by key.
    std::string Get(std::string_view key) const;

private:
    TOvxRSStore() = default;
};
