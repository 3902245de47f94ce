#pragma once

#include <string>

class QFont;
class QObject;
class QWidget;

// Applies the loaded language file to Qt windows. Every window and control
// carries its component name as its Qt object name; a window's entries lie
// in the section named after its class: the C++ class name when the class
// is the program's own ("TMainForm"), else "T" followed by the window's
// object name. Controls inside Qt's own containers (group boxes, plain
// panels, tab pages, tool bars, menus) belong to the window's section; a
// container of a program class of its own ("TPreviewPanel") is a nested
// root with its own section.
//
// | object                       | entry              | effect                                  |
// |------------------------------|--------------------|-----------------------------------------|
// | QAction                      | name, name.Hint    | text; tool tip when it has one          |
// | QMenu (a submenu)            | name               | title                                   |
// | QTreeView / QListView        | name, name.Items   | header captions; item texts, row by row |
// | QComboBox                    | name               | item texts; selection kept, no signals  |
// | other widget without command | name, name.Hint    | caption when not empty and the class is |
// |                              |                    | no Edit/Memo/Combo; tool tip when set   |
//
// Multi-line entries join their lines with "{CrLf}". Nothing happens while
// no language file is loaded; a missing or empty entry changes nothing.
namespace TlxFormTranslator {

// Hooks the translator into the translation manager, so that a language
// change translates every open window, and takes the application's font as
// the system font. Call once after the application object exists.
void Install();

// Translates a window and its controls; with `notify`, a window that is a
// language listener is told afterwards.
void TranslateForm(QWidget* form, bool notify);
void TranslateComponents(QObject* root, bool notify, const std::string& section = {});

// The language's window font: the application's font, with the file's own
// name and size when the file does not keep the system font. Unchanged while
// no language file is loaded.
void ApplyFont(QFont& font);

std::string SectionOf(const QObject* root);

}  // namespace TlxFormTranslator
