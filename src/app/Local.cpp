/*
 * Reads the language-dependent settings from the ini file in the current language's folder. The
 * object listens to the language manager and keeps only the folder; the getters build the file
 * name from it and open the file on each call. The folder is guarded by a mutex, since one thread
 * may read while another changes the language.
 */
#include "app/Local.h"

#include "app/Affiliate.h"
#include "i18n/lxMultiLang.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/lxUtils.h"

namespace {

TLocal* sharedInstance = nullptr;

// Frees the shared instance when the program's static objects are destroyed, which also takes it
// off the manager's listener list.
struct TInstanceCleanup {
    ~TInstanceCleanup() { TLocal::ResetInstance(); }
} instanceCleanup;

}  // namespace

TLocal& TLocal::Instance()
{
    if (!sharedInstance)
        sharedInstance = new TLocal();
    return *sharedInstance;
}

void TLocal::ResetInstance()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

TLocal::TLocal()
    : FFolder(CurrentLanguageFolder())
{
    TlxMultiLang::Instance().AddListener(this);
}

TLocal::~TLocal()
{
    // Existing() is asked instead of Instance(), and its answer checked for null, so that a
    // manager that is already gone is simply skipped.
    if (TlxMultiLang* manager = TlxMultiLang::Existing())
        manager->RemoveListener(this);
}

std::string TLocal::CurrentLanguageFolder()
{
    const TlxMultiLang& manager = TlxMultiLang::Instance();
    const std::string name = TIniFile(manager.LanguageChoiceFile()).ReadString("General", "Language", "English");
    const std::string folder = manager.LanguagesFolder() + name + TFileUtils::PathDelim;
    // With an empty name the path would be the languages folder itself, which could pass the
    // existence check, so the name is tested too.
    if (!name.empty() && TFileUtils::DirectoryExists(folder))
        return folder;
    return manager.LanguagesFolder() + "English" + TFileUtils::PathDelim;
}

void TLocal::LanguageChanged()
{
    // The folder is worked out before the lock is taken, so readers never wait for the file access
    // in it, only for the assignment.
    const std::string folder = CurrentLanguageFolder();
    std::lock_guard lock(FLock);
    FFolder = folder;
}

std::string TLocal::LanguageFolder() const
{
    // Returns a copy made under the lock; a reference could change under the caller when the
    // language does.
    std::lock_guard lock(FLock);
    return FFolder;
}

std::string TLocal::FileName() const
{
    return LanguageFolder() + "Local.ini";
}

std::string TLocal::Read(const char* section, const char* key) const
{
    return TIniFile(FileName()).ReadString(section, key, "");
}

std::string TLocal::ProductName() const { return Read("General", "ProductName"); }
std::string TLocal::CompanyName() const { return Read("General", "CompanyName"); }
std::string TLocal::ProductWebsiteURL() const { return Read("URL", "ProductWebsiteURL"); }
std::string TLocal::SupportEmail() const { return Read("URL", "SupportEmail"); }
std::string TLocal::LatestVerInfoFileURL() const { return Read("URL", "LatestVerInfoFileURL"); }

std::string TLocal::NewsInfoURL() const
{
    const std::string affiliate = TAffiliate::NewsInfoURL();
    return affiliate.empty() ? Read("URL", "NewsInfoURL") : affiliate;
}

// English: <folder>/convoy.html. Another language: <folder>/convoy-<Language>.html,
// or the English page when the translation has no help of its own.
std::string TLocal::HelpFile() const
{
    const std::string program = TFileUtils::ExtractFileName(TlxUtils::ProgramFileName());
    const std::string folder = LanguageFolder();
    if (TlxMultiLang::Instance().IsEnglishMode())
        return folder + TFileUtils::ChangeFileExt(program, ".html");
    // The separator goes first so that the last folder's name is left to extract: for a folder
    // ending in "German/" the page looked for is "convoy-German.html".
    const std::string folderName = TFileUtils::ExtractFileName(TFileUtils::ExcludeTrailingPathDelimiter(folder));
    const std::string own = folder + TFileUtils::BaseName(program) + "-" + folderName + ".html";
    if (TFileUtils::FileExists(own))
        return own;
    return TlxMultiLang::Instance().LanguagesFolder() + "English" + TFileUtils::PathDelim
           + TFileUtils::ChangeFileExt(program, ".html");
}
