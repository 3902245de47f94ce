#include "gui/main/MainForm.h"

#include "app/AppIdentity.h"
#include "app/Local.h"
#include "app/Options.h"
#include "appdirs/AppFolders.h"
#include "conversion/ToBeConvertedFile.h"
#include "gui/common/AccessibleNames.h"
#include "gui/common/lxLinkLabel.h"
#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "gui/common/UserDialogs.h"
#include "gui/conversion/ConvertingForm.h"
#include "gui/main/ButtonEdit.h"
#include "gui/main/FileAdder.h"
#include "gui/main/FileListModel.h"
#include "gui/main/ProgramInstance.h"
#include "gui/online/OnlineCommands.h"
#include "gui/player/PreviewPane.h"
#include "gui/options/AboutForm.h"
#include "gui/options/OptionsForm.h"
#include "gui/profiles/ProfileComboBox.h"
#include "gui/profiles/ProfileSettingsForm.h"
#include "gui/properties/FilePropertiesForm.h"
#include "i18n/MessageCatalogue.h"
#include "i18n/OvxMessages.h"
#include "player/FFPlayer.h"
#include "profiles/ProfileList.h"
#include "util/FileUtils.h"
#include "util/HelpUtils.h"
#include "util/OvxUtils.h"
#include "util/ShellUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>

#include <map>
#include <optional>

namespace {

// The standard string is read as UTF-8, which is how fromStdString decodes it.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The window's fixed size.
constexpr int ClientWidth = 768;
constexpr int ClientHeight = 540;

// Selects the profile item whose text is `text`, compared without regard to
// case; none when there is no such item.
void SelectProfileItem(QComboBox& combo, const std::string& text)
{
    // findText answers -1 for an unknown name, and index -1 empties the box. A changed index emits
    // currentIndexChanged, so callers that must not touch a file's profile suspend that signal
    // first.
    combo.setCurrentIndex(combo.findText(QString::fromStdString(text), Qt::MatchFixedString));
}

// The message that lists files which were not added: the first names, and
// how many more there are.
QString UnreadableFilesText(const QStringList& names)
{
    constexpr qsizetype Listed = 20;
    const TOvxRSStore& messages = TOvxRSStore::Instance();
    QStringList lines = names.mid(0, Listed);
    if (names.size() > Listed)
        lines << Q(TlxMessageFormat::Format(messages.Get("MoreFilesFmt"), {std::to_string(names.size() - Listed)}));
    return Q(messages.Get("FilesNotAdded")) + QStringLiteral("\n\n") + lines.join('\n');
}

// The open dialog's filter with its descriptions in the user's language.
QString TranslatedOpenDialogFilter()
{
    static const std::map<QString, std::string_view> keys = {
        {QStringLiteral("Video/Audio/Picture Files"), "FilterMediaFiles"},
        {QStringLiteral("Video Files"), "FilterVideoFiles"},
        {QStringLiteral("Audio Files"), "FilterAudioFiles"},
        {QStringLiteral("Picture Files"), "FilterPictureFiles"},
        {QStringLiteral("All Files"), "FilterAllFiles"}};
    QStringList parts = TMainForm::OpenDialogFilter.split('|');
    // Descriptions and patterns take turns.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        if (const auto key = keys.find(parts[i]); key != keys.end())
            parts[i] = Q(TOvxRSStore::Instance().Get(key->second));
    }
    return parts.join('|');
}

}  // namespace

// The first group is the union of the video, audio and picture groups below it. An extension added
// to one of those has to be added to the first group as well, or the combined view hides such
// files.
const QString TMainForm::OpenDialogFilter = QStringLiteral(
    "Video/Audio/Picture Files|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;"
    "*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;"
    "*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;"
    "|Video Files|*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;"
    "*.RMVB;*.TS;*.TP;*.IFO;*.NSV;"
    "|Audio Files|*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;*.OGG;*.RA;"
    "*.WV;*.TTA;*.AC3;*.DTS;"
    "|Picture Files|*.BMP;*.GIF;*.JPEG;*.JPG;*.PNG;"
    "|All Files|*.*");

