#include "gui/main/ProgramInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace {

// What a hand-over starts with, and the answer of the program that took it.
constexpr quint32 HandOverMagic = 0x436f7631;
constexpr char TakenAnswer = 'k';
// A hand-over larger than this is no hand-over.
constexpr qint64 MaxHandOverBytes = 64 * 1024 * 1024;

// Whether a program listens at the socket's path.
bool Answers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    return probe.waitForConnected(1000);
}

}  // namespace

QString TProgramInstance::SocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("convoy-instance"));
}

bool TProgramInstance::HandOver(const QStringList& fileNames, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << HandOverMagic << fileNames;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    // Taken only when the program says so: one that hangs is no home for
    // the files.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == TakenAnswer;
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent), FServer(new QLocalServer(this))
{
    // No access options: Qt would then make the socket elsewhere and move it
    // over one that a running program listens on. The runtime folder is
    // the user's own.
    connect(FServer, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen()
{
    const QString path = TProgramInstance::SocketPath();
    if (FServer->listen(path))
        return true;
    if (FServer->serverError() != QAbstractSocket::AddressInUseError || Answers(path))
        return false;
    // Left by a program that crashed: nobody answers there.
    QLocalServer::removeServer(path);
    return FServer->listen(path);
}

void TInstanceServer::Accept()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MaxHandOverBytes) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.startTransaction();
            quint32 magic = 0;
            QStringList fileNames;
            in >> magic >> fileNames;
            if (!in.commitTransaction())
                return;  // the rest is still on its way
            if (magic != HandOverMagic) {
                socket->abort();
                return;
            }
            socket->putChar(TakenAnswer);
            socket->flush();
            emit FilesReceived(fileNames);
        });
    }
}
