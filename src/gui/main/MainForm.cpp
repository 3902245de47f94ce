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
#include "gui/i18n/lxActionLink.h"
#include "gui/main/ButtonEdit.h"
#include "gui/main/FileListModel.h"
#include "gui/online/OnlineCommands.h"
#include "gui/player/PlayerBridge.h"
#include "gui/player/PreviewPanel.h"
#include "gui/player/PreviewTrackBar.h"
#include "gui/options/AboutForm.h"
#include "gui/options/OptionsForm.h"
#include "gui/profiles/ProfileComboBox.h"
#include "gui/profiles/ProfileSettingsForm.h"
#include "gui/properties/FilePropertiesForm.h"
#include "i18n/OvxMessages.h"
#include "player/FFPlayer.h"
#include "profiles/ProfileList.h"
#include "util/FileUtils.h"
#include "util/HelpUtils.h"
#include "util/OvxUtils.h"
#include "util/ShellUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The client area and where its parts meet: the file side left of the
// separator, the preview side right of it.
constexpr int ClientWidth = 768;
constexpr int ClientHeight = 540;
constexpr int SeparatorLeft = 494;
constexpr int SeparatorWidth = 2;
constexpr int Margin = 8;
constexpr int FilesWidth = 480;  // the three columns and a scroll bar
// The preview side: the picture, its position label and bar, its toolbar.
const QRect PreviewPanel(508, 8, 248, 186);
constexpr int PreviewLabelTop = 198;
constexpr int PreviewLabelWidth = 249;
const QRect PreviewTrackBar(500, 212, 265, 29);
const QPoint PreviewToolbar(508, 244);
constexpr int MuteWidth = 72;
constexpr int MuteMargin = 16;

// The largest track bar maximum: the largest 32-bit value less 999.
constexpr int64_t MaxTrackBarMaximum = 2147482648;
constexpr int64_t MicrosecondsPerSecond = 1000000;

// Selects the profile item whose text is `text`, compared without regard to
// case; none when there is no such item.
void SelectProfileItem(QComboBox& combo, const std::string& text)
{
    combo.setCurrentIndex(combo.findText(QString::fromStdString(text), Qt::MatchFixedString));
}

