#include "gui/player/PreviewPanel.h"

#include <QImage>
#include <QPainter>

#include <cmath>

TPreviewPanel::TPreviewPanel(QWidget* parent)
    : QWidget(parent)
    , FMailbox([this] { QMetaObject::invokeMethod(this, [this] { TakePicture(); }, Qt::QueuedConnection); })
{
    // The panel paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

void TPreviewPanel::Present(TDisplayImagePtr image)
{
    FMailbox.Put(std::move(image));
}

void TPreviewPanel::ClientSize(int& width, int& height) const
{
    const qreal ratio = devicePixelRatioF();
    width = static_cast<int>(std::lround(this->width() * ratio));
    height = static_cast<int>(std::lround(this->height() * ratio));
}

void TPreviewPanel::Clear()
{
    FMailbox.Take();
    FPicture.reset();
    update();
}

void TPreviewPanel::TakePicture()
{
    if (TDisplayImagePtr picture = FMailbox.Take()) {
        FPicture = std::move(picture);
        update();
    }
}

void TPreviewPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const TDisplayImage* picture = FPicture.get();
    if (!picture || picture->Width <= 0 || picture->Height <= 0)
        return;
    // The image refers to the picture's pixels, which FPicture keeps alive
    // while it is drawn.
    QImage image(reinterpret_cast<const uchar*>(picture->Pixels.data()), picture->Width, picture->Height,
                 picture->Stride(), QImage::Format_RGB32);
    const qreal ratio = devicePixelRatioF();
    image.setDevicePixelRatio(ratio);
    // The player's display area, centred in the panel; the picture at its
    // place inside the area.
    const QPointF area((width() - picture->AreaWidth / ratio) / 2, (height() - picture->AreaHeight / ratio) / 2);
    painter.drawImage(area + QPointF(picture->Left / ratio, picture->Top / ratio), image);
}
