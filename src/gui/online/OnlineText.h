#pragma once

#include <QString>

#include <string>

class QPlainTextEdit;

// Texts that arrive from the network (release notes, news) as the online
// windows show them.
namespace TOnlineText {

// The most characters shown of such a text.
constexpr qsizetype MaxShownLength = 64 * 1024;

// The text with line ends made plain and cut after MaxShownLength characters:
// a very long text, or one line of a million characters, would hold the
// window up for minutes while its lines are laid out.
QString Shown(const std::string& text);

// Read-only box for such a text: lines wrap anywhere, also inside a word
// without spaces.
void SetUpBox(QPlainTextEdit* box);

}  // namespace TOnlineText