// A toolbar that stays where the window put it, with 24-pixel icons and
// without the menu for hiding bars.
void SetUpToolbar(QToolBar* bar, const QString& name, Qt::ToolButtonStyle style)
{
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(style);
}

}  // namespace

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
    , FConversion([](TToBeConvertedFileList& files, QWidget* owner) { TConvertingForm::Execute(files, owner); })
    , ffplay(std::make_unique<TFFPlayer>())
{
    setObjectName(QStringLiteral("MainForm"));
    // A fixed window: a title bar with the system menu, minimize and close.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(false);
    CreateActions();
    CreateMenus();
    CreateClientArea();
    CreatePreview();
    FormCreated();

    FProfiles->LoadProfiles();
    // The preview: its libraries (a failure shows when a file is played) and
    // the stored mute choice.
    ffplay->LoadLibraries(TAppInfo::LibraryFolder());
    cbMute->setChecked(TOptions::Instance().PreviewMute());
    ffplay->SetMute(cbMute->isChecked());
    const QString productName = Q(TAppInfo::ProductName());
    QApplication::setApplicationDisplayName(productName);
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

std::function<void()>& TMainForm::BackgroundCheckStarter()
{
    static std::function<void()> starter = &TOvxOnlineCommands::StartNewsAndUpdateCheck;
    return starter;
}

TMainForm::~TMainForm()
{
    // The preview ends first, while everything it reports to still exists.
    ffplay->Stop(true);
    TOptions::Instance().SetLastUsedProfile(cbProfile->currentText().toStdString());
    // The view and the box refer to the lists; the view goes before them,
    // the box falls silent.
    cbProfile->blockSignals(true);
    delete lvFiles;
    lvFiles = nullptr;
    delete FModel;
    FModel = nullptr;
    FProfiles.reset();
    FFiles.reset();
}

void TMainForm::CreateActions()
{
    const auto make = [this](QAction*& action, const char* name, const char* caption, const char* icon = nullptr) {
        action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        if (icon)
            action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
    };
    make(actFileAdd, "actFileAdd", "&Add...", "add");
    make(actFileStart, "actFileStart", "&Start Convert", "start");
    make(actFileProperties, "actFileProperties", "&Properties...");
    make(actFileExit, "actFileExit", "E&xit");
    make(actEditDelete, "actEditDelete", "&Delete", "delete");
    make(actEditClear, "actEditClear", "&Clear", "clear");
    make(actEditMoveUp, "actEditMoveUp", "Move &Up", "up");
    make(actEditMoveDown, "actEditMoveDown", "&Move Down", "down");
    make(actToolsOptions, "actToolsOptions", "&Options...");
    make(actHelpHelp, "actHelpHelp", "&Help");
    make(actHelpQuickStartGuide, "actHelpQuickStartGuide", "&Getting Started");
    make(actHelpCheckForUpdates, "actHelpCheckForUpdates", "&Check for Updates");
    make(actHelpVisitProductHomePage, "actHelpVisitProductHomePage", "&Visit Product Home Page");
    make(actHelpAbout, "actHelpAbout", "&About...");
    make(actProfileSettings, "actProfileSettings", "Settings...");
    make(actOpenOutputFolder, "actOpenOutputFolder", "Open");
    make(actPreviewPlay, "actPreviewPlay", "Play", "play");
    make(actPreviewPause, "actPreviewPause", "Pause", "pause");
    make(actPreviewResume, "actPreviewResume", "Play", "play");
    make(actPreviewStop, "actPreviewStop", "Stop", "stop");
    actPreviewPause->setEnabled(false);
    actPreviewResume->setEnabled(false);
    actPreviewStop->setEnabled(false);

    actFileAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    actFileStart->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_S)});
    actHelpHelp->setShortcut(QKeySequence(Qt::Key_F1));

    const auto on = [this](QAction* action, void (TMainForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(actFileAdd, &TMainForm::actFileAddExecute);
    on(actFileStart, &TMainForm::actFileStartExecute);
    on(actFileProperties, &TMainForm::actFilePropertiesExecute);
    connect(actFileExit, &QAction::triggered, this, &TMainForm::close);
    on(actEditDelete, &TMainForm::actEditDeleteExecute);
    on(actEditClear, &TMainForm::actEditClearExecute);
    on(actEditMoveUp, &TMainForm::actEditMoveUpExecute);
    on(actEditMoveDown, &TMainForm::actEditMoveDownExecute);
    on(actToolsOptions, &TMainForm::actToolsOptionsExecute);
    on(actHelpHelp, &TMainForm::actHelpHelpExecute);
    on(actHelpQuickStartGuide, &TMainForm::actHelpQuickStartGuideExecute);
    on(actHelpCheckForUpdates, &TMainForm::actHelpCheckForUpdatesExecute);
    on(actHelpVisitProductHomePage, &TMainForm::actHelpVisitProductHomePageExecute);
    on(actHelpAbout, &TMainForm::actHelpAboutExecute);
    on(actProfileSettings, &TMainForm::actProfileSettingsExecute);
    on(actOpenOutputFolder, &TMainForm::actOpenOutputFolderExecute);
    on(actPreviewPlay, &TMainForm::actPreviewPlayExecute);
    on(actPreviewPause, &TMainForm::actPreviewPauseExecute);
    on(actPreviewResume, &TMainForm::actPreviewResumeExecute);
    on(actPreviewStop, &TMainForm::actPreviewStopExecute);
}

void TMainForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("tbMainMenu"));
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    const auto menu = [bar](const char* name, const char* title) {
        QMenu* item = bar->addMenu(QString::fromLatin1(title));
        item->setObjectName(QString::fromLatin1(name));
        return item;
    };
    QMenu* file = menu("itmFile", "&File");
    file->addActions({actFileAdd, actFileStart});
    file->addSeparator();
    file->addAction(actFileProperties);
    file->addSeparator();
    file->addAction(actFileExit);
    menu("itmEdit", "&Edit")->addActions({actEditDelete, actEditClear, actEditMoveUp, actEditMoveDown});
    menu("itmTools", "&Tools")->addAction(actToolsOptions);
    QMenu* help = menu("itmHelp", "&Help");
    help->addActions({actHelpHelp, actHelpQuickStartGuide});
    help->addSeparator();
    help->addActions({actHelpCheckForUpdates, actHelpVisitProductHomePage});
    help->addSeparator();
    help->addAction(actHelpAbout);

    tbToolbar = addToolBar(QString());
    SetUpToolbar(tbToolbar, QStringLiteral("tbToolbar"), Qt::ToolButtonTextUnderIcon);
    tbToolbar->addActions({actFileAdd, actEditDelete, actEditClear, actEditMoveUp, actEditMoveDown});
    tbToolbar->addSeparator();
    tbToolbar->addAction(actFileStart);

    pmFiles = new QMenu(this);
    pmFiles->setObjectName(QStringLiteral("pmFiles"));
    pmFiles->addActions({actFileAdd, actEditDelete, actEditClear, actEditMoveUp, actEditMoveDown});
    pmFiles->addSeparator();
    pmFiles->addAction(actFileProperties);
}

