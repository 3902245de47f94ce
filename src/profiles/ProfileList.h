#pragma once

#include "profiles/Profile.h"
#include "profiles/ProfileMessages.h"
#include "serializer/SerializableList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The outcome of checking a name given for "Save As..." or "Rename...".
enum class TProfileNameCheck { pncOK, pncEmpty, pncExists };

// The library of every profile the program offers, in insertion order: the
// system folder's files, then the user folder's, then those added later. It
// owns its profiles; removing one frees it. Used on the user-interface thread
// only.
class TProfileList : public TPublishedObject, public ISerializableList {
public:
    // Sets the values the user chose in the settings dialog on a profile.
    using TApplyValues = std::function<void(TProfile&)>;

    TProfileList() = default;
    TProfileList(const TProfileList&) = delete;
    TProfileList& operator=(const TProfileList&) = delete;

    std::string ClassName() const override { return "TProfileList"; }
    const TPublishedPropList& PublishedProps() const override;

    TProfile* AddNew() override;
    TProfile* Add(std::unique_ptr<TProfile> profile);
    void Clear() override;
    int Count() const override { return static_cast<int>(FItems.size()); }
    TProfile* Items(int index) const override;
    // Takes the profile out and frees it; a profile not in the list is left
    // alone.
    void Remove(const TProfile* profile);

    // Adds every readable, named profile of the folder's "*.xml" files (case
    // ignored) in directory order; anything else is dropped without a word.
    void LoadFromFolder(const std::string& folder, bool clearFirst);
    // The start-up filling: system profiles, then user profiles.
    void LoadProfiles();

    // Case-insensitive, by the locale's rules, without trimming.
    bool NameExists(const std::string& name) const;
    // The system profile a user profile derives from; nullptr for a system
    // profile or when none of that name is left.
    TProfile* FindSystemProfile(const TProfile& profile) const;
    // The library's user profile kept in `filePath`; nullptr for an empty
    // path or when there is none.
    TProfile* FindUserProfileFile(const std::string& filePath) const;
    // Whether `profile` (the library's object or a queued file's copy of
    // one) is a user profile whose file the library still holds: only then
    // may it be saved, renamed or deleted. A copy of a deleted user profile
    // is not.
    bool HoldsUserProfile(const TProfile& profile) const;

    // The user-profile rules of the settings dialog --------------------------

    // Checks a name typed for "Save As..." or "Rename..."; `name` receives it
    // trimmed of blanks and control characters. A profile's own name counts
    // as taken.
    TProfileNameCheck CheckProfileName(const std::string& text, std::string& name) const;
    static TCatalogueText ProfileNameMessage(TProfileNameCheck check);  // pncEmpty or pncExists

    // "Save As...": a user profile derived from `source`, with the dialog's
    // values and `name`, written into the user folder under the file name of
    // `source` made unique ("X.xml", "X[1].xml", ...), then added. A failed
    // write raises and adds nothing.
    TProfile* SaveAsUserProfile(const TProfile& source, const std::string& name, const TApplyValues& applyValues);
    TProfile* SaveAsUserProfile(const TProfile& source, const std::string& name, const TApplyValues& applyValues,
                                const std::string& userFolder);
    // "Save": the dialog's values into the user profile's own file.
    // "Rename...": the dialog's values and the new name into the profile's own
    // file; the file name stays. Both raise when the file cannot be written,
    // and the profile then keeps what it held before.
    static void SaveUserProfile(TProfile& profile, const TApplyValues& applyValues);
    static void RenameUserProfile(TProfile& profile, const std::string& name, const TApplyValues& applyValues);
    // "Delete": deletes the file and removes the profile, which frees it if
    // it is this library's; given a queued file's copy, the library's own
    // object of that file goes too, so that nothing offers the profile any
    // more. A file that is gone already counts as deleted; any other failure
    // raises EFileError and changes nothing. Answers the system profile to
    // show instead, nullptr when there is none.
    TProfile* DeleteUserProfile(TProfile* profile);

private:
    std::vector<std::unique_ptr<TProfile>> FItems;
};
