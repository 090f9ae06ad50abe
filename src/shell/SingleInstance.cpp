#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A client says what it has to say in a few bytes; a longer stream is not one
// of ours and is cut off.
constexpr qint64 kMaxBytesPerClient = 64;
// A client that connects and then stays silent is dropped after this long.
constexpr int kClientTimeoutMs = 5000;

// A socket path must fit in sockaddr_un.
constexpr int kMaxSocketPath = 100;

// The folder exists (made here if not), is a real folder, belongs to this
// user and nobody else may enter it.
bool makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Whoever is at the other end of a connected local socket is this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred cred;
    socklen_t size = sizeof cred;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == ::geteuid();
}

} // namespace

namespace SingleInstance {

QString privateFolder(const QString& storeFile)
{
    // The runtime folder if the user owns one, else a folder of our own in
    // the temporary folder; another user who took that name first gets
    // nothing from it: we fall back to the store's own folder.
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        candidates << QDir(runtime).filePath(QStringLiteral("chronvale"));
    candidates << QDir::temp().filePath(QStringLiteral("chronvale-%1").arg(::geteuid()));
    candidates << QFileInfo(storeFile).absoluteDir().filePath(QStringLiteral(".run"));
    for (const QString& folder : std::as_const(candidates)) {
        if (folder.size() + 28 <= kMaxSocketPath && makePrivateFolder(folder))
            return folder;
    }
    return {};
}

QString serverName(const QString& storeFile)
{
    const QString canonical = QFileInfo(storeFile).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString folder = privateFolder(storeFile);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("chronvale-") + QString::fromLatin1(hash));
}

bool isRunning(const QString& serverName, int timeoutMs)
{
    if (serverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    return socket.waitForConnected(timeoutMs) && peerIsThisUser(socket.socketDescriptor());
}

bool sendLetter(const QString& serverName, char letter, int timeoutMs)
{
    if (serverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Letters go only to an instance of this same user.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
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
    if (name.isEmpty() || SingleInstance::isRunning(name, 500))
        return false;
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void InstanceServer::acceptConnections()
{
    static const char* const kReceived = "chronvaleBytesReceived";
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
