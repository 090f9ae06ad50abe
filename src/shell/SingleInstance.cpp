#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

namespace {

// A client says what it has to say in a few bytes; a longer stream is not one
// of ours and is cut off.
constexpr qint64 kMaxBytesPerClient = 64;
// A client that connects and then stays silent is dropped after this long.
constexpr int kClientTimeoutMs = 5000;

} // namespace

namespace SingleInstance {

QString serverName(const QString& storeFile)
{
    const QString canonical = QFileInfo(storeFile).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("chronvale-") + QString::fromLatin1(hash);
    // The runtime folder belongs to the user alone; without one the socket
    // goes to the temporary folder, still only reachable by its owner.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && runtime.size() < 60)
        return QDir(runtime).filePath(name);
    return name;
}

bool isRunning(const QString& serverName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    return socket.waitForConnected(timeoutMs);
}

bool sendLetter(const QString& serverName, char letter, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // An instance answered: this start ends even if the letter gets lost on
    // the way, rather than becoming a second instance.
    socket.write(&letter, 1);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace SingleInstance

InstanceServer::InstanceServer(QObject* parent) : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& name)
{
    // Qt puts a private socket in place by renaming it over whatever has the
    // name, so a live instance must be looked for first; only a socket that
    // nobody answers on (left by a crash) may be cleared away.
    if (SingleInstance::isRunning(name, 500))
        return false;
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void InstanceServer::acceptConnections()
{
    static const char* const kReceived = "chronvaleBytesReceived";
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        auto drain = [this, socket] {
            const qint64 received = socket->property(kReceived).toLongLong();
            const QByteArray bytes = socket->read(kMaxBytesPerClient - received);
            socket->setProperty(kReceived, received + bytes.size());
            for (char byte : bytes) {
                if (const auto letter = commandLetterFrom(QChar::fromLatin1(byte)))
                    emit letterReceived(*letter);
            }
            if (received + bytes.size() >= kMaxBytesPerClient)
                socket->abort();
        };
        connect(socket, &QLocalSocket::readyRead, this, drain);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            drain();
    }
}