TMainForm::TMainForm(QWidget* parent)
    : TlxMainBaseForm(parent)
    , FProfiles(std::make_unique<TProfileList>())
    , FFiles(std::make_unique<TToBeConvertedFileList>())
    , FProfileSettings(&TProfileSettingsForm::Execute)
    , FConversion(
          [](TToBeConvertedFileList& files, QWidget* owner) { return TConvertingForm::Execute(files, owner); })
{
    setObjectName(QStringLiteral("MainForm"));
    // A fixed window: a title bar with the system menu, minimize and close.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(false);
    CreateActions();
    CreateMenus();
    CreateClientArea();
    FormCreated();

    FProfiles->LoadProfiles();
    // The preview's libraries: a failure shows when a file is played.
    Player().LoadLibraries(TAppInfo::LibraryFolder());
    ShowTranslatedTexts();

    setFixedSize(ClientWidth, ClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The window's own layout gives the client area its size, then the
    // client area is arranged (link labels centred after translation).
    layout()->activate();
    ArrangeClient();

    ShowOutputPath();
    TOvxUtils::FillProfileCombo(cbProfile, *FProfiles, TOptions::Instance().LastUsedProfile());
    UpdateCommands();
    BackgroundCheckStarter()();
}

// The texts the window makes from its translated ones.
void TMainForm::ShowTranslatedTexts()
{
    const QString productName = Q(TAppInfo::ProductName());
    // The name message boxes are captioned with. It is not the display name,
    // which the desktop would append to every dialog's caption.
    QApplication::setApplicationName(productName);
    setWindowTitle(productName);

    // Toolbar buttons show the commands' captions without access keys.
    for (QAction* action : tbToolbar->actions()) {
        if (!action->isSeparator())
            action->setIconText(TAccessibleNames::StripAccessKeys(action->text()));
    }
    // The list has no label: its columns name it.
    QStringList columns;
    for (int column = 0; column < FModel->columnCount(); ++column)
        columns << FModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    lvFiles->setAccessibleName(columns.join(QStringLiteral(", ")));
}

void TMainForm::LanguageChanged()
{
    ShowTranslatedTexts();
    // The captions have new widths: the link labels centre again.
    layout()->activate();
    ArrangeClient();
}

TFFPlayer& TMainForm::Player() const
{
    return FPreview->Player();
}

std::function<void()>& TMainForm::BackgroundCheckStarter()
{
    // The static is set up on the first call and returned by reference, so an assignment made
    // before a window is created replaces what the constructor runs.
    static std::function<void()> starter = &TOvxOnlineCommands::StartNewsAndUpdateCheck;
    return starter;
}

TMainForm::~TMainForm()
{
    // The preview ends first, while everything it reports to still exists.
    FPreview->Stop();
    TOptions::Instance().SetLastUsedProfile(cbProfile->currentText().toStdString());
    // The view and the box refer to the lists; the view goes before them,
    // the box falls silent.
    cbProfile->blockSignals(true);
    // An adding's worker ends while the list and its probe exist.
    delete FAdder;
    FAdder = nullptr;
    delete lvFiles;
    lvFiles = nullptr;
    delete FModel;
    FModel = nullptr;
    FProfiles.reset();
    FFiles.reset();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // A resize is handled and still passed on, so the panel gets its event as well.
    if (watched == pnlClient && event->type() == QEvent::Resize) {
        ArrangeClient();
    } else if (lvFiles && watched == lvFiles->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A left double click is used up here, so the view does not act on it too. Other buttons
        // fall through to the base class.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Guarded([this] { lvFilesDblClick(); });
            return true;
        }
    }
    return TlxMainBaseForm::eventFilter(watched, event);
}

// Catches std::exception and what derives from it. A command that raises stops where it was, so
// steps after the failing call, such as a closing UpdateCommands, do not run.
void TMainForm::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        TMsgBoxUtils::ShowError(Q(error.what()), this);
    }
}

int TMainForm::SelectedRow() const
{
    const QModelIndexList rows = lvFiles->selectionModel()->selectedRows();
    // The list allows a single selection, so the first row is the whole answer. Callers rely on -1
    // for no selection, also as an argument to the model's Entry.
    return rows.isEmpty() ? -1 : rows.first().row();
}