void TMainForm::CreateClientArea()
{
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->installEventFilter(this);
    setCentralWidget(pnlClient);

    pnlFiles = new QWidget(pnlClient);
    pnlFiles->setObjectName(QStringLiteral("pnlFiles"));
    lvFiles = new QTreeView(pnlFiles);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    FModel = new TFileListModel(*FFiles, this);
    lvFiles->setModel(FModel);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setItemsExpandable(false);
    lvFiles->setUniformRowHeights(true);
    lvFiles->setAllColumnsShowFocus(true);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setSortingEnabled(false);
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = lvFiles->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->resizeSection(TFileListModel::colName, 250);
    header->resizeSection(TFileListModel::colDuration, 100);
    header->resizeSection(TFileListModel::colTarget, 100);
    lvFiles->viewport()->installEventFilter(this);
    connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { lvFilesSelectItem(); }); });
    connect(lvFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmFiles->popup(lvFiles->viewport()->mapToGlobal(pos)); });

    lblProfile = new QLabel(QStringLiteral("Profile:"), pnlFiles);
    lblProfile->setObjectName(QStringLiteral("lblProfile"));
    cbProfile = new QComboBox(pnlFiles);
    cbProfile->setObjectName(QStringLiteral("cbProfile"));
    cbProfile->setEditable(false);
    cbProfile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblProfile->setBuddy(cbProfile);
    connect(cbProfile, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { cbProfilePropertiesChange(); }); });
    btnSettings = new QPushButton(pnlFiles);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    TlxActionLink::Link(btnSettings, actProfileSettings);

    lblOutput = new QLabel(QStringLiteral("Output:"), pnlFiles);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    auto* output = new TButtonEdit(pnlFiles);
    edtOutput = output;
    edtOutput->setObjectName(QStringLiteral("edtOutput"));
    edtOutput->setReadOnly(true);
    QPalette infoTip = edtOutput->palette();
    infoTip.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    infoTip.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
    edtOutput->setPalette(infoTip);
    lblOutput->setBuddy(edtOutput);
    btnOutputBrowse = output->Button();
    btnOutputBrowse->setObjectName(QStringLiteral("btnOutputBrowse"));
    connect(btnOutputBrowse, &QToolButton::clicked, this,
            [this] { Guarded([this] { edtOutputPropertiesButtonClick(); }); });
    btnOpen = new QPushButton(pnlFiles);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    TlxActionLink::Link(btnOpen, actOpenOutputFolder);

    auto* layout = new QGridLayout(pnlFiles);
    layout->setContentsMargins(Margin, Margin, SeparatorLeft - Margin - FilesWidth, Margin);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(6);
    layout->addWidget(lvFiles, 0, 0, 1, 3);
    layout->addWidget(lblProfile, 1, 0);
    layout->addWidget(cbProfile, 1, 1);
    layout->addWidget(btnSettings, 1, 2);
    layout->addWidget(lblOutput, 2, 0);
    layout->addWidget(edtOutput, 2, 1);
    layout->addWidget(btnOpen, 2, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);

    sep = new QFrame(pnlClient);
    sep->setObjectName(QStringLiteral("sep"));
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);

    lblQuickStartGuide = new TlxLinkLabel(pnlClient);
    lblQuickStartGuide->setObjectName(QStringLiteral("lblQuickStartGuide"));
    lblQuickStartGuide->setText(QStringLiteral("Getting Started"));
    connect(lblQuickStartGuide, &TlxLinkLabel::Clicked, this,
            [this] { Guarded([this] { actHelpQuickStartGuideExecute(); }); });
    lblVisitProductHomePage = new TlxLinkLabel(pnlClient);
    lblVisitProductHomePage->setObjectName(QStringLiteral("lblVisitProductHomePage"));
    lblVisitProductHomePage->setText(QStringLiteral("Visit Product Home Page"));
    connect(lblVisitProductHomePage, &TlxLinkLabel::Clicked, this,
            [this] { Guarded([this] { actHelpVisitProductHomePageExecute(); }); });
}

