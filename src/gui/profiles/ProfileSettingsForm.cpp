#include "gui/profiles/ProfileSettingsForm.h"

#include "gui/common/NotAvailable.h"

bool TProfileSettingsForm::Execute(TProfileList&, TProfile*&, QWidget* owner, bool& libraryChanged)
{
    libraryChanged = false;
    TNotAvailable::Show(owner);
    return false;
}
