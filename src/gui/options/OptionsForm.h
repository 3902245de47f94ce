#pragma once

#include "gui/common/lxBaseForm.h"
#include "i18n/LanguageListener.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The options dialog: the settings that have no other place in the
// program, the update check at start-up, what a run does with an existing
// output file, how many files the conversion window converts at once, and
// the language of the program. A language chosen here applies at once to
// every open window and is stored; Cancel goes back to the language the
// dialog was opened with.
class TOptionsForm : public TlxBaseForm, public ILanguageListener {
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

    void LanguageChanged() override;
    void reject() override;

private:
    void btnOKClick();
    void FillLanguages();
    void cbLanguageChange();
    void ShowUpdateCheckState();
    // Fits the dialog to its captions in the current language.
    void FitSize();

    QCheckBox* cbCheckForUpdatesAtStartup;
    QLabel* lblDestFileExistAction;
    QComboBox* cbDestFileExistAction;
    QLabel* lblSimultaneousConversions;
    QComboBox* cbSimultaneousConversions;  // "Automatic", then 1 to the number of cores
    QLabel* lblLanguage;
    QComboBox* cbLanguage;  // the built-in English, then the language files; data: the file name
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The language file the dialog was opened with.
    std::string FOpenedLanguage;
};
