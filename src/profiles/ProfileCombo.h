#pragma once

#include <string>
#include <vector>

class TProfile;
class TProfileList;

// What a profile drop-down shows: one item per profile of the library, by
// display name, sorted by the locale's collation without regard to case
// (profiles of equal text keep library order), and which item is selected.
// The combo boxes of the main window and of the settings dialog fill
// themselves from this.
namespace TProfileCombo {

struct TItem {
    std::string Text;   // the profile's DisplayName
    TProfile* Profile;  // the library's object, not a copy
};

struct TContent {
    std::vector<TItem> Items;
    int ItemIndex = -1;  // -1 only when there are no items
};

// Selects the item whose text equals `selectText` without regard to case;
// the first item when there is none or `selectText` is empty.
TContent Build(const TProfileList& profiles, const std::string& selectText);

}  // namespace TProfileCombo
