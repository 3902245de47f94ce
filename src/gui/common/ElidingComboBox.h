#pragma once

#include <QComboBox>

// A pick-only combo box that shows a text too long for it with its middle
// left out, so that both its start and its end stay readable; the tool tip
// then shows the whole text. The items and the accessible value keep the
// whole texts.
class TElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TElidingComboBox(QWidget* parent = nullptr);

    // The current text as the box draws it.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect TextRect() const;
};
