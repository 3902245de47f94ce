/*
 * Prepares network texts for display: Shown() limits and decodes them, and SetUpBox() makes a box
 * wrap them.
 */
#include "gui/online/OnlineText.h"

#include <QPlainTextEdit>
#include <QTextOption>

namespace TOnlineText {

QString Shown(const std::string& text)
{
    // Cut before decoding: the rest is never shown.
    const size_t bytes = std::min(text.size(), static_cast<size_t>(MaxShownLength) * 4);
    // At most 65536 * 4 = 262144 bytes, enough for 65536 characters, as UTF-8 takes up to four
    // bytes for one.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.size() > MaxShownLength)
        shown.truncate(MaxShownLength);
    return shown;
}

void SetUpBox(QPlainTextEdit* box)
{
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

}  // namespace TOnlineText
