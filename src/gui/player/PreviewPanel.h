#pragma once

#include "player/PlayerDisplay.h"

#include <QWidget>

// The black picture area of the preview: shows the player's last picture
// centred on black, and offers its client size (in device pixels) as the
// player's display area.
//
// The play thread hands pictures over through a mailbox and a queued repaint
// request, so it never waits for the GUI thread. The panel must outlive the
// playback it shows: stop the player before the panel goes.
class TPreviewPanel : public QWidget, public IPlayerDisplay {
    Q_OBJECT
public:
    explicit TPreviewPanel(QWidget* parent = nullptr);

    // IPlayerDisplay
    void Present(TDisplayImagePtr image) override;
    void ClientSize(int& width, int& height) const override;

    // Drops the picture: the panel is black again.
    void Clear();
    // The picture the panel shows, if any.
    TDisplayImagePtr Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TakePicture();

    TPictureMailbox FMailbox;
    TDisplayImagePtr FPicture;
};
