/*
 * Plays the selected file in a small preview and keeps its buttons, position bar and label in step
 * with the player. Commands go from the actions to the player; the display follows the player's
 * reports, which arrive through the bridge as file-open, position and state signals.
 * FPreviewDuration links the handlers: it is set when a file opens, is negative for an unknown
 * length, and goes back to 0 on stop, which makes late position reports harmless. Dragging the bar
 * pauses a playing preview, seeks on release and then resumes.
 */
#include "gui/player/PreviewPane.h"

#include "app/Options.h"
#include "gui/common/AccessibleNames.h"
#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "gui/player/PlayerBridge.h"
#include "gui/player/PreviewPanel.h"
#include "gui/player/PreviewTrackBar.h"
#include "player/FFPlayer.h"
#include "util/OvxUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

// The controls' places from the pane's top left corner: the picture, its
// position label and bar, the toolbar.
const QRect PreviewPanel(8, 8, 248, 186);
constexpr int PreviewLabelTop = 198;
constexpr int PreviewLabelWidth = 249;
// The tops of the bar and the toolbar are minimums: CreateControls and CreateToolbar move them
// down when a larger font makes the controls above them taller.
const QRect PreviewTrackBar(0, 212, 265, 29);
const QPoint PreviewToolbar(8, 244);
constexpr int MuteWidth = 72;
constexpr int MuteMargin = 16;

// The largest track bar maximum: the largest 32-bit value less 999.
constexpr int64_t MaxTrackBarMaximum = 2147482648;
constexpr int64_t MicrosecondsPerSecond = 1000000;

}  // namespace

TPreviewPane::TPreviewPane(QWidget* parent)
    : QWidget(parent)
    , ffplay(std::make_unique<TFFPlayer>())
{
    // The order matters: the toolbar's buttons need the actions, and its place depends on the
    // bar's geometry. The player is connected last, when the controls its handlers change exist.
    CreateActions();
    CreateControls();
    CreateToolbar();
    // Names for assistive technology for the controls without a caption;
    // the buttons take their command's caption, the position label is read
    // by the time it shows.
    pnlPreview->setAccessibleName(QStringLiteral("Preview"));
    tbPreviewProgress->setAccessibleName(QStringLiteral("Position"));
    ConnectPlayer();
    // The stored mute choice.
    cbMute->setChecked(TOptions::Instance().PreviewMute());
    // setChecked does not emit clicked, so cbMuteClick has not run and the player must be told
    // here.
    ffplay->SetMute(cbMute->isChecked());
}

TPreviewPane::~TPreviewPane()
{
    // The bridge and the controls still exist at this point, so a report made while the player
    // stops still finds its handlers.
    Stop();
}

void TPreviewPane::CreateActions()
{
    const auto make = [this](const char* name, const char* caption, const char* icon,
                             void (TPreviewPane::*handler)()) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        // The handler runs inside Guarded, so a std::exception it throws ends in an error box
        // instead of leaving the slot, which Qt does not support.
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        return action;
    };
    actPreviewPlay = make("actPreviewPlay", "Play", "play", &TPreviewPane::actPreviewPlayExecute);
    actPreviewPause = make("actPreviewPause", "Pause", "pause", &TPreviewPane::actPreviewPauseExecute);
    // Resume looks the same as Play but is an action of its own: Play opens the file from
    // FFileName, Resume continues the one already open.
    actPreviewResume = make("actPreviewResume", "Play", "play", &TPreviewPane::actPreviewResumeExecute);
    actPreviewStop = make("actPreviewStop", "Stop", "stop", &TPreviewPane::actPreviewStopExecute);
    actPreviewPlay->setEnabled(false);
    actPreviewPause->setEnabled(false);
    actPreviewResume->setEnabled(false);
    actPreviewStop->setEnabled(false);
}

