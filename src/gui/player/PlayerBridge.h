#pragma once

#include "player/PlayerTypes.h"

#include <QObject>

class TFFPlayer;

// The one place where a window listens to the preview player. The player
// hands its events over to the GUI thread itself (the program's synchronous
// hand-over); the bridge turns them into signals, so that a window connects
// its handlers like any control's and can silence them for a while
// (TUIUtils::SuspendEvent).
class TPlayerBridge : public QObject {
    Q_OBJECT
public:
    // Registers with `player`, which must outlive the bridge: the bridge
    // unregisters when it goes.
    explicit TPlayerBridge(TFFPlayer& player, QObject* parent = nullptr);
    ~TPlayerBridge() override;

signals:
    // The opened file: its duration in microseconds (-1 unknown), the coded
    // picture size (-1/-1 without video); a handler may change the display
    // area's size. Connect directly: the sizes are read back after the call.
    void FileOpen(qint64 duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
    // Microseconds from the start of the file.
    void Position(qint64 position);
    void State(TPlayState state);

private:
    TFFPlayer& FPlayer;
};
