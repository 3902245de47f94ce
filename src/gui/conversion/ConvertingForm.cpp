#include "gui/conversion/ConvertingForm.h"

#include "conversion/ConversionRun.h"
#include "conversion/MediaEncoderAdapter.h"
#include "conversion/ToBeConvertedFile.h"
#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "gui/conversion/ConversionRunBridge.h"
#include "gui/conversion/ConvertingListModel.h"
#include "gui/i18n/lxActionLink.h"
#include "i18n/MessageCatalogue.h"
#include "i18n/OvxMessages.h"
#include "util/DesktopServices.h"
#include "util/OvxUtils.h"
#include "util/ShellUtils.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QShowEvent>
#include <QTimer>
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

// "hh:mm:ss" of milliseconds; a dash for a time not known yet.
std::string TimeText(int64_t milliseconds)
{
    return milliseconds < 0 ? std::string("\u2013") : TOvxUtils::FormatDuration(milliseconds * 1000);
}

QString Message(const char* key, const std::vector<std::string>& arguments)
{
    return Q(TlxMessageFormat::Format(TOvxRSStore::Instance().Get(key), arguments));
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

std::vector<TToBeConvertedFile*> TConvertingForm::Execute(TToBeConvertedFileList& files, QWidget* owner)
{
    return Execute(files, owner, TMediaEncoderAdapter::Create(), TConversionSettings::ForWindow(files.Count()));
}

std::vector<TToBeConvertedFile*> TConvertingForm::Execute(TToBeConvertedFileList& files, QWidget* owner,
                                                          std::unique_ptr<IConversionEncoder> encoder,
                                                          TConversionSettings settings)
{
    QWidget* parent = TUIUtils::OwnerOrDefault(owner, false);
    std::unique_ptr<TConvertingForm> form;
    try {
        // The sources are opened by the run's own worker once the window is
        // made; here only the libraries are checked.
        form = std::make_unique<TConvertingForm>(files, parent, std::move(encoder), std::move(settings));
    } catch (const std::exception& e) {
        TMsgBoxUtils::ShowError(Q(e.what()), parent);
        return {};
    }
    form->ShowModal();
    // The list may have grown meanwhile (files handed over by a later
    // start), never shrunk: the rows' source positions still hold.
    std::vector<TToBeConvertedFile*> converted;
    for (const TConvertingRow& row : form->FRun->Rows())
        if (row.Result == TConvertingRow::crFinished)
            converted.push_back(files.Items(row.SourceIndex));
    const THourglass hourglass;  // stopping the tasks may take a moment
    form.reset();
    return converted;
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
    CreateControls();
    FormCreated();
    LayOut();
    SetAccessibleNames();

    cbOpenOutput->setChecked(settings.OpenOutputFolder);
    cbShutDown->setChecked(settings.ShutDown);
    // The bar counts in pixels.
    pbProgress->setRange(0, std::max(1, pbProgress->width()));
    pbProgress->setValue(0);
    // Built in the background: a long list must not hold the owner's
    // window; its lines come in while the window shows.
    FRun = std::make_unique<TConversionRun>(files, std::move(encoder), std::move(settings), pbProgress->maximum(),
                                            TConversionRun::TBuild::InBackground);
    FModel->SetRun(FRun.get());
    ConnectRun();
    UpdateReason();

    if (owner) {
        FOwnerWindow = owner->window();
        FOwnerWindow->installEventFilter(this);
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Without leave to ask, the session goes on and the run is closed.
        if (!manager.allowsInteraction()) {
            LetSessionEnd();
            return;
        }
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
    connect(actCancel, &QAction::triggered, this, &QWidget::close);
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    actShowInFolder = NewAction(this, "actShowInFolder", "Show in folder");
    connect(actShowInFolder, &QAction::triggered, this, &TConvertingForm::actShowInFolderExecute);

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
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    lvFiles->setPalette(palette);
    // A finished file's output: double-click or the list's menu shows it.
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvFiles, &QWidget::customContextMenuRequested, this, &TConvertingForm::ShowListMenu);
    connect(lvFiles, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (FinishedRow(index) >= 0)
            actShowInFolder->trigger();
    });

    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setTextFormat(Qt::PlainText);
    lblReason->setMinimumWidth(1);  // long reasons are cut, not the window widened

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setTextVisible(true);
    pbProgress->setFormat(QStringLiteral("0%"));
    pbProgress->setAlignment(Qt::AlignCenter);

    lblElapsed = new QLabel(this);
    lblElapsed->setObjectName(QStringLiteral("lblElapsed"));
    lblTimeLeft = new QLabel(this);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    lblPaused = new QLabel(QStringLiteral("Paused"), this);
    lblPaused->setObjectName(QStringLiteral("lblPaused"));
    QFont bold = lblPaused->font();
    bold.setBold(true);
    lblPaused->setFont(bold);
    lblPaused->setVisible(false);
    FClock = new QTimer(this);
    FClock->setInterval(1000);
    connect(FClock, &QTimer::timeout, this, &TConvertingForm::UpdateClock);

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
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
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
    for (QPushButton* button : {btnResumePause, btnCancel})
        button->setMinimumWidth(std::max(button->sizeHint().width(), width + 2 * button->fontMetrics().height()));

    auto* times = new QHBoxLayout;
    times->addWidget(lblElapsed);
    times->addStretch(1);
    times->addWidget(lblPaused);
    times->addStretch(1);
    times->addWidget(lblTimeLeft);
    // Sized for its longest texts from the start.
    lblElapsed->setText(Message("ConvertElapsedFmt", {"00:00:00"}));
    lblTimeLeft->setText(Message("ConvertTimeLeftFmt", {"00:00:00"}));

    auto* main = new QVBoxLayout(this);
    main->addWidget(lvFiles, 1);
    main->addWidget(lblReason);
    main->addWidget(pbProgress);
    main->addLayout(times);
    main->addLayout(bottom);

    // A fixed size: the designed one grown by the line of the reason and the
    // line of times, or more when translated captions need it. The list keeps
    // its designed height.
    lblReason->setText(QStringLiteral("X"));
    const int added = lblReason->sizeHint().height() + times->sizeHint().height() + 2 * main->spacing();
    lblReason->clear();
    const QSize needed = main->minimumSize();
    setFixedSize(std::max(ClientWidth, needed.width()), std::max(ClientHeight + added, needed.height()));
    main->activate();
    UpdateClock();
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
    FBridge = new TConversionRunBridge(*FRun, this);
    connect(FBridge, &TConversionRunBridge::RowChanged, FModel, &TConvertingListModel::RowChanged);
    connect(FBridge, &TConversionRunBridge::RowChanged, this, &TConvertingForm::UpdateReason);
    connect(FBridge, &TConversionRunBridge::RowsAdded, FModel, &TConvertingListModel::RowsAdded);
    connect(FBridge, &TConversionRunBridge::RowsAdded, this, &TConvertingForm::UpdateReason);
    connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TConvertingForm::UpdateReason);
    connect(FBridge, &TConversionRunBridge::ProgressChanged, this, [this](int position) {
        pbProgress->setValue(position);
        UpdateBarText();
    });
    connect(FBridge, &TConversionRunBridge::RunEnded, this, &TConvertingForm::RunEnded);
    // The choices count as soon as they are made, and are remembered.
    connect(cbOpenOutput, &QCheckBox::clicked, this, [this](bool checked) { FRun->SetOpenOutputFolder(checked); });
    connect(cbShutDown, &QCheckBox::clicked, this, [this](bool checked) { FRun->SetShutDown(checked); });
}

