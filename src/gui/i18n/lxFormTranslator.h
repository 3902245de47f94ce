#pragma once

#include <string>

class QFont;
class QObject;
class QWidget;

// Applies the loaded language file to Qt windows. Every window and control
// carries its component name as its Qt object name ("MainForm", "btnOK").
// A window's entries lie in the section "T" + its object name ("TMainForm";
// the class name when the window has no object name), and the window's
// caption in the entry named like the object name. Controls inside group
// boxes, panels, tab pages, tool bars and menus belong to the window's
// section, as they are parts of the window; only a container that names a
// section of its own (SetOwnSection, for a reusable composite widget) is a
// nested root whose controls are looked up there.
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
// no language file is loaded. A missing or empty entry leaves the built-in
// text: each text the translator changes keeps its built-in one beside it,
// so that a later language, and English mode, start from the built-in texts
// (a text the program sets itself afterwards becomes the built-in one).
//
// Use: a window calls TranslateForm(this, false) at the end of its
// constructor, once its controls exist. Menus and actions are found only
// when they are Qt children of the window (directly or through a menu bar,
// tool bar or menu); buttons tied to a command go through TlxActionLink.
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

// Makes a container a nested root with its own section.
void SetOwnSection(QWidget* container, const std::string& section);

}  // namespace TlxFormTranslator
