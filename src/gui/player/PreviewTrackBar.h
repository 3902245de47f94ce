#pragma once

#include <QSlider>

// The preview's position bar. A left click on the groove moves the handle
// there at once and goes on as a drag of the handle. The window hears of a
// button going down before the bar moves and of it coming up after the bar
// took its last position. Wheel and keys leave the bar alone: it shows the
// player's position or the user's drag, nothing else.
class TPreviewTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TPreviewTrackBar(QWidget* parent = nullptr);

signals:
    void MouseDown(Qt::MouseButton button);
    void MouseUp(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The value under a point of the groove.
    int ValueAt(const QPoint& point) const;
};
