#pragma once

#include <string>

class QComboBox;
class TProfile;
class TProfileList;

// Profile drop-downs: one item per library profile by display name, sorted,
// each item carrying the library's profile object.
namespace TOvxUtils {

// Refills `combo` from `profiles` and selects the item whose text equals
// `selectText` without regard to case (the first item when none does). The
// box's signals are the caller's to suspend.
void FillProfileCombo(QComboBox& combo, const TProfileList& profiles, const std::string& selectText);

// The library profile of the selected item; nullptr when none is selected.
TProfile* ComboProfile(const QComboBox& combo);

// Selects the item whose text is `text`, compared without regard to case;
// none when there is no such item.
void SelectProfileItem(QComboBox& combo, const std::string& text);

}  // namespace TOvxUtils
