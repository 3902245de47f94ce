#pragma once

#include <QString>

class QWidget;

// Accessible names for assistive technology and GUI test tools. Every
// named control of a window gets its caption as its accessible name (a
// button's, check box's, label's or group box's text, access keys removed);
// a box, list or edit without caption takes the caption of the label that
// names it (the label's buddy). Controls with neither keep the name the
// window gave them. Windows get this when they are created, after their
// translation.
namespace TAccessibleNames {

void Apply(QWidget* form);

// "&Add..." -> "Add...", "R&&D" -> "R&D".
QString StripAccessKeys(const QString& caption);

}  // namespace TAccessibleNames
