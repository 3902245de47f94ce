#pragma once

#include "util/ShellUtils.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QString;
class QWidget;

// Records what the program would open with the desktop's handlers, for the
// life of the object.
class TScopedShellRecorder {
public:
    TScopedShellRecorder();
    ~TScopedShellRecorder();
    TScopedShellRecorder(const TScopedShellRecorder&) = delete;
    TScopedShellRecorder& operator=(const TScopedShellRecorder&) = delete;

    const std::vector<std::string>& Opened() const;

private:
    class TRecorder;
    std::shared_ptr<TRecorder> FRecorder;
};

// The named captions of a window (its title, commands, menus, labels,
// buttons, check boxes, group boxes, fixed lists and list columns) that
// have no entry in the window's section of `languageFile`; `ignore` names
// controls whose text the program sets itself.
std::vector<std::string> UntranslatedCaptions(QWidget* form, const std::string& languageFile,
                                              const std::set<std::string>& ignore = {});

// The named controls of a window without an accessible name (panels,
// separators, menu and tool bars aside).
std::vector<std::string> ControlsWithoutAccessibleName(QWidget* form);

// What assistive technology reads as the control's name.
QString AccessibleName(const QWidget* widget);

// The named captioned controls of a window (labels, buttons, check boxes,
// group boxes) whose accessible name differs from the caption they show, as
// "name: \"read\" shows \"shown\"".
std::vector<std::string> PlaceholderAccessibleNames(QWidget* form);

// Everything a window shows or reads out that a language changes, by the
// object's name and what it is ("btnOK.text", "lvFiles.name",
// "cbLanguage.items"): captions, tool tips, list columns and items, and
// accessible names, as UTF-8. Two windows that show the same have equal maps.
using TShownTexts = std::map<std::string, std::string>;
TShownTexts ShownTexts(QWidget* form);

// Where two windows differ, as "key: \"a\" / \"b\"".
std::vector<std::string> ShownDifferences(const TShownTexts& a, const TShownTexts& b);

// The named visible labels, buttons and check boxes of a window that cut
// their caption: narrower than it, lower than a line of it (than all its
// lines, for a label that wraps); as "name: 80x20 needs 95x16".
std::vector<std::string> ClippedCaptions(QWidget* form);

// The shipped language file of the source tree ("German.lng").
std::string ShippedLanguageFile(const std::string& name);
