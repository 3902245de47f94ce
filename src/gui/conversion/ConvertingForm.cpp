/*
 * Runs a batch conversion in a modal dialog of fixed size: it builds the run, shows its rows and
 * progress, and turns button presses into calls on it. Execute constructs the window, runs its
 * modal loop and then destroys it, while the first showEvent queues the start of the run. Events
 * come back through the bridge to the model, the progress bar and RunEnded. Cancel, Exit and the
 * end of the session pass through FormCloseQuery, which FAsking guards against nesting. While
 * FHiddenByMinimize is set, the dialog is hidden behind its minimized owner, and eventFilter
 * watches that owner to bring it back.
 */
#include "gui/conversion/ConvertingForm.h"

#include "conversion/ConversionRun.h"
#include "conversion/MediaEncoderAdapter.h"
#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "gui/conversion/ConversionRunBridge.h"
#include "gui/conversion/ConvertingListModel.h"
#include "gui/i18n/lxActionLink.h"
#include "i18n/OvxMessages.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QShowEvent>
#include <QTreeView>

#include <algorithm>
#include <exception>

namespace {

constexpr int ClientWidth = 591;
constexpr int ClientHeight = 323;
// Widths in the order of TColumn. They add up to 530 of the 591 pixels of ClientWidth; a column
// added to the enum without a width here would get 0.
constexpr int ColumnWidths[TConvertingListModel::ColumnCount] = {250, 80, 80, 120};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The busy cursor for the life of the object.
class THourglass {
public:
    THourglass() { TUIUtils::ShowHourglass(true); }
    ~THourglass() { TUIUtils::ShowHourglass(false); }
    // A copy would switch the cursor back a second time for a single switch on.
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

// Ties a button to a command; screen readers name it like the command.
void Bind(QPushButton* button, QAction* action)
{
    TlxActionLink::Link(button, action);
    // As long as no icon text is set, iconText is the caption without its "&" marker, so a
    // mnemonic does not end up in the spoken name.
    button->setAccessibleName(action->iconText());
}

QAction* NewAction(QWidget* form, const char* name, const char* caption)
{
    auto* action = new QAction(QString::fromLatin1(caption), form);
    action->setObjectName(QString::fromLatin1(name));
    form->addAction(action);
    return action;
}

}  // namespace

void TConvertingForm::Execute(TToBeConvertedFileList& files, QWidget* owner)
{
    Execute(files, owner, TMediaEncoderAdapter::Create(), TConversionSettings::FromOptions());
}

void TConvertingForm::Execute(TToBeConvertedFileList& files, QWidget* owner,
                              std::unique_ptr<IConversionEncoder> encoder, TConversionSettings settings)
{
    QWidget* parent = TUIUtils::OwnerOrDefault(owner, false);
    std::unique_ptr<TConvertingForm> form;
    try {
        // Building opens every source once, on this thread.
        const THourglass hourglass;
        // The hourglass is local to the try block, so the normal cursor is back before the handler
        // shows its error box.
        form = std::make_unique<TConvertingForm>(files, parent, std::move(encoder), std::move(settings));
    } catch (const std::exception& e) {
        TMsgBoxUtils::ShowError(Q(e.what()), parent);
        return;
    }
    form->ShowModal();
    const THourglass hourglass;  // stopping the tasks may take a moment
    // Destroyed explicitly while the hourglass is alive: left to the end of the scope, the form
    // would go after it, since it was declared first.
    form.reset();
}

TConvertingForm::TConvertingForm(TToBeConvertedFileList& files, QWidget* owner,
                                 std::unique_ptr<IConversionEncoder> encoder, TConversionSettings settings)
    : TlxBaseForm(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                             | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ConvertingForm"));
    setWindowTitle(QStringLiteral("Converting"));
    if (owner)
        setWindowIcon(owner->window()->windowIcon());
    // The order matters: LayOut measures the captions and SetAccessibleNames copies them, so both
    // need the controls to exist and their texts to be settled.
    CreateControls();
    FormCreated();
    LayOut();
    SetAccessibleNames();

    // The settings are read here because they are moved into the run below.
    cbOpenOutput->setChecked(settings.OpenOutputFolder);
    cbShutDown->setChecked(settings.ShutDown);
    // The bar counts in pixels.
    pbProgress->setRange(0, std::max(1, pbProgress->width()));
    pbProgress->setValue(0);
    // The run gets the bar's maximum as its scale, so the positions it reports can go to setValue
    // unconverted. For a bar 569 pixels wide both ends count from 0 to 569.
    FRun = std::make_unique<TConversionRun>(files, std::move(encoder), std::move(settings), pbProgress->maximum());
    // The model has its lines before ConnectRun lets row events reach it.
    FModel->SetRun(FRun.get());
    ConnectRun();

    if (owner) {
        FOwnerWindow = owner->window();
        // The filter sees the owner being restored or closed while this window is hidden; it is
        // removed again in the destructor.
        FOwnerWindow->installEventFilter(this);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Without leave to ask, the session goes on and the run is closed.
        if (!manager.allowsInteraction()) {
            LetSessionEnd();
            return;
        }
        // The question is a window of its own, so it is asked between the check of
        // allowsInteraction and release, the span in which the session manager permits
        // interaction.
        const bool mayEnd = QueryEndSession();
        manager.release();
        if (!mayEnd)
            manager.cancel();
    });
}

