#include "gui/online/OnlineCommands.h"

#include "gui/common/NotAvailable.h"

namespace TOvxOnlineCommands {

void CheckForUpdates(QWidget* owner)
{
    TNotAvailable::Show(owner);
}

void StartNewsAndUpdateCheck() {}

void StopNewsAndUpdateCheck() {}

}  // namespace TOvxOnlineCommands
