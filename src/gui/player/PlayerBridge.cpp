/*
 * Forwards the player's callbacks as Qt signals for as long as the bridge exists.
 */
#include "gui/player/PlayerBridge.h"

#include "player/FFPlayer.h"

TPlayerBridge::TPlayerBridge(TFFPlayer& player, QObject* parent)
    : QObject(parent)
    , FPlayer(player)
{
    FPlayer.SetOnFileOpen([this](TCustomPlayer*, int64_t duration, int32_t frameWidth, int32_t frameHeight,
                                 int32_t& screenWidth, int32_t& screenHeight) {
        // The signal takes int references and the player passes int32_t ones, so the sizes travel
        // through locals and are copied back once the handlers have run.
        int width = screenWidth;
        int height = screenHeight;
        emit FileOpen(duration, frameWidth, frameHeight, width, height);
        screenWidth = width;
        screenHeight = height;
    });
    FPlayer.SetOnPosition([this](TCustomPlayer*, int64_t position) { emit Position(position); });
    FPlayer.SetOnState([this](TCustomPlayer*, TPlayState state) { emit State(state); });
}

TPlayerBridge::~TPlayerBridge()
{
    // The callbacks capture this, so none may stay registered.
    FPlayer.SetOnFileOpen(nullptr);
    FPlayer.SetOnPosition(nullptr);
    FPlayer.SetOnState(nullptr);
}
