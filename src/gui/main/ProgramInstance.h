#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One program per user. The first start listens on a local socket in the
// user's runtime folder; a later start (the desktop's "Open With") hands its
// files to it there and ends, and the running program takes them into its
// list.
namespace TProgramInstance {

// The socket's path in the user's runtime folder.
QString SocketPath();

// Hands the absolute `fileNames` to a running program; true when it has
// taken them (an empty list raises its window). False when no program
// listens or it does not answer within `timeoutMs`.
bool HandOver(const QStringList& fileNames, int timeoutMs = 5000);

}  // namespace TProgramInstance

// The running program's end of the socket, on the GUI thread.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Listens on SocketPath(); a socket left by a program that ended without
    // removing it is replaced. False when another program listens there or
    // the folder cannot take the socket.
    bool Listen();

signals:
    // Another start handed these files over.
    void FilesReceived(const QStringList& fileNames);

private:
    void Accept();

    QLocalServer* FServer;
};
