// The main window's commands, menus, toolbar and client area, and where the
// parts of the client area go.
#include "gui/main/MainForm.h"

#include "conversion/ToBeConvertedFile.h"
#include "gui/common/UIUtils.h"
#include "gui/common/lxLinkLabel.h"
#include "gui/i18n/lxActionLink.h"
#include "gui/main/ButtonEdit.h"
#include "gui/main/FileAdder.h"
#include "gui/main/FileListModel.h"
#include "gui/player/PreviewPane.h"
#include "gui/profiles/ProfileComboBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

namespace {

// The client area and where its parts meet: the file side left of the
// separator, the preview pane right of it, from the left end of its
// position bar to the window's edge.
constexpr int SeparatorLeft = 494;
// Covers x 494 and 495, so four pixels stay free before the preview pane at 500.
constexpr int SeparatorWidth = 2;
constexpr int Margin = 8;
constexpr int FilesWidth = 480;  // the three columns and a scroll bar
constexpr int PreviewLeft = 500;

}  // namespace

// Makes each command once and ties it to its handler. CreateMenus and CreateClientArea put the
// pointers set here into menus, toolbar and buttons, so this has to run before both. The form is
// the parent of the actions and deletes them.
void TMainForm::CreateActions()
{
    // Takes the member pointer by reference, so that the new action lands in the form's own field.
    const auto make = [this](QAction*& action, const char* name, const char* caption, const char* icon = nullptr) {
        action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        // The name is a file name without folder and ending: "add" gives ":/icons/add.svg". An
        // action made without one has only its caption, which does for the menus; those on the
        // toolbar all name an icon.
        if (icon)
            action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
    };
    make(actFileAdd, "actFileAdd", "&Add...", "add");
    make(actFileStart, "actFileStart", "&Start Convert", "start");
    make(actFileProperties, "actFileProperties", "&Properties...");
    make(actFileExit, "actFileExit", "E&xit");
    make(actEditDelete, "actEditDelete", "&Delete", "delete");
    make(actEditClear, "actEditClear", "&Clear", "clear");
    make(actEditRemoveConverted, "actEditRemoveConverted", "&Remove Converted Files");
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

    // A shortcut takes effect once its action has been added to a widget, which CreateMenus does.
    actFileAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The first key of the list is the one the menu shows, so F5 is displayed and Ctrl+S works
    // beside it.
    actFileStart->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_S)});
    actHelpHelp->setShortcut(QKeySequence(Qt::Key_F1));

    // Drops the signal's checked flag and runs the handler inside Guarded. A new command should be
    // connected through this too, or its handler runs outside Guarded.
    const auto on = [this](QAction* action, void (TMainForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(actFileAdd, &TMainForm::actFileAddExecute);
    on(actFileStart, &TMainForm::actFileStartExecute);
    on(actFileProperties, &TMainForm::actFilePropertiesExecute);
    // Connected directly, as close() returns a bool and so does not fit the handler type that `on`
    // takes.
    connect(actFileExit, &QAction::triggered, this, &TMainForm::close);
    on(actEditDelete, &TMainForm::actEditDeleteExecute);
    on(actEditClear, &TMainForm::actEditClearExecute);
    on(actEditRemoveConverted, &TMainForm::actEditRemoveConvertedExecute);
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
}

// Puts the same action objects into the menu bar, the toolbar and the list's popup menu, so a
// change to an action, such as disabling it, shows in all of them at once.
void TMainForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("tbMainMenu"));
    // Otherwise a right click on the bar would go on to the main window, whose standard menu lets
    // the user hide the toolbar.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The bar owns the menus and shows them in the order of these calls.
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
    menu("itmEdit", "&Edit")
        ->addActions({actEditDelete, actEditClear, actEditRemoveConverted, actEditMoveUp, actEditMoveDown});
    menu("itmTools", "&Tools")->addAction(actToolsOptions);
    QMenu* help = menu("itmHelp", "&Help");
    help->addActions({actHelpHelp, actHelpQuickStartGuide});
    help->addSeparator();
    help->addActions({actHelpCheckForUpdates, actHelpVisitProductHomePage});
    help->addSeparator();
    help->addAction(actHelpAbout);

    tbToolbar = addToolBar(QString());
    TUIUtils::SetUpToolbar(tbToolbar, QStringLiteral("tbToolbar"), Qt::ToolButtonTextUnderIcon);
    tbToolbar->addActions({actFileAdd, actEditDelete, actEditClear, actEditMoveUp, actEditMoveDown});
    tbToolbar->addSeparator();
    tbToolbar->addAction(actFileStart);

    // Belongs to no widget's menu handling yet: CreateClientArea connects the list's context menu
    // request to it.
    pmFiles = new QMenu(this);
    pmFiles->setObjectName(QStringLiteral("pmFiles"));
    pmFiles->addActions({actFileAdd, actEditDelete, actEditClear, actEditMoveUp, actEditMoveDown});
    pmFiles->addSeparator();
    pmFiles->addAction(actFileProperties);
}

