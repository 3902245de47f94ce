#pragma once

#include "gui/common/lxBaseForm.h"

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class TProfileList;

// Asks for the name of a profile ("Save As...", "Rename..."). A name is
// accepted only when it is not empty once trimmed and no profile of the
// library bears it yet (its own current name included).
class TInputProfileNameForm : public TlxBaseForm {
    Q_OBJECT
public:
    // Shows the dialog captioned `caption` with `name` filled in. True when
    // closed with OK; `name` then holds the trimmed name.
    static bool InputProfileName(TProfileList& profiles, std::string& name, QWidget* owner, const QString& caption);

    // What InputProfileName does in place of showing the dialog (tests answer
    // the question this way); an empty function restores the dialog.
    using TInputFunc =
        std::function<bool(TProfileList& profiles, std::string& name, QWidget* owner, const QString& caption)>;
    static void SetInputFunc(TInputFunc input);

private:
    TInputProfileNameForm(QWidget* owner, TProfileList& profiles);
    void OkClick();

    TProfileList& FProfiles;
    std::string FName;

    QLineEdit* edtName;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
