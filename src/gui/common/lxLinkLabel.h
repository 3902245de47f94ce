#pragma once

#include <QLabel>

// A label that acts as a link: blue with a hand cursor, red and underlined
// while the mouse is over it; a left click emits Clicked. Its text is an
// ordinary caption, translated like any label's.
class TlxLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TlxLinkLabel(QWidget* parent = nullptr);

    bool IsHot() const { return FHot; }

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetHot(bool hot);

    bool FHot = false;
};