// Builds the widgets and their connections. Only the file side has a layout of its own; the
// separator, the links and the preview pane get their places from ArrangeClient. FFiles must exist
// by now, as the model and the adder are built on it.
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
    // A view does not take ownership of its model, so the form is made the parent.
    FModel = new TFileListModel(*FFiles, this);
    lvFiles->setModel(FModel);
    // Runs later, for files the adder has finished with. FAddProfile is read at that moment, not
    // now, so it must point to a profile whenever files arrive. Only the last row is then filled:
    // if the list had three rows and one was appended, that is row 3.
    FAdder = new TFileAdder(FFiles->Probe(), this, [this](const std::vector<TDurationScan::TResult>& files) {
        FModel->Append(files, *FAddProfile);
        FillRow(FModel->rowCount() - 1);
    });
    connect(FAdder, &TFileAdder::Ended, this, &TMainForm::AddingEnded);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setItemsExpandable(false);
    // Lets the view measure one row and use its height for the rest, so no row may be made taller
    // than the others.
    lvFiles->setUniformRowHeights(true);
    lvFiles->setAllColumnsShowFocus(true);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows keep the order of the model.
    lvFiles->setSortingEnabled(false);
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = lvFiles->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    // The columns take 250 + 100 + 100 = 450 of the 480 pixels in FilesWidth, which leaves 30 for
    // the frame and a vertical scroll bar. Widen a column and a horizontal scroll bar may appear.
    header->resizeSection(TFileListModel::colName, 250);
    header->resizeSection(TFileListModel::colDuration, 100);
    header->resizeSection(TFileListModel::colTarget, 100);
    // Mouse and drop events of a scrolling view arrive at its viewport, so a filter on the view
    // itself would miss them.
    lvFiles->viewport()->installEventFilter(this);
    // The selection model was created by setModel above. Setting another model would replace it
    // and leave this connection on the old one.
    connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { lvFilesSelectItem(); }); });
    // The position is in the viewport's coordinates; mapped from the view instead, the menu would
    // open too high by the height of the header.
    connect(lvFiles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmFiles->popup(lvFiles->viewport()->mapToGlobal(pos)); });

    lblProfile = new QLabel(QStringLiteral("Profile:"), pnlFiles);
    lblProfile->setObjectName(QStringLiteral("lblProfile"));
    cbProfile = new QComboBox(pnlFiles);
    cbProfile->setObjectName(QStringLiteral("cbProfile"));
    cbProfile->setEditable(false);
    // Keeps a long profile name from widening the box and upsetting the grid.
    cbProfile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblProfile->setBuddy(cbProfile);
    // The signal also comes when code changes the index, for instance while the box is being
    // filled, so the handler cannot take it for a choice by the user.
    connect(cbProfile, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { cbProfilePropertiesChange(); }); });
    btnSettings = new QPushButton(pnlFiles);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    TlxActionLink::Link(btnSettings, actProfileSettings);

    lblOutput = new QLabel(QStringLiteral("Output:"), pnlFiles);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    // The local variable keeps the full type, as Button() is needed below.
    auto* output = new TButtonEdit(pnlFiles);
    edtOutput = output;
    edtOutput->setObjectName(QStringLiteral("edtOutput"));
    edtOutput->setReadOnly(true);
    // A copy with two colours changed, so the field looks like a tool tip and not like a box to
    // type in.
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
    // The right margin comes to 494 - 8 - 480 = 6, which leaves the grid exactly FilesWidth.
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
    // The middle column takes the spare width and the list's row the spare height, so both boxes
    // stay at the bottom at their natural height.
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);

    sep = new QFrame(pnlClient);
    sep->setObjectName(QStringLiteral("sep"));
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);

    lblQuickStartGuide = new TlxLinkLabel(pnlClient);
    lblQuickStartGuide->setObjectName(QStringLiteral("lblQuickStartGuide"));
    lblQuickStartGuide->setText(QStringLiteral("Getting Started"));
    // Calls the handler itself and not the action, so disabling the action would not stop the
    // link.
    connect(lblQuickStartGuide, &TlxLinkLabel::Clicked, this,
            [this] { Guarded([this] { actHelpQuickStartGuideExecute(); }); });
    lblVisitProductHomePage = new TlxLinkLabel(pnlClient);
    lblVisitProductHomePage->setObjectName(QStringLiteral("lblVisitProductHomePage"));
    lblVisitProductHomePage->setText(QStringLiteral("Visit Product Home Page"));
    connect(lblVisitProductHomePage, &TlxLinkLabel::Clicked, this,
            [this] { Guarded([this] { actHelpVisitProductHomePageExecute(); }); });

    FPreview = new TPreviewPane(pnlClient);
}

// Places everything by hand from the panel's present size. The link labels come last, because they
// are placed by the separator and by the rows of the file side.
void TMainForm::ArrangeClient()
{
    const int height = pnlClient->height();
    pnlFiles->setGeometry(0, 0, SeparatorLeft, height);
    // Lays the grid out now rather than at a later event; otherwise CentreLinkLabels could read
    // old positions of the two boxes.
    pnlFiles->layout()->activate();
    sep->setGeometry(SeparatorLeft, Margin, SeparatorWidth, height - 2 * Margin);
    FPreview->move(PreviewLeft, 0);
    // The pane gets what is left of the width: 400 in a client area 900 wide.
    FPreview->Arrange(pnlClient->width() - PreviewLeft);
    CentreLinkLabels();
}

// Each link label sits centred right of the separator, level with the row
// of the profile box and of the output box.
void TMainForm::CentreLinkLabels()
{
    const int right = sep->x() + sep->width();
    const int width = pnlClient->width();
    const auto place = [&](TlxLinkLabel* label, const QWidget* row) {
        // Comes first, as the label's width and height are used below and may be out of date after
        // a change of text or font.
        label->adjustSize();
        // With the separator ending at 496, a width of 900 and a label of 100, this gives 496 +
        // (900 - 596) / 2 = 648, leaving 152 on either side.
        const int left = right + (width - (right + label->width())) / 2;
        // These coordinates are relative to pnlFiles, the label's to pnlClient. They agree only
        // because pnlFiles sits at 0, 0; if it moves, the position has to be mapped.
        const QRect at = row->geometry();
        label->move(left, at.top() + (at.height() - label->height()) / 2);
    };
    place(lblQuickStartGuide, cbProfile);
    place(lblVisitProductHomePage, edtOutput);
}

