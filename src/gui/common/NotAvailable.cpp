/*
 * Shows a fixed information box over the given or default window.
 */
#include "gui/common/NotAvailable.h"

#include "gui/common/MsgBoxUtils.h"

namespace TNotAvailable {

void Show(QWidget* owner)
{
    TMsgBoxUtils::Inform(QStringLiteral("This command is not available yet."), owner);
}

}  // namespace TNotAvailable
