#pragma once

#include <QString>

class QWidget;

// Accessible names for assistive technology and GUI test tools. Every
// named control of a window gets its caption as its accessible name (a
// button's, check box's or group box's text, access keys removed); a label
// keeps no fixed name, so that a screen reader reads the text it shows now,
// also one set at run time. A box, list or edit without
// caption takes the caption of the label that names it (the label's buddy).
// Controls with neither keep the name the window gave them. Windows get this
// when they are created, after their translation, and again after a change
// of language.
namespace TAccessibleNames {

void Apply(QWidget* form);

// "&Add..." -> "Add...", "R&&D" -> "R&D".
QString StripAccessKeys(const QString& caption);

}  // namespace TAccessibleNames
