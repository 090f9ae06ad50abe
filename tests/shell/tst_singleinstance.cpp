/*
 * Checks how starts of the program on the same store find each other: the socket name derived from
 * the store's path, the lock file beside it, and the single letters a later start sends to the
 * running one. Most tests derive a name from a settings.db path in a fresh home, let an
 * InstanceServer listen there and collect its letters with a QSignalSpy. Client and server share
 * one thread, so the letters only show once a QTRY macro has run the event loop. The last test
 * covers termination signals, which must come out as a Qt signal in the same way.
 */
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "support/TestHome.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Follows Qt's own rule for local sockets on Unix: an absolute name is the path itself, a bare
// name lies in the temporary folder.
QString socketPath(const QString& serverName)
{
    return QDir::isAbsolutePath(serverName) ? serverName : QDir::temp().filePath(serverName);
}

// What a crashed instance leaves behind: a socket file nobody listens on.
bool leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // The path must be shorter than the field, so that the zeroed rest still ends it with a null
    // byte. With the 108 bytes of Linux, 107 is the longest path accepted.
    if (fd < 0 || size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // Closing the descriptor does not remove the file that bind created, so the path stays while
    // connections to it are refused.
    return bound && QFileInfo::exists(path);
}

// A failing QVERIFY here leaves only this helper; the failure is recorded, but the calling test
// runs on.
void sendBytes(const QString& name, const QByteArray& bytes)
{
    QLocalSocket socket;
    // This works on the server's own thread because the kernel queues the connection and its bytes
    // until the server's event loop gets to them.
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(3000));
    socket.write(bytes);
    QVERIFY(socket.waitForBytesWritten(3000));
    socket.disconnectFromServer();
}

// A listener run by another user: a child process that drops to "nobody"
// and accepts whatever comes. Returns its id, or -1.
pid_t listenAsAnotherUser(const QString& path)
{
    // Encoded before the fork, so that the child needs only system calls and its copy of these
    // bytes. It leaves through _exit, which skips the exit handlers inherited from the test
    // program.
    const QByteArray bytes = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        ::_exit(1);
    for (int i = 0; i < 4; ++i) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client >= 0)
            ::close(client);
    }
    ::_exit(0);
}

// Sets an environment variable for one test and restores it.
class ScopedEnv
{
public:
    // A null value unsets the variable, while an empty one that is not null sets it to nothing.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    // Tells a variable that was unset from one that was set but empty; m_old is empty in both
    // cases.
    bool m_had;
    QByteArray m_old;
};