void TMainForm::CreatePreview()
{
    pnlPreview = new TPreviewPanel(pnlClient);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setGeometry(PreviewPanel);

    lblPreviewPosition = new QLabel(pnlClient);
    lblPreviewPosition->setObjectName(QStringLiteral("lblPreviewPosition"));
    lblPreviewPosition->setAlignment(Qt::AlignCenter);
    lblPreviewPosition->setGeometry(PreviewPanel.left(), PreviewLabelTop, PreviewLabelWidth,
                                    std::max(13, lblPreviewPosition->sizeHint().height()));

    tbPreviewProgress = new TPreviewTrackBar(pnlClient);
    tbPreviewProgress->setObjectName(QStringLiteral("tbPreviewProgress"));
    QRect bar = PreviewTrackBar;
    bar.moveTop(std::max(bar.top(), lblPreviewPosition->geometry().bottom() + 1));
    tbPreviewProgress->setGeometry(bar);
    connect(tbPreviewProgress, &TPreviewTrackBar::MouseDown, this,
            [this](Qt::MouseButton button) { Guarded([&] { tbPreviewProgressMouseDown(button); }); });
    connect(tbPreviewProgress, &TPreviewTrackBar::MouseUp, this,
            [this](Qt::MouseButton button) { Guarded([&] { tbPreviewProgressMouseUp(button); }); });

    tbPreview = new QToolBar(pnlClient);
    SetUpToolbar(tbPreview, QStringLiteral("tbPreview"), Qt::ToolButtonIconOnly);
    itmPreviewPlayPauseResume = new QToolButton(tbPreview);
    itmPreviewPlayPauseResume->setObjectName(QStringLiteral("itmPreviewPlayPauseResume"));
    itmPreviewPlayPauseResume->setDefaultAction(actPreviewPlay);
    tbPreview->addWidget(itmPreviewPlayPauseResume);
    itmPreviewStop = new QToolButton(tbPreview);
    itmPreviewStop->setObjectName(QStringLiteral("itmPreviewStop"));
    itmPreviewStop->setDefaultAction(actPreviewStop);
    tbPreview->addWidget(itmPreviewStop);
    // The mute box keeps a gap to the buttons.
    auto* gap = new QWidget(tbPreview);
    gap->setFixedWidth(MuteMargin);
    tbPreview->addWidget(gap);
    cbMute = new QCheckBox(QStringLiteral("Mute"), tbPreview);
    cbMute->setObjectName(QStringLiteral("cbMute"));
    cbMute->setMinimumWidth(MuteWidth);
    tbPreview->addWidget(cbMute);
    connect(cbMute, &QCheckBox::clicked, this, [this] { Guarded([this] { cbMuteClick(); }); });
    tbPreview->move(PreviewToolbar.x(), std::max(PreviewToolbar.y(), tbPreviewProgress->geometry().bottom() + 3));

    // Names for assistive technology for the controls without a caption;
    // the buttons take their command's caption.
    pnlPreview->setAccessibleName(QStringLiteral("Preview"));
    lblPreviewPosition->setAccessibleName(QStringLiteral("Position"));
    tbPreviewProgress->setAccessibleName(QStringLiteral("Position"));

    FPlayerBridge = std::make_unique<TPlayerBridge>(*ffplay);
    connect(FPlayerBridge.get(), &TPlayerBridge::FileOpen, this, &TMainForm::ffplayFileOpen, Qt::DirectConnection);
    connect(FPlayerBridge.get(), &TPlayerBridge::Position, this,
            [this](qint64 position) { Guarded([&] { ffplayPosition(position); }); });
    connect(FPlayerBridge.get(), &TPlayerBridge::State, this,
            [this](TPlayState state) { Guarded([&] { ffplayState(state); }); });
}