void TConvertingForm::showEvent(QShowEvent* event)
{
    TlxBaseForm::showEvent(event);
    // The run starts once the window is on screen, and only the first time.
    if (FStarted)
        return;
    FStarted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FRun->Start();
            if (!FRun->Ended())
                FClock->start();
        },
        Qt::QueuedConnection);
}

void TConvertingForm::actPauseExecute()
{
    FRun->Pause();
    if (FRun->Paused()) {
        Bind(btnResumePause, actResume);
        ShowPaused(true);
    }
}

void TConvertingForm::actResumeExecute()
{
    FRun->Resume();
    Bind(btnResumePause, actPause);
    ShowPaused(false);
}

void TConvertingForm::ShowPaused(bool paused)
{
    lblPaused->setVisible(paused);
    UpdateClock();
}

void TConvertingForm::UpdateBarText()
{
    // From the durations, as the bar's pixels would round a share down.
    const int64_t total = FRun->TotalDuration();
    const int64_t percent = total > 0 ? std::min<int64_t>(100, FRun->DoneDuration() * 100 / total)
                                      : (pbProgress->value() >= pbProgress->maximum() ? 100 : 0);
    pbProgress->setFormat(QStringLiteral("%1%").arg(percent));
}

void TConvertingForm::UpdateClock()
{
    const int64_t elapsed = FRun ? FRun->Elapsed() : 0;
    lblElapsed->setText(Message("ConvertElapsedFmt", {TimeText(elapsed)}));
    const int64_t left =
        !FRun ? -1
        : FRun->Ended() ? 0
                        : TConversionRun::TimeLeft(FRun->DoneDuration(), FRun->TotalDuration(), elapsed);
    lblTimeLeft->setText(Message("ConvertTimeLeftFmt", {TimeText(left)}));
}

