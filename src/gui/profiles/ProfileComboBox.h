#pragma once

#include <string>

class QComboBox;
class TProfile;
class TProfileList;

// The profile drop-downs of the program (the main window's and the settings
// dialog's) show the library's profiles by display name, sorted, each item
// carrying the library's own object.
namespace TOvxUtils {

// Refills `combo` with the profiles of `profiles` and selects the item whose
// text equals `selectText` without regard to case (the first item when none
// does or the text is empty). The box's signals stay quiet meanwhile, as for
// any change the program makes; only the user's picks are reported.
void FillProfileCombo(QComboBox* combo, const TProfileList& profiles, const std::string& selectText);

// The library profile of the selected item; nullptr when nothing is selected.
TProfile* ComboProfile(const QComboBox* combo);

}  // namespace TOvxUtils