TToBeConvertedFile* TMainForm::SelectedEntry() const
{
    return FModel->Entry(SelectedRow());
}

TProfile* TMainForm::ComboProfile() const
{
    return TOvxUtils::ComboProfile(cbProfile);
}

void TMainForm::FillRow(int row)
{
    FModel->Refresh(row);
    const QModelIndex index = FModel->index(row, 0);
    // Selecting a different row emits selectionChanged, and lvFilesSelectItem then shows that
    // file's profile in the box.
    lvFiles->selectionModel()->setCurrentIndex(index,
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lvFiles->scrollTo(index);
    // Needed although the selection handler does the same: when the row was already selected no
    // signal comes, yet its position or profile may have changed.
    UpdateCommands();
}

void TMainForm::UpdateCommands()
{
    const int row = SelectedRow();
    const int count = FModel->rowCount();
    // Nothing to copy a profile from: no file selected and no profile in
    // the box (an empty library).
    const bool haveProfile = row >= 0 || ComboProfile() != nullptr;
    actFileAdd->setEnabled(haveProfile);
    // The run reads the files with the list's probe, which an adding's
    // worker holds meanwhile.
    actFileStart->setEnabled(count > 0 && !Adding());
    actFileProperties->setEnabled(row >= 0);
    actEditDelete->setEnabled(row >= 0);
    actEditClear->setEnabled(count > 0);
    actEditRemoveConverted->setEnabled(FModel->AnyConverted());
    actEditMoveUp->setEnabled(row > 0);
    actEditMoveDown->setEnabled(row >= 0 && row < count - 1);
    actProfileSettings->setEnabled(haveProfile);
    pmFiles->setDefaultAction(row >= 0 ? actFileProperties : actFileAdd);
    const TToBeConvertedFile* entry = FModel->Entry(row);
    FPreview->SetFile(entry ? std::optional(entry->FileName()) : std::nullopt);
}

void TMainForm::AddFile(const std::string& fileName)
{
    const TToBeConvertedFile* selected = SelectedEntry();
    // The selected file's profile wins over the box, so settings edited for that one file carry
    // over to the next one added.
    const TProfile* source = selected ? selected->Profile() : ComboProfile();
    if (!source)
        return;
    // The new entry gets its own clone, so later edits to it leave the source profile alone. If
    // this raises, the selection stays as it was.
    FModel->Append(fileName, source->Clone());
    FillRow(FModel->rowCount() - 1);
}

void TMainForm::AddFiles(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return;
    if (!Adding()) {
        // The rows of one adding copy the profile selected when it starts.
        const TToBeConvertedFile* selected = SelectedEntry();
        const TProfile* source = selected ? selected->Profile() : ComboProfile();
        if (!source)
            return;
        FAddProfile = source->Clone();
    }
    FAdder->Add(fileNames);
    UpdateCommands();
}

void TMainForm::AddGivenFiles(const QStringList& fileNames)
{
    QStringList readable;
    QStringList refused;
    for (const QString& name : fileNames) {
        const QFileInfo file(name);
        (file.isFile() && file.isReadable() ? readable : refused) << file.absoluteFilePath();
    }
    AddFiles(readable);
    // The adding goes on behind the message.
    if (!refused.isEmpty())
        TMsgBoxUtils::ShowError(UnreadableFilesText(refused), this);
}

void TMainForm::AcceptHandOvers(TInstanceServer& server)
{
    connect(&server, &TInstanceServer::FilesReceived, this, [this](const QStringList& fileNames) {
        TUIUtils::ShowOrRestore(this);
        raise();
        activateWindow();
        AddGivenFiles(fileNames);
    });
}

bool TMainForm::Adding() const
{
    return FAdder && FAdder->Busy();
}

void TMainForm::AddingEnded(const QString& error)
{
    FAddProfile.reset();
    UpdateCommands();
    if (!error.isEmpty())
        TMsgBoxUtils::ShowError(error, this);
}

void TMainForm::actFileAddExecute()
{
    AddFiles(TOvxDialogFactory::Dialogs().ChooseFiles(this, TranslatedOpenDialogFilter()));
}

void TMainForm::actFileStartExecute()
{
    // The marks of an earlier run go: they show what the last one did.
    FModel->SetConverted(FConversion(*FFiles, this));
    UpdateCommands();
}

void TMainForm::actFilePropertiesExecute()
{
    if (const TToBeConvertedFile* entry = SelectedEntry())
        TFilePropertiesForm::Execute(entry->FileName(), this);
}

void TMainForm::actEditDeleteExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    FModel->Remove(row);
    // The view may move on to a neighbouring row after a removal. Clearing the selection leaves no
    // file chosen, so a repeated Delete does not take the next one by accident.
    lvFiles->selectionModel()->clear();
    UpdateCommands();
}

