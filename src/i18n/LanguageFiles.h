#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One language file found in the language folder.
struct TlxLanguageFileInfo {
    std::string FileName;  // full path
    std::string LanguageName;
    int LangID = 9;
    std::vector<int> SubLangIDs;
};

// The language files of a folder and the user's choice among them. The
// choice lives in "Language.ini" (section "General", key "Language") as the
// file's name without folder and extension.
namespace TlxLanguageFiles {

// Every "*.lng" file of the folder, in directory order, each read in full.
std::vector<TlxLanguageFileInfo> ListLanguageFiles(const std::string& languagesFolder);

// Index of the file that suits a user language best, -1 when none does:
// the first file of the primary language that serves the sublanguage, else
// the last file of the primary language, else the first English file.
int BestLanguageFile(const std::vector<TlxLanguageFileInfo>& files, uint16_t userLangId);

// The chosen language file's name with extension. A choice whose file is
// gone, or no choice, is made afresh for the user's language and stored;
// "English.lng" when no file suits.
std::string ReadLanguageChoice(const std::string& languagesFolder, const std::string& choiceFile,
                               uint16_t userLangId);

// Stores a file path or name as the choice, only when it differs (case
// ignored) from the stored one; creates the choice file's folder.
void WriteLanguageChoice(const std::string& choiceFile, const std::string& languageFile);

}  // namespace TlxLanguageFiles
