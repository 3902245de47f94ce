#pragma once

#include <QLabel>

// A label that acts as a link: blue, red while the mouse is over it, a hand
// cursor, and `clicked` on a left click or on Enter or Space when it has the
// focus.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent);

    // The colour for the mouse being over the label or not.
    void SetHot(bool hot);

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
