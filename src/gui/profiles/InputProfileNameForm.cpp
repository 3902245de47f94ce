/*
 * Asks for a profile name in a modal dialog and hands it back only once the profile list has
 * approved it. InputProfileName is the way in: it passes the question to an installed function if
 * there is one, otherwise it runs a form on the stack. OkClick keeps the form open until the check
 * passes, then leaves the result in FName for InputProfileName to copy out.
 */
#include "gui/profiles/InputProfileNameForm.h"

#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "i18n/OvxMessages.h"
#include "profiles/ProfileList.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// A local static is built on first use, so SetInputFunc can be called at any time, even during
// static initialisation. One function serves the whole process.
TInputProfileNameForm::TInputFunc& InputFunc()
{
    static TInputProfileNameForm::TInputFunc input;
    return input;
}

}  // namespace

TInputProfileNameForm::TInputProfileNameForm(QWidget* owner, TProfileList& profiles)
    : TlxBaseForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FProfiles(profiles)
{
    setObjectName("InputProfileNameForm");
    setFixedSize(361, 130);

    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    edtName->setGeometry(12, 24, 337, edtName->sizeHint().height());

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(176, 72, 81, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TInputProfileNameForm::OkClick);

    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(268, 72, 81, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreated();

    // Read back after FormCreated, so the accessible names match the captions the buttons have by
    // then.
    btnOk->setAccessibleName(btnOk->text());
    btnCancel->setAccessibleName(btnCancel->text());
}

void TInputProfileNameForm::OkClick()
{
    // The check writes into a local, so a refused name never reaches FName.
    std::string name;
    const TProfileNameCheck check = FProfiles.CheckProfileName(edtName->text().toStdString(), name);
    if (check != TProfileNameCheck::pncOK) {
        const TCatalogueText message = TProfileList::ProfileNameMessage(check);
        TMsgBoxUtils::Inform(QString::fromStdString(TOvxRSStore::Instance().Get(message.Key)), this);
        TUIUtils::FocusControl(edtName);
        return;
    }
    FName = name;
    accept();
}

bool TInputProfileNameForm::InputProfileName(TProfileList& profiles, std::string& name, QWidget* owner,
                                             const QString& caption)
{
    if (InputFunc())
        return InputFunc()(profiles, name, owner, caption);

    TInputProfileNameForm form(TUIUtils::OwnerOrDefault(owner, false), profiles);
    form.setWindowTitle(caption);
    // The text box has no label; the question it answers is the caption.
    form.edtName->setAccessibleName(caption);
    form.edtName->setText(QString::fromStdString(name));
    form.edtName->selectAll();
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // Reached only after OK; on Cancel the caller's string stays as it was.
    name = form.FName;
    return true;
}

void TInputProfileNameForm::SetInputFunc(TInputFunc input)
{
    InputFunc() = std::move(input);
}