void TConvertingForm::UpdateReason()
{
    const QModelIndexList selected = lvFiles->selectionModel()->selectedRows();
    int line = selected.isEmpty() ? -1 : selected.first().row();
    if (FModel->Reason(line).isEmpty())
        line = FModel->FirstFailedLine();
    if (line < 0) {
        lblReason->clear();
        lblReason->setToolTip({});
        return;
    }
    const QString name = FModel->data(FModel->index(line, TConvertingListModel::colName)).toString();
    const QString text = name + QStringLiteral(": ") + FModel->Reason(line);
    lblReason->setText(lblReason->fontMetrics().elidedText(text, Qt::ElideMiddle, lblReason->width()));
    // The engine's own words stay at hand for a report.
    lblReason->setToolTip(FModel->Details(line));
}

int TConvertingForm::FinishedRow(const QModelIndex& index) const
{
    const int row = index.isValid() ? FModel->RowOfLine(index.row()) : -1;
    return row >= 0 && FRun->Rows()[static_cast<size_t>(row)].Result == TConvertingRow::crFinished ? row : -1;
}

void TConvertingForm::ShowListMenu(const QPoint& position)
{
    const QModelIndex index = lvFiles->indexAt(position);
    if (!index.isValid())
        return;
    lvFiles->setCurrentIndex(index);
    actShowInFolder->setEnabled(FinishedRow(index) >= 0);
    QMenu menu(this);
    menu.addAction(actShowInFolder);
    menu.exec(lvFiles->viewport()->mapToGlobal(position));
}

void TConvertingForm::actShowInFolderExecute()
{
    const int row = FinishedRow(lvFiles->currentIndex());
    if (row >= 0)
        TShellUtils::ShowInFolder(FRun->Rows()[static_cast<size_t>(row)].OutputFileName);
}

void TConvertingForm::RunEnded()
{
    actPause->setVisible(false);
    actResume->setVisible(false);
    Bind(btnCancel, actExit);
    FClock->stop();
    lblPaused->setVisible(false);
    UpdateClock();
    NotifyIfAway();
}

void TConvertingForm::NotifyIfAway()
{
    // A user who watches the window sees the end, and one who cancelled the
    // run knows of it; one who has turned to other things is told.
    if (FRun->Stopped() || (isVisible() && !isMinimized() && isActiveWindow()))
        return;
    const int files = FModel->rowCount();
    const int failed = FModel->FailedCount();
    const QString summary = Message("ConvertDoneNotifyFmt", {std::to_string(files - failed), std::to_string(files)});
    const QString body = failed > 0 ? Message("ConvertFailedNotifyFmt", {std::to_string(failed)}) : QString();
    TDesktopServices::Notify(summary.toStdString(), body.toStdString());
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
    if (!isMinimized() || !isVisible() || !FOwnerWindow || FHiddenByMinimize)
        return;
    // The whole program goes to the task bar; this window waits hidden until
    // its owner is restored. QWidget's hide keeps the modal loop running,
    // which QDialog's would end. The minimized state stays until the window
    // comes back: clearing it on a hidden window maps the native window
    // again under X11, an empty frame on the desktop.
    FHiddenByMinimize = true;
    QWidget::setVisible(false);
    FOwnerWindow->showMinimized();
}

void TConvertingForm::ShowAgain()
{
    if (!FHiddenByMinimize)
        return;
    FHiddenByMinimize = false;
    showNormal();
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

bool TConvertingForm::Building() const
{
    return FRun && FRun->Building();
}
