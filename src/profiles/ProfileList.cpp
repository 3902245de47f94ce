/*
 * Fills, searches and edits the collection of profiles and keeps the user's own in step with their
 * XML files. The list holds owning pointers, so the raw pointers it hands out stay valid while it
 * grows and end with Remove or Clear. Disk comes first: a new user profile is added only after its
 * file is written, a changed one is restored if writing fails, and a deleted one leaves the list
 * only after its file is gone. User profiles are matched to their files by path, and to their
 * system profile by name.
 */
#include "profiles/ProfileList.h"

#include "appdirs/AppFolders.h"
#include "util/Assert.h"
#include "util/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Blanks and control characters, as the name dialog trims them.
std::string TrimControls(const std::string& text)
{
    // The casts below keep bytes of 0x80 and above, as in UTF-8 letters, from comparing as
    // negative and being trimmed. A text of blanks alone ends with first equal to last and gives
    // an empty string.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

// Changes a user profile and writes it to its own file. When the write
// fails, the profile gets back what it held, so that memory and file still
// agree, and the error goes on to the caller.
void ChangeAndWrite(TProfile& profile, const std::function<void()>& change)
{
    CONVOY_ASSERT(!profile.IsSystemProfile());
    // A plain copy keeps the fields exactly as they were set, which Clone would not, and includes
    // FilePath.
    const TProfile before = profile;
    try {
        change();
        profile.SaveToFile(profile.FilePath());
    } catch (...) {
        profile = before;
        throw;
    }
}

}  // namespace

const TPublishedPropList& TProfileList::PublishedProps() const
{
    static const TPublishedPropList none;
    return none;
}

TProfile* TProfileList::AddNew()
{
    return Add(std::make_unique<TProfile>());
}

TProfile* TProfileList::Add(std::unique_ptr<TProfile> profile)
{
    CONVOY_ASSERT(profile != nullptr);
    FItems.push_back(std::move(profile));
    return FItems.back().get();
}

void TProfileList::Clear()
{
    FItems.clear();
}

TProfile* TProfileList::Items(int index) const
{
    CONVOY_ASSERT(index >= 0 && index < Count());
    return FItems[static_cast<size_t>(index)].get();
}

void TProfileList::Remove(const TProfile* profile)
{
    // Matches by address, so a copy with the same contents is not found and nothing is freed.
    const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == profile; });
    if (it != FItems.end())
        FItems.erase(it);
}

void TProfileList::LoadFromFolder(const std::string& folder, bool clearFirst)
{
    if (clearFirst)
        Clear();
    using namespace TFileUtils;
    for (const std::string& path : FindFiles(folder, "*.xml", faReadOnly | faHidden | faSysFile | faArchive)) {
        TProfile* profile = AddNew();
        try {
            profile->LoadFromFile(path);
        } catch (...) {
            // An unreadable file is not a profile; it is dropped silently.
            profile->SetName("");
        }
        // Failed loads arrive here with the name just cleared, so this one test drops them
        // together with files that loaded but give no name.
        if (profile->Name().empty())
            Remove(profile);
    }
}

void TProfileList::LoadProfiles()
{
    // Only the first call may clear; clearing in the second would throw the system profiles away.
    LoadFromFolder(TAppInfo::SystemProfilesFolder(), true);
    LoadFromFolder(TAppInfo::UserProfilesFolder(), false);
}

bool TProfileList::NameExists(const std::string& name) const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [&](const auto& p) { return TStrUtils::SameText(p->Name(), name); });
}

TProfile* TProfileList::FindSystemProfile(const TProfile& profile) const
{
    if (profile.IsSystemProfile())
        return nullptr;
    for (const auto& p : FItems)
        if (p->IsSystemProfile() && TStrUtils::SameText(p->Name(), profile.SysProfileName()))
            return p.get();
    return nullptr;
}

