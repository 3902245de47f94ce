/*
 * Draws the current text cut in the middle to fit the box, and offers the whole text as a tool tip
 * only while it is cut. Painting and tool tip both go through ShownText, which measures against
 * TextRect, so they agree on whether anything was left out.
 */
#include "gui/common/ElidingComboBox.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

TElidingComboBox::TElidingComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

// The room the style gives the text, less the margin it draws the text
// with.
QRect TElidingComboBox::TextRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
        .adjusted(1, 0, -1, 0);
}

QString TElidingComboBox::ShownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, TextRect().width());
}

// As the box paints itself, with the text cut in the middle.
void TElidingComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only this local option gets the cut text; currentText() stays whole, which the comparison in
    // event() relies on.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TElidingComboBox::event(QEvent* event)
{
    // A tool tip set on the box itself takes precedence and is left to QComboBox.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString text = currentText();
        const auto* help = static_cast<QHelpEvent*>(event);
        if (ShownText() != text)
            QToolTip::showText(help->globalPos(), text, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QComboBox::event(event);
}
