#pragma once

#include "profiles/Profile.h"

#include <functional>
#include <string>
#include <vector>

// The group box of the profile dialog that a row sits in.
enum class TSettingGroup { Video, Audio };

// One setting of a profile as a row of the profile dialog. A choice row is a
// label and a pick-only box that offers the profile's candidates; a switch
// row is a check box in the boxes' column. The control names are the keys of
// the language files.
struct TProfileSettingRow {
    TSettingGroup Group = TSettingGroup::Video;
    const char* LabelName = nullptr;  // none for a switch
    const char* Caption = "";
    const char* BoxName = "";

    // A choice: its value, how a picked value is written back, and what is
    // offered.
    std::function<std::string(const TProfile&)> Value;
    std::function<void(TProfile&, const std::string&)> SetValue;
    std::function<TStringList(const TProfile&)> Candidates;

    // A switch: whether it is ticked, and how that is written back.
    std::function<bool(const TProfile&)> IsOn;
    std::function<void(TProfile&, bool)> SetOn;

    // Whether the row shows for a profile; empty: always. The dialog leaves
    // the setting of a hidden row as the profile has it.
    std::function<bool(const TProfile&)> ShowsFor;
    // Whether the row can be changed for a profile; empty: always. A switch
    // that cannot be changed shows and writes off.
    std::function<bool(const TProfile&)> EnabledFor;

    bool IsSwitch() const { return LabelName == nullptr; }
};

// Every row of the dialog, group by group, top to bottom. A new setting of
// the profile is one entry here (and its captions in the language files).
const std::vector<TProfileSettingRow>& ProfileSettingRows();