void TMainForm::ArrangeClient()
{
    const int height = pnlClient->height();
    pnlFiles->setGeometry(0, 0, SeparatorLeft, height);
    pnlFiles->layout()->activate();
    sep->setGeometry(SeparatorLeft, Margin, SeparatorWidth, height - 2 * Margin);
    tbPreview->adjustSize();  // the mute box's caption as translated
    CentreLinkLabels();
}

// Each link label sits centred right of the separator, level with the row
// of the profile box and of the output box.
void TMainForm::CentreLinkLabels()
{
    const int right = sep->x() + sep->width();
    const int width = pnlClient->width();
    const auto place = [&](TlxLinkLabel* label, const QWidget* row) {
        label->adjustSize();
        const int left = right + (width - (right + label->width())) / 2;
        const QRect at = row->geometry();
        label->move(left, at.top() + (at.height() - label->height()) / 2);
    };
    place(lblQuickStartGuide, cbProfile);
    place(lblVisitProductHomePage, edtOutput);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlClient && event->type() == QEvent::Resize) {
        ArrangeClient();
    } else if (lvFiles && watched == lvFiles->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Guarded([this] { lvFilesDblClick(); });
            return true;
        }
    }
    return TlxMainBaseForm::eventFilter(watched, event);
}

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
    lvFiles->selectionModel()->setCurrentIndex(index,
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lvFiles->scrollTo(index);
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
    actFileStart->setEnabled(count > 0);
    actFileProperties->setEnabled(row >= 0);
    actEditDelete->setEnabled(row >= 0);
    actEditClear->setEnabled(count > 0);
    actEditMoveUp->setEnabled(row > 0);
    actEditMoveDown->setEnabled(row >= 0 && row < count - 1);
    actProfileSettings->setEnabled(haveProfile);
    pmFiles->setDefaultAction(row >= 0 ? actFileProperties : actFileAdd);
    actPreviewPlay->setEnabled(row >= 0);
}

void TMainForm::AddFile(const std::string& fileName)
{
    const TToBeConvertedFile* selected = SelectedEntry();
    const TProfile* source = selected ? selected->Profile() : ComboProfile();
    if (!source)
        return;
    FModel->Append(fileName, source->Clone());
    FillRow(FModel->rowCount() - 1);
}

void TMainForm::AddFiles(const QStringList& fileNames)
{
    for (const QString& fileName : fileNames) {
        try {
            AddFile(fileName.toStdString());
        } catch (const std::exception& error) {
            TMsgBoxUtils::ShowError(Q(error.what()), this);
            return;
        }
    }
}

void TMainForm::actFileAddExecute()
{
    AddFiles(TOvxDialogFactory::Dialogs().ChooseFiles(this, OpenDialogFilter));
}

void TMainForm::actFileStartExecute()
{
    FConversion(*FFiles, this);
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
    lvFiles->selectionModel()->clear();
    UpdateCommands();
}

void TMainForm::actEditClearExecute()
{
    FModel->Clear();
    UpdateCommands();
}

void TMainForm::actEditMoveUpExecute()
{
    const int row = SelectedRow();
    if (row <= 0)
        return;
    FModel->MoveUp(row);
    FillRow(row - 1);
}