void TPreviewPane::CreateControls()
{
    pnlPreview = new TPreviewPanel(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setGeometry(PreviewPanel);

    lblPreviewPosition = new QLabel(this);
    lblPreviewPosition->setObjectName(QStringLiteral("lblPreviewPosition"));
    lblPreviewPosition->setAlignment(Qt::AlignCenter);
    lblPreviewPosition->setGeometry(PreviewPanel.left(), PreviewLabelTop, PreviewLabelWidth,
                                    std::max(13, lblPreviewPosition->sizeHint().height()));

    tbPreviewProgress = new TPreviewTrackBar(this);
    tbPreviewProgress->setObjectName(QStringLiteral("tbPreviewProgress"));
    QRect bar = PreviewTrackBar;
    // With a label 13 high, its bottom is 210 and the bar stays at 212. With one 20 high, the
    // bottom is 217 and the bar moves to 218.
    bar.moveTop(std::max(bar.top(), lblPreviewPosition->geometry().bottom() + 1));
    tbPreviewProgress->setGeometry(bar);
    connect(tbPreviewProgress, &TPreviewTrackBar::MouseDown, this,
            [this](Qt::MouseButton button) { Guarded([&] { tbPreviewProgressMouseDown(button); }); });
    connect(tbPreviewProgress, &TPreviewTrackBar::MouseUp, this,
            [this](Qt::MouseButton button) { Guarded([&] { tbPreviewProgressMouseUp(button); }); });
}

void TPreviewPane::CreateToolbar()
{
    tbPreview = new QToolBar(this);
    TUIUtils::SetUpToolbar(tbPreview, QStringLiteral("tbPreview"), Qt::ToolButtonIconOnly);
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
    // clicked reports only the user's clicks, so setting the box from code does not write the
    // option again.
    connect(cbMute, &QCheckBox::clicked, this, [this] { Guarded([this] { cbMuteClick(); }); });
    // A bar at 212 ends at 240, so the toolbar stays at 244; a bar moved to 218 ends at 246 and
    // puts the toolbar at 249.
    tbPreview->move(PreviewToolbar.x(), std::max(PreviewToolbar.y(), tbPreviewProgress->geometry().bottom() + 3));
}

void TPreviewPane::ConnectPlayer()
{
    FPlayerBridge = std::make_unique<TPlayerBridge>(*ffplay);
    // The direct connection makes the handler finish before the emit returns, which the bridge
    // needs to read the two sizes back.
    connect(FPlayerBridge.get(), &TPlayerBridge::FileOpen, this, &TPreviewPane::ffplayFileOpen,
            Qt::DirectConnection);
    connect(FPlayerBridge.get(), &TPlayerBridge::Position, this,
            [this](qint64 position) { Guarded([&] { ffplayPosition(position); }); });
    connect(FPlayerBridge.get(), &TPlayerBridge::State, this,
            [this](TPlayState state) { Guarded([&] { ffplayState(state); }); });
}

void TPreviewPane::Arrange(int width)
{
    tbPreview->adjustSize();  // the mute box's caption as translated
    resize(width, tbPreview->geometry().bottom() + 1);
}

void TPreviewPane::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        TMsgBoxUtils::ShowError(QString::fromStdString(error.what()), window());
    }
}

void TPreviewPane::SetFile(std::optional<std::string> fileName)
{
    // Only Play depends on the file name. ShowStopped reads it again, so a file chosen during
    // playback decides whether Play is enabled after the stop.
    FFileName = std::move(fileName);
    actPreviewPlay->setEnabled(FFileName.has_value());
}

void TPreviewPane::Stop()
{
    ffplay->Stop(true);
}

void TPreviewPane::actPreviewPlayExecute()
{
    // A file that cannot be played leaves the preview as it is.
    if (FFileName)
        ffplay->Open(*FFileName, pnlPreview);
}

void TPreviewPane::actPreviewPauseExecute()
{
    // Pause and Resume both toggle; ffplayState enables just one of them at a time, so the toggle
    // goes the way the button says.
    ffplay->TogglePause();
}

void TPreviewPane::actPreviewResumeExecute()
{
    ffplay->TogglePause();
}

void TPreviewPane::actPreviewStopExecute()
{
    ffplay->Stop(true);
}

void TPreviewPane::cbMuteClick()
{
    ffplay->SetMute(cbMute->isChecked());
    TOptions::Instance().SetPreviewMute(cbMute->isChecked());
}

void TPreviewPane::ffplayFileOpen(int64_t duration, int, int, int& screenWidth, int& screenHeight)
{
    // The bar counts milliseconds, rounded up.
    int64_t maximum = duration < 0 ? 0 : (duration + 999) / 1000;
    if (maximum > std::numeric_limits<int32_t>::max())
        maximum = MaxTrackBarMaximum;
    // A duration of 2500001 microseconds gives a maximum of 2501. An unknown length gives 0, which
    // leaves the bar unmoved and keeps a drag from starting.
    tbPreviewProgress->setMaximum(static_cast<int>(maximum));
    tbPreviewProgress->setValue(0);
    FPreviewDuration = duration;
    // The picture fills the panel.
    pnlPreview->ClientSize(screenWidth, screenHeight);
}

void TPreviewPane::ffplayPosition(int64_t position)
{
    // A report that arrives after the stop must not fill the cleared label again. An unknown
    // length is negative and passes, so its position is still shown.
    if (FPreviewDuration == 0)
        return;
    ShowPosition(position);
}

void TPreviewPane::ShowPosition(int64_t position)
{
    // The bar is scaled by its maximum, not by a fixed factor of 1000, so it also fits when the
    // maximum was limited. With duration 2500001 and maximum 2501, position 1250000 gives 1250.
    if (FPreviewDuration > 0) {
        const int64_t maximum = tbPreviewProgress->maximum();
        const int64_t at = static_cast<int64_t>(static_cast<double>(maximum) * static_cast<double>(position)
                                                / static_cast<double>(FPreviewDuration));
        tbPreviewProgress->setValue(static_cast<int>(std::clamp<int64_t>(at, 0, maximum)));
    }
    // The player reports no position below 0.
    lblPreviewPosition->setText(QString::fromStdString(TOvxUtils::FormatDuration(std::max<int64_t>(position, 0)) + " / "
                                                       + TOvxUtils::FormatDuration(FPreviewDuration)));
}

