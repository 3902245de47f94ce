#pragma once

class QWidget;

// Windows that are still being built answer their command with this box.
namespace TNotAvailable {

void Show(QWidget* owner);

}  // namespace TNotAvailable
