#pragma once

#include <QLabel>

// A label that acts as a link: blue with a hand cursor, red and underlined
// while the mouse is over it; a left click, or Enter or Space when it has the
// focus, emits Clicked. It takes the focus only when the user tabs to it (a
// window's first focus passes on to the next control, so that Return stays
// with the default button) and shows a focus mark while it has it. Its text
// is an ordinary caption, translated like any label's.
class TlxLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TlxLinkLabel(QWidget* parent = nullptr);

    bool IsHot() const { return FHot; }

    // The colour (and underline) for the mouse being over the label or not.
    void SetHot(bool hot);

    // Off for a link whose underline is part of its own font and stays
    // whatever the mouse does; only the colour follows the mouse then.
    void SetUnderlineWhenHot(bool underline);

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool FHot = false;
    bool FUnderlineWhenHot = true;
};
