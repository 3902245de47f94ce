/*
 * A label that acts as a link: mouse and keyboard both end in the Clicked signal, and hovering
 * switches the look through SetHot.
 */
#include "gui/common/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Reachable from the keyboard as well: Tab to it, Space or Enter opens.
    setFocusPolicy(Qt::TabFocus);
    SetHot(false);
}

void TLinkLabel::SetHot(bool hot)
{
    FHot = hot;
    // Changes copies of the current palette and font, so that their other settings survive.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, hot ? Qt::red : Qt::blue);
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(hot);
    setFont(underlined);
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    SetHot(true);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    SetHot(false);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the label and released outside does not count.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit Clicked();
        // The event stays accepted, so Enter does not also press a dialog's default button.
        return;
    }
    QLabel::keyPressEvent(event);
}