void TMainForm::actEditClearExecute()
{
    FModel->Clear();
    UpdateCommands();
}

void TMainForm::actEditRemoveConvertedExecute()
{
    FModel->RemoveConverted();
    lvFiles->selectionModel()->clear();
    UpdateCommands();
}

void TMainForm::actEditMoveUpExecute()
{
    const int row = SelectedRow();
    if (row <= 0)
        return;
    FModel->MoveUp(row);
    // The selection follows the moved file: from row 2 it goes to row 1, so the command can be
    // repeated on the same file.
    FillRow(row - 1);
}

void TMainForm::actEditMoveDownExecute()
{
    const int row = SelectedRow();
    // Mirrors the enabling rule in UpdateCommands: with three files row 2 gives 2 + 1 >= 3 and
    // nothing moves.
    if (row < 0 || row + 1 >= FModel->rowCount())
        return;
    FModel->MoveDown(row);
    FillRow(row + 1);
}

void TMainForm::actToolsOptionsExecute()
{
    TOptionsForm::Execute(this);
}

void TMainForm::actHelpHelpExecute()
{
    ShowHelpPage("about.html");
}

void TMainForm::actHelpQuickStartGuideExecute()
{
    ShowHelpPage("GettingStarted.html");
}

void TMainForm::ShowHelpPage(const std::string& topic)
{
    const std::string helpFile = TLocal::Instance().HelpFile();
    if (!THelpUtils::ShowHelp(helpFile, topic))
        TMsgBoxUtils::ShowError(Q(TlxMessageFormat::Format(TOvxRSStore::Instance().Get("HelpNotOpenedFmt"), {helpFile})),
                                this);
}

void TMainForm::ShellOpenOrSay(const std::string& target, bool file)
{
    if (file ? TShellUtils::ShellOpenFile(target) : TShellUtils::ShellOpen(target))
        return;
    TMsgBoxUtils::ShowError(Q(TlxMessageFormat::Format(TOvxRSStore::Instance().Get("OpenFailedFmt"), {target})),
                            this);
}

void TMainForm::actHelpCheckForUpdatesExecute()
{
    TOvxOnlineCommands::CheckForUpdates(this);
}

void TMainForm::actHelpVisitProductHomePageExecute()
{
    const std::string address = TLocal::Instance().ProductWebsiteURL();
    if (address.empty())
        TMsgBoxUtils::Inform(Q(TOvxRSStore::Instance().Get("NoHomePageAddress")), this);
    else
        ShellOpenOrSay(address, false);
}

void TMainForm::actHelpAboutExecute()
{
    TAboutForm::Execute(this);
}

void TMainForm::actProfileSettingsExecute()
{
    const int row = SelectedRow();
    TToBeConvertedFile* entry = FModel->Entry(row);
    TProfile* profile = entry ? entry->Profile() : ComboProfile();
    if (!profile)
        return;
    bool libraryChanged = false;
    if (!FProfileSettings(*FProfiles, profile, this, libraryChanged) || !profile)
        return;
    // The dialog edited the file's own copy in place, or answers another
    // profile, of which the file gets a copy.
    if (entry && profile != entry->Profile())
        entry->SetProfile(profile->Clone().release());
    const std::string displayName = profile->DisplayName();
    {
        const TScopedEventSuspension quiet(cbProfile, "currentIndexChanged");
        if (libraryChanged)
            TOvxUtils::FillProfileCombo(cbProfile, *FProfiles, displayName);
        else
            SelectProfileItem(*cbProfile, displayName);
    }
    if (libraryChanged)
        ReplaceDeletedProfiles();
    if (entry)
        FillRow(row);
    else
        UpdateCommands();
}

