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
    const int primary = TlxLocaleLanguage::PrimaryLangID(userLangId);
    const int sub = TlxLocaleLanguage::SubLangID(userLangId);
    int lastOfLanguage = -1;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].LangID != primary)
            continue;
        const auto& subs = files[i].SubLangIDs;
        if (std::find(subs.begin(), subs.end(), sub) != subs.end())
            return static_cast<int>(i);
        lastOfLanguage = static_cast<int>(i);
    }
    if (lastOfLanguage >= 0)
        return lastOfLanguage;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].LangID == TlxLocaleLanguage::LangEnglish)
            return static_cast<int>(i);
    }
    return -1;
}

std::string ReadLanguageChoice(const std::string& languagesFolder, const std::string& choiceFile,
                               uint16_t userLangId)
{
    const TIniFile ini(choiceFile);
    std::string choice = ini.ReadString(General, LanguageKey, "");
    if (!choice.empty() && !TFileUtils::FileExists(languagesFolder + choice + ".lng"))
        choice.clear();
    if (choice.empty()) {
        const auto files = ListLanguageFiles(languagesFolder);
        if (const int best = BestLanguageFile(files, userLangId); best >= 0)
            WriteLanguageChoice(choiceFile, files[static_cast<size_t>(best)].FileName);
        choice = ini.ReadString(General, LanguageKey, "English.lng");
        // No file suited and the stored name still names a deleted file: the
        // built-in English is what the user gets, so say so.
        if (!TFileUtils::FileExists(languagesFolder + choice + ".lng"))
            choice = "English.lng";
    }
    if (TFileUtils::ExtractFileExt(choice).empty())
        choice += ".lng";
    return choice;
}

void WriteLanguageChoice(const std::string& choiceFile, const std::string& languageFile)
{
    const std::string name = TFileUtils::BaseName(TFileUtils::ExtractFileName(languageFile));
    TIniFile ini(choiceFile);
    if (TStrUtils::SameText(ini.ReadString(General, LanguageKey, ""), name))
        return;
    TFileUtils::ForceDirectories(TFileUtils::ExtractFilePath(choiceFile));
    ini.WriteString(General, LanguageKey, name);
}

}  // namespace TlxLanguageFiles
