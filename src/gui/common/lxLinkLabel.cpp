#include "gui/common/lxLinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TlxLinkLabel::TlxLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Reachable from the keyboard as well: Tab to it, Space or Enter opens.
    setFocusPolicy(Qt::TabFocus);
    SetHot(false);
}

void TlxLinkLabel::SetHot(bool hot)
{
    FHot = hot;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, hot ? Qt::red : Qt::blue);
    setPalette(colours);
    if (FUnderlineWhenHot) {
        QFont underlined = font();
        underlined.setUnderline(hot);
        setFont(underlined);
    }
}

void TlxLinkLabel::SetUnderlineWhenHot(bool underline)
{
    FUnderlineWhenHot = underline;
}

void TlxLinkLabel::enterEvent(QEnterEvent* event)
{
    SetHot(true);
    QLabel::enterEvent(event);
}

void TlxLinkLabel::leaveEvent(QEvent* event)
{
    SetHot(false);
    QLabel::leaveEvent(event);
}

void TlxLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Last: a click may close the window and delete the label.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void TlxLinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit Clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TlxLinkLabel::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason
        && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) {
        // The focus a window gives its first control on showing, or
        // returns to after a dialog, goes on to the next control.
        if (focusNextPrevChild(true))
            return;
    }
    QLabel::focusInEvent(event);
    update();
}

void TlxLinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect mark;
    mark.initFrom(this);
    mark.rect = contentsRect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, mark);
}