// Queued files whose copy is of a user profile deleted in the dialog take a
// copy of the system profile it came from (or of the box's profile), so that
// no row still offers the deleted profile or writes its file again.
void TMainForm::ReplaceDeletedProfiles()
{
    const auto standIn = [this](const TProfile& copy) -> const TProfile* {
        if (copy.IsSystemProfile() || FProfiles->HoldsUserProfile(copy))
            return nullptr;
        const TProfile* system = FProfiles->FindSystemProfile(copy);
        return system ? system : ComboProfile();
    };
    for (int row = 0; row < FModel->rowCount(); ++row) {
        TToBeConvertedFile* entry = FModel->Entry(row);
        if (const TProfile* replacement = standIn(*entry->Profile())) {
            entry->SetProfile(replacement->Clone().release());
            FModel->Refresh(row);
        }
    }
    // Files still being added get what they would have got.
    if (FAddProfile) {
        if (const TProfile* replacement = standIn(*FAddProfile))
            FAddProfile = replacement->Clone();
    }
}

void TMainForm::actOpenOutputFolderExecute()
{
    ShellOpenOrSay(edtOutput->text().toStdString(), true);
}

void TMainForm::edtOutputPropertiesButtonClick()
{
    TOptions& options = TOptions::Instance();
    const QString folder = TOvxDialogFactory::Dialogs().ChooseFolder(
        this, Q(TOvxRSStore::Instance().SelectOutputFolderCaption()), Q(options.OutputPath()));
    // An empty name means no folder was chosen, and the setting stays as it is.
    if (folder.isEmpty())
        return;
    // The path is stored with a closing separator, so a choice of /media/out is kept as
    // /media/out/.
    options.SetOutputPath(TFileUtils::IncludeTrailingPathDelimiter(folder.toStdString()));
    ShowOutputPath();
}

// The setting read back (which makes the folder, or falls back to the
// default one), from its start; the whole path as the tool tip.
void TMainForm::ShowOutputPath()
{
    const QString path = Q(TOptions::Instance().OutputPath());
    edtOutput->setText(path);
    edtOutput->setCursorPosition(0);
    edtOutput->setToolTip(path);
}

void TMainForm::lvFilesSelectItem()
{
    if (const TToBeConvertedFile* entry = SelectedEntry()) {
        // Here the box merely shows what the file has. If the signal got through, clicking a row
        // would overwrite its edited profile with the library's version.
        const TScopedEventSuspension quiet(cbProfile, "currentIndexChanged");
        SelectProfileItem(*cbProfile, entry->Profile()->DisplayName());
    }
    // Also runs when the selection is emptied. The box then keeps its last profile, which the next
    // added file will copy.
    UpdateCommands();
}

void TMainForm::lvFilesDblClick()
{
    // Triggering the action instead of calling the handler respects its enabled state: with no
    // profile available, a double click on empty space does nothing.
    if (SelectedEntry())
        actFileProperties->trigger();
    else
        actFileAdd->trigger();
}

void TMainForm::cbProfilePropertiesChange()
{
    const int row = SelectedRow();
    TToBeConvertedFile* entry = FModel->Entry(row);
    const TProfile* profile = ComboProfile();
    if (entry && profile) {
        // The file gets a separate clone, and release() gives up ownership of it to the entry.
        // Later edits through the settings dialog thus stay with this file.
        entry->SetProfile(profile->Clone().release());
        // The row is already selected, so this refreshes it without setting off another round
        // through the selection handler.
        FillRow(row);
    } else {
        UpdateCommands();
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // No sound goes on once the window has gone.
    FPreview->Stop();
    TlxMainBaseForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The program ends with its main window: windows of their own (the
    // announcement, the news) close with it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->close();
    }
}
