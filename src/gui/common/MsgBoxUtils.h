#pragma once

#include <QString>

class QWidget;

// Message boxes captioned with the application's name, shown through the
// program's dialogs (TOvxDialogFactory), so that tests can answer them.
namespace TMsgBoxUtils {

enum TMsgBoxFlags : unsigned {
    mbfTaskModal = 0x1,  // no owner window; blocks the whole application
    mbfTopmost = 0x2,    // stays above other windows
};

void Inform(const QString& text, QWidget* owner = nullptr, unsigned flags = 0);

// An error box: what the program shows for an error it does not handle
// otherwise (a missing media library, a profile file it cannot write).
void ShowError(const QString& text, QWidget* owner = nullptr, unsigned flags = 0);

// Yes/No; `defaultButton` 1 is Yes, 2 is No, 3 sets no default. Answers true
// for Yes.
bool Confirm(const QString& text, int defaultButton = 1, QWidget* owner = nullptr, unsigned flags = 0);

}  // namespace TMsgBoxUtils