void TPreviewPane::ShowPlayPauseResume(QAction* action)
{
    // setDefaultAction also adds the action to the button, so the old one has to be taken off
    // before the new one is set.
    QAction* shown = itmPreviewPlayPauseResume->defaultAction();
    if (shown == action)
        return;
    // The item holds one action at a time (more would make it a menu button).
    itmPreviewPlayPauseResume->removeAction(shown);
    itmPreviewPlayPauseResume->setDefaultAction(action);
    // The button shows only an icon, so its spoken name has to change with the action.
    itmPreviewPlayPauseResume->setAccessibleName(TAccessibleNames::StripAccessKeys(action->text()));
    tbPreview->update();
}

void TPreviewPane::ffplayState(TPlayState state)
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
        ShowStopped();
        break;
    case psEnd:
        // At the end the preview rewinds and waits, showing Play; a file
        // that ended before its end (nothing in it could be played) waits
        // where it is. A file of unknown length plays on to its end and
        // stays there.
        if (FPreviewDuration > 0 && ffplay->CurrentPosition() >= FPreviewDuration) {
            // No button is set in this case; the bar and label go back to 0 at once, without
            // waiting for a position report.
            ffplay->Seek(0);
            ffplay->Pause();
            ShowPosition(0);
        } else if (FPreviewDuration > 0)
            ffplay->Pause();
        break;
    }
}

void TPreviewPane::ShowStopped()
{
    actPreviewPlay->setEnabled(FFileName.has_value());
    actPreviewPause->setEnabled(false);
    actPreviewResume->setEnabled(false);
    actPreviewStop->setEnabled(false);
    ShowPlayPauseResume(actPreviewPlay);
    // From here on ffplayPosition ignores reports and a press on the bar starts no drag.
    FPreviewDuration = 0;
    lblPreviewPosition->clear();
    tbPreviewProgress->setValue(0);
    tbPreviewProgress->setMaximum(0);
    // This also drops a picture still waiting in the panel's mailbox, which would otherwise appear
    // after the stop.
    pnlPreview->Clear();
    lblPreviewPosition->update();
    tbPreviewProgress->update();
}

// A left button going down on the bar of a file of known length pauses a
// playing preview while the user drags.
void TPreviewPane::tbPreviewProgressMouseDown(Qt::MouseButton button)
{
    if (button != Qt::LeftButton || FPreviewDuration == 0 || tbPreviewProgress->maximum() == 0)
        return;
    FDragging = true;
    // The button shows Pause just while the preview plays, so it serves as the playing flag. It is
    // read before Pause(), whose state report may change it.
    FWasPlaying = itmPreviewPlayPauseResume->defaultAction() == actPreviewPause;
    if (FWasPlaying)
        ffplay->Pause();
}

void TPreviewPane::tbPreviewProgressMouseUp(Qt::MouseButton)
{
    if (!FDragging)
        return;
    FDragging = false;
    // The target is taken from the handle before the seek, while the bar still shows where the
    // user let go.
    const int64_t target = DragTarget();
    {
        // The player's position and state reports stay away from the bar
        // meanwhile.
        const TScopedEventSuspension quietPosition(FPlayerBridge.get(), "Position");
        const TScopedEventSuspension quietState(FPlayerBridge.get(), "State");
        ffplay->Seek(target);
    }
    // The suspensions have ended with their block, so the state report of the resume reaches the
    // pane and the button can show Pause again. A preview that was paused before the drag stays
    // paused.
    if (FWasPlaying)
        ffplay->Resume();
}

int64_t TPreviewPane::DragTarget() const
{
    const int maximum = tbPreviewProgress->maximum();
    int64_t target = maximum > 0 ? static_cast<int64_t>(static_cast<double>(tbPreviewProgress->value())
                                                        * static_cast<double>(FPreviewDuration) / maximum)
                                 : 0;
    // Whole seconds: up while inside the file, else the last whole second.
    if (target < FPreviewDuration)
        target = (target + MicrosecondsPerSecond - 1) / MicrosecondsPerSecond * MicrosecondsPerSecond;
    // With a duration of 10500000, a handle at 4200000 rounds up to 5000000. One at 10200000
    // rounds up to 11000000, past the end, and falls back to 10000000. In a file shorter than a
    // second the result is 0.
    if (target >= FPreviewDuration)
        target = FPreviewDuration / MicrosecondsPerSecond * MicrosecondsPerSecond;
    return target;
}
