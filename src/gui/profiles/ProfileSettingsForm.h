#pragma once

#include "gui/common/lxBaseForm.h"

class TProfile;
class TProfileList;

// The profile settings dialog.
class TProfileSettingsForm : public TlxBaseForm {
    Q_OBJECT
public:
    // Shows `profile` of `profiles` for editing. True when closed with OK or
    // when the library changed meanwhile; then `profile` is the dialog's
    // current profile. `libraryChanged` tells whether Save As, Rename or
    // Delete changed the library.
    static bool Execute(TProfileList& profiles, TProfile*& profile, QWidget* owner, bool& libraryChanged);
};
