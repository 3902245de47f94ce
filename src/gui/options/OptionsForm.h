#pragma once

#include "gui/common/lxBaseForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The options dialog: the settings that have no other place in the
// program, the update check at start-up, what a run does with an existing
// output file, and how many files the conversion window converts at once.
class TOptionsForm : public TlxBaseForm {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget* owner);

    // True when closed with OK (the settings are stored then).
    static bool Execute(QWidget* owner);

    // The item of a stored value: "Rename" when its low 8 bits are 0,
    // else "Overwrite", as a run reads it. And what OK stores for an item
    // (127 for none).
    static int ItemOfDestFileExistAction(int value);
    static int DestFileExistActionOfItem(int item);

private:
    void btnOKClick();

    QCheckBox* cbCheckForUpdatesAtStartup;
    QLabel* lblDestFileExistAction;
    QComboBox* cbDestFileExistAction;
    QLabel* lblSimultaneousConversions;
    QComboBox* cbSimultaneousConversions;  // "Automatic", then 1 to the number of cores
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
