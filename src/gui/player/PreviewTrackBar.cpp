/*
 * Turns mouse presses on a horizontal slider into value changes and reports the buttons to
 * listeners. A press emits MouseDown, moves the handle by way of ValueAt if needed, then lets
 * QSlider start the drag; a release passes through QSlider before MouseUp.
 */
#include "gui/player/PreviewTrackBar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

TPreviewTrackBar::TPreviewTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 0);
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::NoFocus);
}

int TPreviewTrackBar::ValueAt(const QPoint& point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's left edge travels `span` pixels, with the pointer taken as its centre. For a
    // groove 200 wide at x 0, a handle 10 wide and a range of 0 to 1000, x 100 gives 95 of 190, so
    // 500.
    const int span = groove.width() - handle.width();
    const int at = point.x() - groove.x() - handle.width() / 2;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, option.upsideDown);
}

void TPreviewTrackBar::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button());
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QStyle::SubControl hit
            = style()->hitTestComplexControl(QStyle::CC_Slider, &option, event->position().toPoint(), this);
        // Off the handle: the handle comes under the pointer, and the press
        // below grabs it.
        if (hit != QStyle::SC_SliderHandle)
            setSliderPosition(ValueAt(event->position().toPoint()));
    }
    QSlider::mousePressEvent(event);
}

void TPreviewTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    emit MouseUp(event->button());
}

void TPreviewTrackBar::wheelEvent(QWheelEvent* event)
{
    // An ignored event goes on to the parent widget.
    event->ignore();
}

void TPreviewTrackBar::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}
