#pragma once

#include <QMainWindow>

// The program's main window.
class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
};