TProfile* TProfileList::FindUserProfileFile(const std::string& filePath) const
{
    // A user profile that was never saved also has an empty path, and without this test it would
    // match.
    if (filePath.empty())
        return nullptr;
    for (const auto& p : FItems)
        if (!p->IsSystemProfile() && p->FilePath() == filePath)
            return p.get();
    return nullptr;
}

bool TProfileList::HoldsUserProfile(const TProfile& profile) const
{
    return !profile.IsSystemProfile() && FindUserProfileFile(profile.FilePath()) != nullptr;
}

TProfileNameCheck TProfileList::CheckProfileName(const std::string& text, std::string& name) const
{
    name = TrimControls(text);
    if (name.empty())
        return TProfileNameCheck::pncEmpty;
    if (NameExists(name))
        return TProfileNameCheck::pncExists;
    return TProfileNameCheck::pncOK;
}

TCatalogueText TProfileList::ProfileNameMessage(TProfileNameCheck check)
{
    CONVOY_ASSERT(check != TProfileNameCheck::pncOK);
    return check == TProfileNameCheck::pncEmpty ? TProfileMessages::ProfileNameCannotBeEmpty
                                                : TProfileMessages::ProfileAlreadyExists;
}

TProfile* TProfileList::SaveAsUserProfile(const TProfile& source, const std::string& name,
                                          const TApplyValues& applyValues)
{
    return SaveAsUserProfile(source, name, applyValues, TAppInfo::UserProfilesFolder());
}

TProfile* TProfileList::SaveAsUserProfile(const TProfile& source, const std::string& name,
                                          const TApplyValues& applyValues, const std::string& userFolder)
{
    std::unique_ptr<TProfile> profile = source.CloneAsUserProfile();
    // An empty function is skipped, since calling one throws. The name is set afterwards so that
    // it wins over one the function may set.
    if (applyValues)
        applyValues(*profile);
    profile->SetName(name);

    // A profile that never came from a file (none in the library does) still
    // needs a file name of its own.
    std::string fileName = TFileUtils::ExtractFileName(source.FilePath());
    if (fileName.empty())
        fileName = "Profile.xml";
    TFileUtils::ForceDirectories(userFolder);
    // Until here the clone carries the source's FilePath; SaveToFile replaces it with the unique
    // one.
    profile->SaveToFile(
        TFileUtils::MakeUniqueFileName(TFileUtils::IncludeTrailingPathDelimiter(userFolder) + fileName));
    return Add(std::move(profile));
}

void TProfileList::SaveUserProfile(TProfile& profile, const TApplyValues& applyValues)
{
    ChangeAndWrite(profile, [&] {
        if (applyValues)
            applyValues(profile);
    });
}

void TProfileList::RenameUserProfile(TProfile& profile, const std::string& name, const TApplyValues& applyValues)
{
    ChangeAndWrite(profile, [&] {
        if (applyValues)
            applyValues(profile);
        profile.SetName(name);
    });
}

TProfile* TProfileList::DeleteUserProfile(TProfile* profile)
{
    CONVOY_ASSERT(profile != nullptr && !profile->IsSystemProfile());
    // The system profile and the path are taken before anything is removed: Remove may free this
    // profile, and a reference to its FilePath would then dangle.
    TProfile* systemProfile = FindSystemProfile(*profile);
    const std::string file = profile->FilePath();
    if (!file.empty() && std::remove(file.c_str()) != 0 && errno != ENOENT) {
        // Copied at once, because later library calls can overwrite strerror's buffer.
        const std::string reason = std::strerror(errno);
        throw EFileError(FormatText("Cannot delete file \"%s\": %s", file.c_str(), reason.c_str()), file, reason);
    }
    // For the library's own object, own equals profile and the last Remove frees it. For a queued
    // copy, own is a different object that is freed here; the last Remove then finds nothing, and
    // the copy stays with its owner.
    TProfile* own = FindUserProfileFile(file);
    if (own && own != profile)
        Remove(own);
    Remove(profile);
    return systemProfile;
}
