/*
 * Finds the language files of a folder, ranks them against the user's language and keeps the
 * choice in an ini file. ReadLanguageChoice ties the steps together: a stored name that still
 * matches a file wins, otherwise ListLanguageFiles and BestLanguageFile pick one and
 * WriteLanguageChoice stores it. The stored name carries no extension, and FindLanguageFile adds
 * ".lng" again.
 */
#include "i18n/LanguageFiles.h"

#include "i18n/LocaleLanguage.h"
#include "i18n/lxLanguageIniFile.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include <algorithm>

namespace TlxLanguageFiles {
namespace {

constexpr std::string_view General = "General";
constexpr std::string_view LanguageKey = "Language";

// The language file of a stored choice, found without regard to case as the
// choice was made among the folder's files; empty when there is none.
std::string FindLanguageFile(const std::string& languagesFolder, const std::string& name)
{
    if (name.empty())
        return {};
    // Returns the name as the folder spells it: a stored "german" gives "German.lng", which also
    // opens where file names are case-sensitive.
    for (const auto& path : TFileUtils::FindFiles(languagesFolder, "*.lng")) {
        if (TStrUtils::SameText(TFileUtils::ExtractFileName(path), name + ".lng"))
            return TFileUtils::ExtractFileName(path);
    }
    return {};
}

}  // namespace

std::vector<TlxLanguageFileInfo> ListLanguageFiles(const std::string& languagesFolder)
{
    using namespace TFileUtils;
    std::vector<TlxLanguageFileInfo> files;
    for (const auto& path : FindFiles(languagesFolder, "*.lng", faReadOnly | faHidden | faSysFile | faArchive)) {
        const TlxLanguageIniFile file(path);
        files.push_back({path, file.LanguageName(), file.LangID(), file.SubLangIDs()});
    }
    return files;
}

int BestLanguageFile(const std::vector<TlxLanguageFileInfo>& files, uint16_t userLangId)
{
    // For 0x0C07 the primary language is 7 (the low 10 bits) and the sublanguage 3 (0x0C07 >> 10).
    const int primary = TlxLocaleLanguage::PrimaryLangID(userLangId);
    const int sub = TlxLocaleLanguage::SubLangID(userLangId);
    int lastOfLanguage = -1;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].LangID != primary)
            continue;
        const auto& subs = files[i].SubLangIDs;
        if (std::find(subs.begin(), subs.end(), sub) != subs.end())
            return static_cast<int>(i);
        // Overwritten by each further file of the language, so the last one remains when none
        // lists the sublanguage.
        lastOfLanguage = static_cast<int>(i);
    }
    if (lastOfLanguage >= 0)
        return lastOfLanguage;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].LangID == TlxLocaleLanguage::LangEnglish)
            return static_cast<int>(i);
    }
    // Reached for an empty list too; the caller must test for -1 before it indexes.
    return -1;
}

std::string ReadLanguageChoice(const std::string& languagesFolder, const std::string& choiceFile,
                               uint16_t userLangId)
{
    const TIniFile ini(choiceFile);
    std::string choice = FindLanguageFile(languagesFolder, ini.ReadString(General, LanguageKey, ""));
    if (choice.empty()) {
        const auto files = ListLanguageFiles(languagesFolder);
        if (const int best = BestLanguageFile(files, userLangId); best >= 0)
            WriteLanguageChoice(choiceFile, files[static_cast<size_t>(best)].FileName);
        // With no file to replace a stale choice, the built-in English is
        // what the user gets, so say so.
        choice = FindLanguageFile(languagesFolder, ini.ReadString(General, LanguageKey, ""));
        if (choice.empty())
            choice = "English.lng";
    }
    return choice;
}

void WriteLanguageChoice(const std::string& choiceFile, const std::string& languageFile)
{
    // A full path such as "/lang/German.lng" is cut to "German"; with the extension kept,
    // FindLanguageFile would search for "German.lng.lng".
    const std::string name = TFileUtils::BaseName(TFileUtils::ExtractFileName(languageFile));
    TIniFile ini(choiceFile);
    if (TStrUtils::SameText(ini.ReadString(General, LanguageKey, ""), name))
        return;
    // The folder must exist before the ini file can be written into it.
    TFileUtils::ForceDirectories(TFileUtils::ExtractFilePath(choiceFile));
    ini.WriteString(General, LanguageKey, name);
}

}  // namespace TlxLanguageFiles