TConvertingForm::~TConvertingForm()
{
    // FOwnerWindow is a QPointer and turns null if the owner was deleted first.
    if (FOwnerWindow)
        FOwnerWindow->removeEventFilter(this);
    // The model keeps a bare pointer to the run and must drop it before the run is destroyed. With
    // its lines cleared, a row event that still arrives while the tasks stop finds no line and is
    // ignored.
    if (FModel)
        FModel->SetRun(nullptr);
    FRun.reset();
}

void TConvertingForm::CreateControls()
{
    actResume = NewAction(this, "actResume", "Resume");
    actPause = NewAction(this, "actPause", "Pause");
    actCancel = NewAction(this, "actCancel", "Cancel");
    actExit = NewAction(this, "actExit", "Exit");
    connect(actPause, &QAction::triggered, this, &TConvertingForm::actPauseExecute);
    connect(actResume, &QAction::triggered, this, &TConvertingForm::actResumeExecute);
    // Cancel and Exit both just close the window; QDialog turns the close of a visible dialog into
    // reject, where FormCloseQuery decides.
    connect(actCancel, &QAction::triggered, this, &QWidget::close);
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    FModel = new TConvertingListModel(this);
    lvFiles = new QTreeView(this);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setModel(FModel);
    lvFiles->setRootIsDecorated(false);
    lvFiles->setUniformRowHeights(true);
    lvFiles->setItemsExpandable(false);
    lvFiles->setAllColumnsShowFocus(true);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = lvFiles->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < TConvertingListModel::ColumnCount; ++column)
        header->resizeSection(column, ColumnWidths[column]);
    // The selected row stays marked when the list loses the focus.
    QPalette palette = lvFiles->palette();
    // The inactive colour group gets the active group's selection colours.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    lvFiles->setPalette(palette);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(false);

    cbOpenOutput = new QCheckBox(QStringLiteral("Open the output folder after conversion"), this);
    cbOpenOutput->setObjectName(QStringLiteral("cbOpenOutput"));
    cbShutDown = new QCheckBox(QStringLiteral("Shut down computer after conversion"), this);
    cbShutDown->setObjectName(QStringLiteral("cbShutDown"));

    btnResumePause = new QPushButton(this);
    btnResumePause->setObjectName(QStringLiteral("btnResumePause"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* button : {btnResumePause, btnCancel}) {
        button->setAutoDefault(false);
        // Hiding the pause button at the end leaves Exit where Cancel was.
        QSizePolicy policy = button->sizePolicy();
        // The layout goes on reserving the space of a hidden button.
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    // The button starts out as Pause, although the run begins only once the window is shown.
    Bind(btnResumePause, actPause);
    Bind(btnCancel, actCancel);
}

void TConvertingForm::LayOut()
{
    auto* choices = new QVBoxLayout;
    choices->addWidget(cbOpenOutput);
    choices->addWidget(cbShutDown);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(choices);
    bottom->addStretch(1);
    bottom->addWidget(btnResumePause, 0, Qt::AlignBottom);
    bottom->addWidget(btnCancel, 0, Qt::AlignBottom);
    // Both buttons as wide as the widest of the four captions, so that
    // rebinding never changes the layout.
    int width = 0;
    for (const QAction* action : {actResume, actPause, actCancel, actExit})
        width = std::max(width, btnCancel->fontMetrics().horizontalAdvance(action->iconText()));
    // The text gets one font height of room on either side. With a widest caption of 70 pixels and
    // a font height of 16 that makes 102, used unless the style's own size hint is larger.
    for (QPushButton* button : {btnResumePause, btnCancel})
        button->setMinimumWidth(std::max(button->sizeHint().width(), width + 2 * button->fontMetrics().height()));

    auto* main = new QVBoxLayout(this);
    main->addWidget(lvFiles, 1);
    main->addWidget(pbProgress);
    main->addLayout(bottom);

    // A fixed size: the designed one, or more when translated captions need it.
    const QSize needed = main->minimumSize();
    // Each dimension is decided separately: a layout that needs 640 by 300 gives a window of 640
    // by 323.
    setFixedSize(std::max(ClientWidth, needed.width()), std::max(ClientHeight, needed.height()));
    // Lays the controls out at once instead of on showing, because the constructor reads the width
    // of pbProgress next to set the range.
    main->activate();
}

void TConvertingForm::SetAccessibleNames()
{
    lvFiles->setAccessibleName(windowTitle());
    pbProgress->setAccessibleName(
        FModel->headerData(TConvertingListModel::colState, Qt::Horizontal).toString());
    for (QCheckBox* box : {cbOpenOutput, cbShutDown})
        box->setAccessibleName(box->text());
    for (QPushButton* button : {btnResumePause, btnCancel})
        button->setAccessibleName(TlxActionLink::ActionOf(button)->iconText());
}

void TConvertingForm::ConnectRun()
{
    // Needs FRun to exist. The bridge is a child of the window, so it outlives the run, which the
    // destructor discards first.
    FBridge = new TConversionRunBridge(*FRun, this);
    connect(FBridge, &TConversionRunBridge::RowChanged, FModel, &TConvertingListModel::RowChanged);
    connect(FBridge, &TConversionRunBridge::ProgressChanged, pbProgress, &QProgressBar::setValue);
    connect(FBridge, &TConversionRunBridge::RunEnded, this, &TConvertingForm::RunEnded);
    // The choices count as soon as they are made, and are remembered.
    connect(cbOpenOutput, &QCheckBox::clicked, this, [this](bool checked) { FRun->SetOpenOutputFolder(checked); });
    // The signal is clicked and not toggled, as setChecked does not emit it; only a click reaches
    // the run, never a value set by code.
    connect(cbShutDown, &QCheckBox::clicked, this, [this](bool checked) { FRun->SetShutDown(checked); });
}

void TConvertingForm::showEvent(QShowEvent* event)
{
    TlxBaseForm::showEvent(event);
    // The run starts once the window is on screen, and only the first time.
    if (FStarted)
        return;
    // ShowAgain also shows the window and comes through here, so without the flag restoring it
    // would start the run again.
    FStarted = true;
    // Queued, so that the start waits until the show event has been handled and control is back in
    // the event loop.
    QMetaObject::invokeMethod(this, [this] { FRun->Start(); }, Qt::QueuedConnection);
}

void TConvertingForm::actPauseExecute()
{
    // The button changes only if the run reports itself paused afterwards; otherwise it goes on
    // offering Pause.
    FRun->Pause();
    if (FRun->Paused())
        Bind(btnResumePause, actResume);
}

void TConvertingForm::actResumeExecute()
{
    FRun->Resume();
    Bind(btnResumePause, actPause);
}

void TConvertingForm::RunEnded()
{
    // The button may be bound to either action when the run ends, so both are hidden.
    actPause->setVisible(false);
    actResume->setVisible(false);
    Bind(btnCancel, actExit);
}

bool TConvertingForm::FormCloseQuery()
{
    // The question runs its own event loop, in which another close or session request can arrive.
    // That one is refused while the first waits for its answer.
    if (FAsking)
        return false;
    FAsking = true;
    // The question is handed over as a callback, which leaves it to the run whether to ask at all.
    const bool mayClose = FRun->CloseQuery([this] {
        return TMsgBoxUtils::Confirm(Q(TOvxRSStore::Instance().QueryCancelConvert()), 1, this);
    });
    FAsking = false;
    if (!mayClose)
        update();
    return mayClose;
}

void TConvertingForm::reject()
{
    // On a refusal the base is not called, so the dialog stays visible and QDialog ignores the
    // close event that led here.
    if (FormCloseQuery())
        TlxBaseForm::reject();
}

bool TConvertingForm::QueryEndSession()
{
    if (!FormCloseQuery())
        return false;
    LetSessionEnd();
    return true;
}

void TConvertingForm::LetSessionEnd()
{
    // CloseNow goes through FormCloseQuery again; this keeps the user from being asked a second
    // time.
    FRun->SetConfirmClose(false);
    // The run is closed down before the session ends the program.
    QMetaObject::invokeMethod(this, &TConvertingForm::CloseNow, Qt::QueuedConnection);
}

void TConvertingForm::CloseNow()
{
    // A hidden dialog's close would not end its modal loop.
    ShowAgain();
    close();
}

void TConvertingForm::changeEvent(QEvent* event)
{
    TlxBaseForm::changeEvent(event);
    // Queued, so that the window is not hidden in the middle of its own state change. Without an
    // owner it minimizes like an ordinary window.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && FOwnerWindow)
        QMetaObject::invokeMethod(this, &TConvertingForm::MinimizeApplication, Qt::QueuedConnection);
}

void TConvertingForm::MinimizeApplication()
{
    // The call was queued, so the state is tested afresh: the window may have been restored or the
    // owner deleted meanwhile, or an earlier call may have hidden it already.
    if (!isMinimized() || !isVisible() || !FOwnerWindow || FHiddenByMinimize)
        return;
    // The whole program goes to the task bar; this window waits hidden until
    // its owner is restored. QWidget's hide keeps the modal loop running,
    // which QDialog's would end.
    FHiddenByMinimize = true;
    QWidget::setVisible(false);
    // Clears the minimized state while hidden, so that ShowAgain brings up an open window.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // The filter sees this state change too, but queues nothing because the owner is minimized by
    // then.
    FOwnerWindow->showMinimized();
}

void TConvertingForm::ShowAgain()
{
    // Restoring the owner can queue several calls, one for each state change or show event; the
    // first clears the flag and the rest do nothing.
    if (!FHiddenByMinimize)
        return;
    FHiddenByMinimize = false;
    show();
    raise();
    activateWindow();
}

bool TConvertingForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FOwnerWindow && FHiddenByMinimize) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Show:
            // After the owner has handled its restore.
            if (!FOwnerWindow->isMinimized())
                QMetaObject::invokeMethod(this, &TConvertingForm::ShowAgain, Qt::QueuedConnection);
            break;
        case QEvent::Close:
            // The run is still going: it is ended here, not by closing the owner.
            ShowAgain();
            // Returning true keeps the event from the owner, so its own close handling does not
            // run, and the ignored event leaves it open.
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return TlxBaseForm::eventFilter(watched, event);
}
