#pragma once

#include "gui/common/lxBaseForm.h"

// The program's main window.
class TMainForm : public TlxMainBaseForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
};