// Joins the recorded letters in the order of arrival, so that C followed by L gives "CL".
QString letters(const QSignalSpy& spy)
{
    QString text;
    for (const auto& arguments : spy)
        text += QLatin1Char(toChar(arguments.at(0).value<CommandLetter>()));
    return text;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so no socket, lock or store is carried over from
    // one to the next.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void serverNameFollowsTheStore()
    {
        // Two starts must reach the same name without talking to each other, so it has to depend
        // on the store's path and be repeatable.
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        QCOMPARE(SingleInstance::serverName(m_home->path() + "/settings.db"), name);
        QVERIFY(SingleInstance::serverName(m_home->path() + "/other/settings.db") != name);
        QVERIFY(QFileInfo(socketPath(name)).fileName().startsWith("chronvale-"));
    }

    // Without a runtime folder the socket goes to a folder
    // of the user's own in the temporary folder, which nobody else may enter
    // and which another user cannot hand us.
    void socketFolderIsPrivate()
    {
        const QString tmp = m_home->path() + "/tmp";
        QVERIFY(QDir().mkpath(tmp));
        ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
        // Qt takes the temporary folder from TMPDIR, so the private folder is expected inside the
        // test's home. Both variables are restored on every way out, a failed check or a skip
        // included.
        ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp));
        const QString mine = tmp + QString("/chronvale-%1").arg(::geteuid());
        // Made loose by someone: tightened.
        QVERIFY(QDir().mkpath(mine));
        // Set separately because the mode a new folder gets is narrowed by the umask and might not
        // be loose at all.
        QVERIFY(::chmod(QFile::encodeName(mine).constData(), 0777) == 0);
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        QCOMPARE(QFileInfo(name).absolutePath(), mine);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(mine).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());

        // Taken first by another user: not used.
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        // From here the folder has the right name but the wrong owner. Root could still use it, so
        // only a check of the owner can turn it down.
        QVERIFY(::chown(QFile::encodeName(mine).constData(), 65534, 65534) == 0);
        const QString fallback = SingleInstance::serverName(m_home->path() + "/settings.db");
        QVERIFY(!fallback.isEmpty());
        QVERIFY2(!fallback.startsWith(mine), qPrintable(fallback));
        QVERIFY(::stat(QFile::encodeName(QFileInfo(fallback).absolutePath()).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::geteuid());
    }

    // A letter goes only to an instance of the same user.
    void serverOfAnotherUserIsNotAnswered()
    {
        if (::geteuid() != 0)
            QSKIP("only root can run a listener as another user");
        // Lies in /tmp and is opened to everyone because the child has to create its socket here
        // after giving up root.
        QTemporaryDir shared("/tmp/chronvale-peer-XXXXXX");
        QVERIFY(shared.isValid());
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0777) == 0);
        const QString path = shared.path() + "/socket";
        const pid_t child = listenAsAnotherUser(path);
        QVERIFY(child > 0);
        // The socket file is the child's only sign of progress; it appears with bind.
        QTRY_VERIFY(QFileInfo::exists(path));
        // Both answers are stored and checked only after the child is killed and reaped, since a
        // failing check returns at once and would leave the child running.
        const bool answered = SingleInstance::sendLetter(path, 'C');
        const bool running = SingleInstance::isRunning(path);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(!answered);
        QVERIFY(!running);
    }

    void lettersArriveOthersAreDropped_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("received");
        QTest::newRow("one letter") << QByteArray("C") << "C";
        QTest::newRow("all four") << QByteArray("CLPT") << "CLPT";
        QTest::newRow("lower case") << QByteArray("clpt") << "";
        // The length is given because the text contains a null byte. Of x, C, newline, c, 7, L,
        // null and T only C, L and T are letters of the protocol, which gives "CLT".
        QTest::newRow("mixed") << QByteArray("xC\nc7L\0T", 8) << "CLT";
        QTest::newRow("non-ascii") << QByteArray("\xc3\x87P") << "P";
    }

    void lettersArriveOthersAreDropped()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, received);
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        InstanceServer server;
        QVERIFY(server.listen(name));
        QSignalSpy spy(&server, &InstanceServer::letterReceived);
        sendBytes(name, sent);
        // A marker letter sent after shows that everything before has been
        // read (counted: the letters sent may end in the marker's letter too).
        sendBytes(name, "T");
        // For the mixed row this waits for 3 + 1 = 4 signals; for the lower case row the marker
        // alone must arrive.
        QTRY_COMPARE(spy.size(), int(received.size()) + 1);
        QCOMPARE(letters(spy), received + "T");
    }

    void sendLetterReachesTheServer()
    {
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        QVERIFY(!SingleInstance::sendLetter(name, 'C', 200));
        InstanceServer server;
        QVERIFY(server.listen(name));
        QSignalSpy spy(&server, &InstanceServer::letterReceived);
        // The blocking client needs the server's loop running on the other end.
        bool sent = false;
        // The macro below compares only between runs of the event loop, so once it sees the L this
        // call has returned and its result is in sent.
        QTimer::singleShot(0, [&] { sent = SingleInstance::sendLetter(name, 'L', 3000); });
        QTRY_COMPARE(letters(spy), QString("L"));
        QVERIFY(sent);
    }

    // The store's lock decides, not the environment: whoever holds it is the
    // instance, and a start that does not finds it through what it wrote.
    void lockBesideTheStoreDecides()
    {
        const QString store = m_home->path() + "/settings.db";
        QCOMPARE(InstanceLock::pathFor(store), store + ".lock");
        QString name;
        {
            // The first start sees a runtime folder and the later one does not, so the two derive
            // different names for the same store.
            ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(m_home->path()));
            name = SingleInstance::serverName(store);
        }
        auto first = std::make_unique<InstanceLock>(store);
        QVERIFY(first->tryLock());
        auto server = std::make_unique<InstanceServer>();
        QVERIFY(server->listen(name));
        QVERIFY(first->publish(server->fullServerName()));
        QSignalSpy spy(server.get(), &InstanceServer::letterReceived);

        ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
        const QString elsewhere = SingleInstance::serverName(store);
        QVERIFY(QFileInfo(elsewhere).absolutePath() != QFileInfo(name).absolutePath());
        InstanceLock second(store);
        QVERIFY(!second.tryLock());
        QCOMPARE(second.publishedName(), server->fullServerName());
        // Starts as a value the check below rejects, so a call that never ran cannot pass.
        auto claim = SingleInstance::Claim::Instance;
        // Nobody listens at the name passed in. The letter can reach the first server only through
        // the name published in the lock file.
        QTimer::singleShot(0, [&] { claim = SingleInstance::claimStore(second, elsewhere, 'C', 3000); });
        QTRY_COMPARE(letters(spy), QString("C"));
        QCOMPARE(claim, SingleInstance::Claim::HandedOver);
        QVERIFY(!second.isLocked());

        // A holder that never answers: the start ends instead of becoming a second instance.
        server.reset();
        QCOMPARE(SingleInstance::claimStore(second, elsewhere, 'C', 300), SingleInstance::Claim::NoAnswer);
        // A holder that is gone leaves the lock to the next start.
        first.reset();
        QCOMPARE(SingleInstance::claimStore(second, elsewhere, 'C', 300), SingleInstance::Claim::Instance);
        QVERIFY(second.isLocked());
    }

    // A name being written is not read half.
    void publishedNameIsWholeOrNothing()
    {
        const QString store = m_home->path() + "/settings.db";
        QFile file(InstanceLock::pathFor(store));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The beginning of a path, as an interrupted write would leave it. It must read as no name
        // at all, or a start would try to reach a socket that does not exist.
        file.write("/run/user/1000/chronvale/chron");
        file.close();
        InstanceLock lock(store);
        QCOMPARE(lock.publishedName(), QString());
        QVERIFY(lock.tryLock());
        QVERIFY(lock.publish("/tmp/x/chronvale-0123"));
        QCOMPARE(lock.publishedName(), QString("/tmp/x/chronvale-0123"));
    }

    void staleSocketOfACrashIsCleared()
    {
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        // Put exactly where the server will bind; bind fails on a path that exists, so listen has
        // to clear it first.
        QVERIFY(leaveStaleSocket(socketPath(name)));
        InstanceServer server;
        QVERIFY(server.listen(name));
        QSignalSpy spy(&server, &InstanceServer::letterReceived);
        sendBytes(name, "C");
        QTRY_COMPARE(letters(spy), QString("C"));
    }

    void liveInstanceIsNotDisplaced()
    {
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        InstanceServer first;
        QVERIFY(first.listen(name));
        QSignalSpy spy(&first, &InstanceServer::letterReceived);
        InstanceServer second;
        // Starts as true, so the wait below can end only after the second server has tried and
        // been refused.
        bool secondListens = true;
        // The probe connects while the first one's loop answers.
        QTimer::singleShot(0, [&] { secondListens = second.listen(name); });
        QTRY_VERIFY(!second.isListening() && !secondListens);
        // Shows that the refused attempt left the first server's socket file in place.
        sendBytes(name, "T");
        QTRY_COMPARE(letters(spy), QString("T"));
    }

    void floodIsCutOff()
    {
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        InstanceServer server;
        QVERIFY(server.listen(name));
        QSignalSpy spy(&server, &InstanceServer::letterReceived);
        {
            QLocalSocket socket;
            socket.connectToServer(name);
            QVERIFY(socket.waitForConnected(3000));
            // Far more than the 64 letters expected from one connection, so the cut comes long
            // before the data ends.
            socket.write(QByteArray(100000, 'C'));
            QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState || spy.size() >= 64);
            socket.abort();
        }
        QTRY_COMPARE(spy.size(), 64);
        // Gives surplus letters time to arrive; without the wait, a 65th on its way would go
        // unnoticed.
        QTest::qWait(50);
        QCOMPARE(spy.size(), 64);
        spy.clear();
        // The limit must hold for the flooding connection alone: a new one still gets its letter
        // through.
        sendBytes(name, "L");
        QTRY_COMPARE(letters(spy), QString("L"));
    }

    void terminationSignalReachesTheLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void terminationSignalReachesTheLoop()
    {
        QFETCH(int, number);
        TerminationSignals signals_;
        // Checked before raising, because the default action of these signals would end the test
        // program.
        QVERIFY(signals_.isInstalled());
        QSignalSpy spy(&signals_, &TerminationSignals::terminationRequested);
        ::raise(number);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), number);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

// Creates a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
