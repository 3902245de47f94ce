#pragma once

#include "player/PlayerTypes.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QToolBar;
class QToolButton;
class TFFPlayer;
class TPlayerBridge;
class TPreviewPanel;
class TPreviewTrackBar;

// The preview side of the main window: the picture, its position label and
// bar, the Play/Pause/Resume and Stop buttons and the Mute box, and the
// player that plays the selected file into the picture. Its controls and
// commands carry the main window's component names and are translated with
// the window (its section of the language file).
//
// GUI thread only: the player hands its events over to the GUI thread and
// the bridge turns them into the signals the pane's handlers listen to.
class TPreviewPane : public QWidget {
    Q_OBJECT
public:
    // The controls sit at fixed places from the pane's top left corner; the
    // position bar starts at its left edge.
    explicit TPreviewPane(QWidget* parent = nullptr);
    // Stops the player first, while the panel it draws into still exists.
    ~TPreviewPane() override;

    // The file Play opens: the main window's selected file; none disables
    // Play. A playing file plays on.
    void SetFile(std::optional<std::string> fileName);
    // Ends the playback, if any (no sound goes on once the window closed).
    void Stop();
    // The pane `width` wide and as high as its controls, the toolbar as wide
    // as its translated captions.
    void Arrange(int width);

    TFFPlayer& Player() const { return *ffplay; }
    // The player's events as signals, as the pane receives them.
    TPlayerBridge& PlayerEvents() const { return *FPlayerBridge; }

private:
    void CreateActions();
    void CreateControls();
    void CreateToolbar();
    void ConnectPlayer();
    // Runs a command; an error it raises is shown in an error box.
    void Guarded(const std::function<void()>& command);

    void actPreviewPlayExecute();
    void actPreviewPauseExecute();
    void actPreviewResumeExecute();
    void actPreviewStopExecute();
    void cbMuteClick();
    void ffplayFileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
    void ffplayPosition(int64_t position);
    void ffplayState(TPlayState state);
    void ShowStopped();
    void ShowPosition(int64_t position);
    // The action the combined Play/Pause/Resume item shows.
    void ShowPlayPauseResume(QAction* action);
    void tbPreviewProgressMouseDown(Qt::MouseButton button);
    void tbPreviewProgressMouseUp(Qt::MouseButton button);
    // Where a release of the bar's handle seeks to, in microseconds.
    int64_t DragTarget() const;

    // The player goes before the panel it draws into (a child widget) and
    // after the bridge that listens to it.
    std::unique_ptr<TFFPlayer> ffplay;
    std::unique_ptr<TPlayerBridge> FPlayerBridge;
    std::optional<std::string> FFileName;
    int64_t FPreviewDuration = 0;  // microseconds; 0 while nothing is previewed
    bool FDragging = false;
    bool FWasPlaying = false;

    QAction* actPreviewPlay = nullptr;
    QAction* actPreviewPause = nullptr;
    QAction* actPreviewResume = nullptr;
    QAction* actPreviewStop = nullptr;
    TPreviewPanel* pnlPreview = nullptr;
    QLabel* lblPreviewPosition = nullptr;
    TPreviewTrackBar* tbPreviewProgress = nullptr;
    QToolBar* tbPreview = nullptr;
    QToolButton* itmPreviewPlayPauseResume = nullptr;
    QToolButton* itmPreviewStop = nullptr;
    QCheckBox* cbMute = nullptr;
};
