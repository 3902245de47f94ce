/*
 * Places a child button by hand over the right end of a line edit, anew at each resize.
 */
#include "gui/main/ButtonEdit.h"

#include <QStyle>
#include <QToolButton>

TButtonEdit::TButtonEdit(QWidget* parent)
    : QLineEdit(parent)
    , FButton(new QToolButton(this))
{
    FButton->setText(QStringLiteral("..."));
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setFocusPolicy(Qt::TabFocus);
}

void TButtonEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int height = this->height() - 2 * frame;
    // At least square: a box 24 high with a frame of 2 gives a button 20 high and 20 or more wide.
    const int width = qMax(height, FButton->sizeHint().width());
    FButton->setGeometry(this->width() - frame - width, frame, width, height);
    setTextMargins(0, 0, width, 0);
}
