/*
 * Shows three settings in a modal dialog and writes them back only on OK. The constructor builds
 * the controls and fills them from TOptions::Instance(); from then on the controls alone hold the
 * user's choices. btnOKClick stores them and accepts, while Cancel rejects and leaves the options
 * as they were. Both combo boxes rely on the order of their items, because the stored value is
 * derived from the index: adding or moving an item changes what gets stored.
 */
#include "gui/options/OptionsForm.h"

#include "app/Local.h"
#include "app/Options.h"
#include "conversion/ConversionSchedule.h"
#include "gui/common/UIUtils.h"
#include "i18n/OvxMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TOptionsForm::TOptionsForm(QWidget* owner)
    : TlxBaseForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , cbCheckForUpdatesAtStartup(new QCheckBox(QStringLiteral("Check for updates at startup"), this))
    , lblDestFileExistAction(new QLabel(QStringLiteral("When the output file exists:"), this))
    , cbDestFileExistAction(new QComboBox(this))
    , lblSimultaneousConversions(new QLabel(QStringLiteral("Simultaneous conversions:"), this))
    , cbSimultaneousConversions(new QComboBox(this))
    , btnOK(new QPushButton(QStringLiteral("OK"), this))
    , btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    cbCheckForUpdatesAtStartup->setObjectName(QStringLiteral("cbCheckForUpdatesAtStartup"));
    lblDestFileExistAction->setObjectName(QStringLiteral("lblDestFileExistAction"));
    cbDestFileExistAction->setObjectName(QStringLiteral("cbDestFileExistAction"));
    cbDestFileExistAction->addItems({QStringLiteral("Rename"), QStringLiteral("Overwrite")});
    lblDestFileExistAction->setBuddy(cbDestFileExistAction);
    lblSimultaneousConversions->setObjectName(QStringLiteral("lblSimultaneousConversions"));
    cbSimultaneousConversions->setObjectName(QStringLiteral("cbSimultaneousConversions"));
    cbSimultaneousConversions->addItem(QStringLiteral("Automatic"));
    // The index of an item equals its number of jobs, because "Automatic" takes index 0: with 4
    // cores the indexes run from 0 to 4, and index 3 reads "3".
    for (int jobs = 1; jobs <= AvailableCores(); ++jobs)
        cbSimultaneousConversions->addItem(QString::number(jobs));
    lblSimultaneousConversions->setBuddy(cbSimultaneousConversions);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TOptionsForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(cbCheckForUpdatesAtStartup);
    layout->addSpacing(16);
    layout->addWidget(lblDestFileExistAction);
    layout->addWidget(cbDestFileExistAction);
    layout->addSpacing(8);
    layout->addWidget(lblSimultaneousConversions);
    layout->addWidget(cbSimultaneousConversions);
    layout->addStretch(1);
    layout->addLayout(buttons);
    FormCreated();

    setFixedSize(380, 322);
    const TOptions& options = TOptions::Instance();
    cbCheckForUpdatesAtStartup->setChecked(options.CheckForUpdatesAtStartup());
    // A build without an update address has nothing to check.
    if (TLocal::Instance().LatestVerInfoFileURL().empty()) {
        const QString why = QString::fromStdString(TOvxRSStore::Instance().Get("NoUpdateAddress"));
        // The disabled box still shows the stored choice, so OK writes the same value back and the
        // choice is kept.
        cbCheckForUpdatesAtStartup->setEnabled(false);
        cbCheckForUpdatesAtStartup->setToolTip(why);
        cbCheckForUpdatesAtStartup->setAccessibleDescription(why);
    }
    cbDestFileExistAction->setCurrentIndex(ItemOfDestFileExistAction(options.DestFileExistAction()));
    // A number beyond this machine's cores shows as its last item.
    cbSimultaneousConversions->setCurrentIndex(
        std::min(options.SimultaneousConversions(), cbSimultaneousConversions->count() - 1));
}

// Different stored values can share item 1, and the way back gives only 1: OK replaces any other
// overwriting value by 1.
int TOptionsForm::ItemOfDestFileExistAction(int value)
{
    // The item of what a run does with the value.
    return TOptions::OverwritesExistingFile(value) ? 1 : 0;
}

// Items 0 and 1 pass the mask unchanged. Without a selection currentIndex() is -1, which has all
// bits set, and the mask leaves 127.
int TOptionsForm::DestFileExistActionOfItem(int item)
{
    return item & 0x7F;
}

bool TOptionsForm::Execute(QWidget* owner)
{
    TOptionsForm form(TUIUtils::OwnerOrDefault(owner, false));
    return form.ShowModal() == QDialog::Accepted;
}

void TOptionsForm::btnOKClick()
{
    // Everything is stored before accept() ends the dialog, so the new values are in place when
    // Execute returns true.
    TOptions& options = TOptions::Instance();
    options.SetCheckForUpdatesAtStartup(cbCheckForUpdatesAtStartup->isChecked());
    options.SetDestFileExistAction(DestFileExistActionOfItem(cbDestFileExistAction->currentIndex()));
    // The index is the stored number itself, 0 for "Automatic". On 4 cores a stored 8 was shown as
    // 4, so OK stores 4 even if the user left the box alone.
    options.SetSimultaneousConversions(cbSimultaneousConversions->currentIndex());
    accept();
}
