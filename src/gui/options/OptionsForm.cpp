/*
 * Shows the program's options in a modal dialog and stores them when the user presses OK. The
 * constructor builds the controls, fills them from TOptions and connects the language box last;
 * btnOKClick writes the three settings back before it accepts. The language takes another path: a
 * pick goes to TlxMultiLang at once, and reject puts back the one remembered in FOpenedLanguage.
 * LanguageChanged then brings the update check's state and the dialog's size in line with the new
 * language.
 */
#include "gui/options/OptionsForm.h"

#include "app/Local.h"
#include "app/Options.h"
#include "conversion/ConversionSchedule.h"
#include "gui/common/UIUtils.h"
#include "i18n/LanguageFiles.h"
#include "i18n/OvxMessages.h"
#include "i18n/lxMultiLang.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stands for the built-in English wherever a language file name is needed: as the data of its
// item, and in FOpenedLanguage when the manager's own name is empty.
constexpr const char* BuiltInLanguage = "English.lng";
// The dialog's size in English; other languages may widen or lengthen it.
constexpr int ClientWidth = 380;
constexpr int ClientHeight = 322;

}  // namespace

TOptionsForm::TOptionsForm(QWidget* owner)
    : TlxBaseForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , cbCheckForUpdatesAtStartup(new QCheckBox(QStringLiteral("Check for updates at startup"), this))
    , lblDestFileExistAction(new QLabel(QStringLiteral("When the output file exists:"), this))
    , cbDestFileExistAction(new QComboBox(this))
    , lblSimultaneousConversions(new QLabel(QStringLiteral("Simultaneous conversions:"), this))
    , cbSimultaneousConversions(new QComboBox(this))
    , lblLanguage(new QLabel(QStringLiteral("Language:"), this))
    , cbLanguage(new QComboBox(this))
    , btnOK(new QPushButton(QStringLiteral("OK"), this))
    , btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    cbCheckForUpdatesAtStartup->setObjectName(QStringLiteral("cbCheckForUpdatesAtStartup"));
    lblDestFileExistAction->setObjectName(QStringLiteral("lblDestFileExistAction"));
    cbDestFileExistAction->setObjectName(QStringLiteral("cbDestFileExistAction"));
    // The item's index is what OK stores, 0 for Rename and 1 for Overwrite, so a new order here
    // would change the meaning of stored settings.
    cbDestFileExistAction->addItems({QStringLiteral("Rename"), QStringLiteral("Overwrite")});
    lblDestFileExistAction->setBuddy(cbDestFileExistAction);
    lblSimultaneousConversions->setObjectName(QStringLiteral("lblSimultaneousConversions"));
    cbSimultaneousConversions->setObjectName(QStringLiteral("cbSimultaneousConversions"));
    // Automatic takes index 0, which makes the index of every later item equal to its number of
    // jobs: item 3 is "3".
    cbSimultaneousConversions->addItem(QStringLiteral("Automatic"));
    for (int jobs = 1; jobs <= AvailableCores(); ++jobs)
        cbSimultaneousConversions->addItem(QString::number(jobs));
    lblSimultaneousConversions->setBuddy(cbSimultaneousConversions);
    lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    lblLanguage->setBuddy(cbLanguage);
    FillLanguages();
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TOptionsForm::btnOKClick);
    // reject is virtual, so the click runs TOptionsForm::reject, which puts the language back
    // before the dialog closes.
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
    layout->addSpacing(8);
    layout->addWidget(lblLanguage);
    layout->addWidget(cbLanguage);
    // Takes up the height left when ClientHeight exceeds what the rows need, so the buttons stay
    // at the bottom edge.
    layout->addStretch(1);
    layout->addLayout(buttons);
    FormCreated();

    FitSize();
    const TOptions& options = TOptions::Instance();
    cbCheckForUpdatesAtStartup->setChecked(options.CheckForUpdatesAtStartup());
    ShowUpdateCheckState();
    cbDestFileExistAction->setCurrentIndex(ItemOfDestFileExistAction(options.DestFileExistAction()));
    // A number beyond this machine's cores shows as its last item.
    cbSimultaneousConversions->setCurrentIndex(
        std::min(options.SimultaneousConversions(), cbSimultaneousConversions->count() - 1));
    // Connected only after FillLanguages has run: adding the first item and selecting the current
    // one both change the index, and the handler would take that for a pick and switch the
    // language.
    connect(cbLanguage, &QComboBox::currentIndexChanged, this, &TOptionsForm::cbLanguageChange);
}