void TMainForm::actEditMoveDownExecute()
{
    const int row = SelectedRow();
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
    THelpUtils::ShowHelp(TLocal::Instance().HelpFile(), "about.html");
}

void TMainForm::actHelpQuickStartGuideExecute()
{
    THelpUtils::ShowHelp(TLocal::Instance().HelpFile(), "GettingStarted.html");
}

void TMainForm::actHelpCheckForUpdatesExecute()
{
    TOvxOnlineCommands::CheckForUpdates(this);
}

void TMainForm::actHelpVisitProductHomePageExecute()
{
    TShellUtils::ShellOpen(TLocal::Instance().ProductWebsiteURL());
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
    TUIUtils::SuspendEvent(cbProfile, "currentIndexChanged", true);
    if (libraryChanged)
        TOvxUtils::FillProfileCombo(cbProfile, *FProfiles, displayName);
    else
        SelectProfileItem(*cbProfile, displayName);
    TUIUtils::SuspendEvent(cbProfile, "currentIndexChanged", false);
    if (entry)
        FillRow(row);
    else
        UpdateCommands();
}

void TMainForm::actOpenOutputFolderExecute()
{
    TShellUtils::ShellOpenFile(edtOutput->text().toStdString());
}

void TMainForm::edtOutputPropertiesButtonClick()
{
    TOptions& options = TOptions::Instance();
    const QString folder = TOvxDialogFactory::Dialogs().ChooseFolder(
        this, Q(TOvxRSStore::Instance().SelectOutputFolderCaption()), Q(options.OutputPath()));
    if (folder.isEmpty())
        return;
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
        TUIUtils::SuspendEvent(cbProfile, "currentIndexChanged", true);
        SelectProfileItem(*cbProfile, entry->Profile()->DisplayName());
        TUIUtils::SuspendEvent(cbProfile, "currentIndexChanged", false);
    }
    UpdateCommands();
}

void TMainForm::lvFilesDblClick()
{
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
        entry->SetProfile(profile->Clone().release());
        FillRow(row);
    } else {
        UpdateCommands();
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // No sound goes on once the window has gone.
    ffplay->Stop(true);
    TlxMainBaseForm::closeEvent(event);
}

void TMainForm::actPreviewPlayExecute()
{
    // A file that cannot be played leaves the preview as it is.
    if (const TToBeConvertedFile* entry = SelectedEntry())
        ffplay->Open(entry->FileName(), pnlPreview);
}

void TMainForm::actPreviewPauseExecute()
{
    ffplay->TogglePause();
}

void TMainForm::actPreviewResumeExecute()
{
    ffplay->TogglePause();
}

void TMainForm::actPreviewStopExecute()
{
    ffplay->Stop(true);
}

void TMainForm::cbMuteClick()
{
    ffplay->SetMute(cbMute->isChecked());
    TOptions::Instance().SetPreviewMute(cbMute->isChecked());
}

void TMainForm::ffplayFileOpen(int64_t duration, int, int, int& screenWidth, int& screenHeight)
{
    // The bar counts milliseconds, rounded up.
    int64_t maximum = duration < 0 ? 0 : (duration + 999) / 1000;
    if (maximum > std::numeric_limits<int32_t>::max())
        maximum = MaxTrackBarMaximum;
    tbPreviewProgress->setMaximum(static_cast<int>(maximum));
    tbPreviewProgress->setValue(0);
    FPreviewDuration = duration;
    // The picture fills the panel.
    pnlPreview->ClientSize(screenWidth, screenHeight);
}

void TMainForm::ffplayPosition(int64_t position)
{
    if (FPreviewDuration == 0)
        return;
    if (FPreviewDuration > 0) {
        const int64_t maximum = tbPreviewProgress->maximum();
        const int64_t at = static_cast<int64_t>(static_cast<double>(maximum) * static_cast<double>(position)
                                                / static_cast<double>(FPreviewDuration));
        tbPreviewProgress->setValue(static_cast<int>(std::clamp<int64_t>(at, 0, maximum)));
    }
    UpdatePositionLabel();
}

