#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

InstanceLock::InstanceLock(const QString& storeFile) : m_path(pathFor(storeFile))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray native = QFile::encodeName(m_path);
    // Not handed to programs we start: they would hold the lock after us.
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString InstanceLock::pathFor(const QString& storeFile)
{
    return QFileInfo(storeFile).absoluteFilePath() + QStringLiteral(".lock");
}

bool InstanceLock::tryLock()
{
    if (m_fd >= 0 && !m_locked)
        m_locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    return m_locked;
}

bool InstanceLock::publish(const QString& serverName)
{
    if (!m_locked)
        return false;
    const QByteArray line = QFile::encodeName(serverName) + '\n';
    return ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, line.constData(), size_t(line.size()), 0) == line.size();
}

QString InstanceLock::publishedName() const
{
    if (m_fd < 0)
        return {};
    char buffer[512];
    const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, 0);
    // Whole only with its line end: the holder may be writing it right now.
    if (n <= 1 || buffer[n - 1] != '\n' || std::memchr(buffer, '\n', size_t(n - 1)))
        return {};
    return QFile::decodeName(QByteArray(buffer, int(n - 1)));
}

namespace SingleInstance {

Claim claimStore(InstanceLock& lock, const QString& ownServerName, char letter, int waitMs)
{
    if (!lock.isUsable())
        return sendLetter(ownServerName, letter) ? Claim::HandedOver : Claim::Instance;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock.tryLock())
            return Claim::Instance;
        // The holder's own name, once it has written it; until then the
        // name this environment gives, which is the holder's in most cases.
        const QString published = lock.publishedName();
        if (sendLetter(published.isEmpty() ? ownServerName : published, letter, 500))
            return Claim::HandedOver;
        if (waited.elapsed() >= waitMs)
            return Claim::NoAnswer;
        QThread::msleep(50);
    }
}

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
