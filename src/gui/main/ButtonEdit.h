#pragma once

#include <QLineEdit>

class QToolButton;

// A text box with a small button at its right end inside its frame (the
// output folder box with its "..." button).
class TButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget* parent = nullptr);

    QToolButton* Button() const { return FButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* FButton;
};