void TMainForm::UpdatePositionLabel()
{
    lblPreviewPosition->setText(
        Q(TOvxUtils::FormatDuration(ffplay->CurrentPosition()) + " / " + TOvxUtils::FormatDuration(FPreviewDuration)));
}

void TMainForm::ShowPlayPauseResume(QAction* action)
{
    QAction* shown = itmPreviewPlayPauseResume->defaultAction();
    if (shown == action)
        return;
    // The item holds one action at a time (more would make it a menu button).
    itmPreviewPlayPauseResume->removeAction(shown);
    itmPreviewPlayPauseResume->setDefaultAction(action);
    itmPreviewPlayPauseResume->setAccessibleName(TAccessibleNames::StripAccessKeys(action->text()));
    tbPreview->update();
}

void TMainForm::ffplayState(TPlayState state)
{
    switch (state) {
    case psPlay:
    case psResume:
        actPreviewPlay->setEnabled(false);
        actPreviewPause->setEnabled(true);
        actPreviewResume->setEnabled(false);
        actPreviewStop->setEnabled(true);
        ShowPlayPauseResume(actPreviewPause);
        break;
    case psPause:
    case psStep:
        actPreviewPlay->setEnabled(false);
        actPreviewPause->setEnabled(false);
        actPreviewResume->setEnabled(true);
        actPreviewStop->setEnabled(true);
        ShowPlayPauseResume(actPreviewResume);
        break;
    case psStop:
        actPreviewPlay->setEnabled(SelectedRow() >= 0);
        actPreviewPause->setEnabled(false);
        actPreviewResume->setEnabled(false);
        actPreviewStop->setEnabled(false);
        ShowPlayPauseResume(actPreviewPlay);
        FPreviewDuration = 0;
        lblPreviewPosition->clear();
        tbPreviewProgress->setValue(0);
        tbPreviewProgress->setMaximum(0);
        pnlPreview->Clear();
        lblPreviewPosition->update();
        tbPreviewProgress->update();
        break;
    case psEnd:
        // At the end the preview rewinds and waits, showing Play. A file of
        // unknown length plays on to its end and stays there.
        if (FPreviewDuration > 0 && ffplay->CurrentPosition() >= FPreviewDuration) {
            ffplay->Seek(0);
            ffplay->Pause();
        }
        break;
    }
}

void TMainForm::tbPreviewProgressMouseDown(Qt::MouseButton button)
{
    if (button != Qt::LeftButton || FPreviewDuration == 0 || tbPreviewProgress->maximum() == 0)
        return;
    FDragging = true;
    FWasPlaying = itmPreviewPlayPauseResume->defaultAction() == actPreviewPause;
    if (FWasPlaying)
        ffplay->Pause();
}

void TMainForm::tbPreviewProgressMouseUp(Qt::MouseButton)
{
    if (!FDragging)
        return;
    FDragging = false;
    const int maximum = tbPreviewProgress->maximum();
    int64_t target = maximum > 0 ? static_cast<int64_t>(static_cast<double>(tbPreviewProgress->value())
                                                        * static_cast<double>(FPreviewDuration) / maximum)
                                 : 0;
    // Whole seconds: up while inside the file, else the last whole second.
    if (target < FPreviewDuration)
        target = (target + MicrosecondsPerSecond - 1) / MicrosecondsPerSecond * MicrosecondsPerSecond;
    if (target >= FPreviewDuration)
        target = FPreviewDuration / MicrosecondsPerSecond * MicrosecondsPerSecond;
    // The player's position and state reports stay away from the bar
    // meanwhile.
    {
        TUIUtils::SuspendEvent(FPlayerBridge.get(), "Position", true);
        struct TRestore {
            ~TRestore() { TUIUtils::SuspendEvent(Bridge, "Position", false); }
            QObject* Bridge;
        } restore{FPlayerBridge.get()};
        ffplay->Seek(target);
    }
    if (FWasPlaying)
        ffplay->Resume();
}