// English is built in; a language file shows under its own name for itself,
// so that a user finds the language whatever language the program shows.
void TOptionsForm::FillLanguages()
{
    TlxMultiLang& manager = TlxMultiLang::Instance();
    // An empty name means the built-in English. Giving it a name lets the loop below find its item
    // and gives reject a language to go back to.
    FOpenedLanguage = manager.LanguageFileName().empty() ? BuiltInLanguage : manager.LanguageFileName();
    std::vector<std::pair<QString, QString>> files;  // shown name, file name
    for (const TlxLanguageFileInfo& info : TlxLanguageFiles::ListLanguageFiles(manager.LanguagesFolder())) {
        const std::string fileName = TFileUtils::ExtractFileName(info.FileName);
        // The entry inserted after the sort already stands for this name; a file of the same name
        // would give a second item with the same data.
        if (TStrUtils::SameText(fileName, BuiltInLanguage))
            continue;
        const std::string shown = info.LanguageName.empty() ? TFileUtils::BaseName(fileName) : info.LanguageName;
        files.emplace_back(QString::fromStdString(shown), QString::fromStdString(fileName));
    }
    // Only the files are sorted. English is inserted in front afterwards, so it stays first
    // whatever the other names are.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first.localeAwareCompare(b.first) < 0; });
    files.insert(files.begin(), {QStringLiteral("English"), QString::fromLatin1(BuiltInLanguage)});
    for (const auto& [shown, fileName] : files) {
        cbLanguage->addItem(shown, fileName);
        // When no entry matches, for instance because the file is gone, the box stays on its first
        // item, English, which Qt selected when it was added.
        if (TStrUtils::SameText(fileName.toStdString(), FOpenedLanguage))
            cbLanguage->setCurrentIndex(cbLanguage->count() - 1);
    }
}

void TOptionsForm::cbLanguageChange()
{
    // With nothing selected the data is invalid and becomes an empty text, which the test below
    // ignores.
    const std::string chosen = cbLanguage->currentData().toString().toStdString();
    if (!chosen.empty() && !TStrUtils::SameText(chosen, TlxMultiLang::Instance().LanguageFileName()))
        TlxMultiLang::Instance().SetLanguage(chosen);
}

void TOptionsForm::reject()
{
    // Qt sends Escape and the window's close button through reject too, so the language is
    // restored here and not in a handler of the Cancel button. The other settings need no undoing,
    // as nothing but OK writes them.
    if (!TStrUtils::SameText(FOpenedLanguage, TlxMultiLang::Instance().LanguageFileName()))
        TlxMultiLang::Instance().SetLanguage(FOpenedLanguage);
    TlxBaseForm::reject();
}

void TOptionsForm::LanguageChanged()
{
    // The tooltip is set from the message store by code, so it has to be fetched again in the new
    // language.
    ShowUpdateCheckState();
    FitSize();
}

// A build without an update address has nothing to check. The address is
// one of the language's local settings, so a change of language may bring
// one or take it away.
void TOptionsForm::ShowUpdateCheckState()
{
    const bool hasAddress = !TLocal::Instance().LatestVerInfoFileURL().empty();
    const QString why = hasAddress ? QString() : QString::fromStdString(TOvxRSStore::Instance().Get("NoUpdateAddress"));
    // A disabled box keeps its check mark, so OK stores the user's earlier choice unchanged while
    // there is no address.
    cbCheckForUpdatesAtStartup->setEnabled(hasAddress);
    cbCheckForUpdatesAtStartup->setToolTip(why);
    cbCheckForUpdatesAtStartup->setAccessibleDescription(why);
}

void TOptionsForm::FitSize()
{
    // Changed captions only mark the layout as outdated; activating it makes the size hint below
    // count the present texts.
    layout()->activate();
    const QSize needed = layout()->totalSizeHint();
    // Width and height are bounded separately: a need of 410 x 300 gives 410 x 322. Both limits
    // are set anew at each call, so the dialog also shrinks again after a language with long
    // captions.
    setFixedSize(std::max(ClientWidth, needed.width()), std::max(ClientHeight, needed.height()));
}

int TOptionsForm::ItemOfDestFileExistAction(int value)
{
    // The item of what a run does with the value.
    return TOptions::OverwritesExistingFile(value) ? 1 : 0;
}

int TOptionsForm::DestFileExistActionOfItem(int item)
{
    // Items 0 and 1 pass unchanged; an index of -1, nothing selected, becomes 127, which
    // ItemOfDestFileExistAction shows as Overwrite by the rule in the header.
    return item & 0x7F;
}

bool TOptionsForm::Execute(QWidget* owner)
{
    TOptionsForm form(TUIUtils::OwnerOrDefault(owner, false));
    return form.ShowModal() == QDialog::Accepted;
}

void TOptionsForm::btnOKClick()
{
    TOptions& options = TOptions::Instance();
    // The language is not written here, since cbLanguageChange applied it when it was picked. The
    // setters run before accept, so the options are up to date when Execute returns true.
    options.SetCheckForUpdatesAtStartup(cbCheckForUpdatesAtStartup->isChecked());
    options.SetDestFileExistAction(DestFileExistActionOfItem(cbDestFileExistAction->currentIndex()));
    options.SetSimultaneousConversions(cbSimultaneousConversions->currentIndex());
    accept();
}
