#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "support/TestHome.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
    if (fd < 0 || size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

void sendBytes(const QString& name, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(3000));
    socket.write(bytes);
    QVERIFY(socket.waitForBytesWritten(3000));
    socket.disconnectFromServer();
}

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
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void serverNameFollowsTheStore()
    {
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
        QCOMPARE(SingleInstance::serverName(m_home->path() + "/settings.db"), name);
        QVERIFY(SingleInstance::serverName(m_home->path() + "/other/settings.db") != name);
        QVERIFY(QFileInfo(socketPath(name)).fileName().startsWith("chronvale-"));
    }

    void lettersArriveOthersAreDropped_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("received");
        QTest::newRow("one letter") << QByteArray("C") << "C";
        QTest::newRow("all four") << QByteArray("CLPT") << "CLPT";
        QTest::newRow("lower case") << QByteArray("clpt") << "";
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
        // A marker letter sent after shows that everything before has been read.
        sendBytes(name, "T");
        QTRY_VERIFY(letters(spy).endsWith('T'));
        QCOMPARE(letters(spy).chopped(1), received);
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
        QTimer::singleShot(0, [&] { sent = SingleInstance::sendLetter(name, 'L', 3000); });
        QTRY_COMPARE(letters(spy), QString("L"));
        QVERIFY(sent);
    }

    void staleSocketOfACrashIsCleared()
    {
        const QString name = SingleInstance::serverName(m_home->path() + "/settings.db");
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
        bool secondListens = true;
        // The probe connects while the first one's loop answers.
        QTimer::singleShot(0, [&] { secondListens = second.listen(name); });
        QTRY_VERIFY(!second.isListening() && !secondListens);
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
            socket.write(QByteArray(100000, 'C'));
            QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState || spy.size() >= 64);
            socket.abort();
        }
        QTRY_COMPARE(spy.size(), 64);
        QTest::qWait(50);
        QCOMPARE(spy.size(), 64);
        spy.clear();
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
        QVERIFY(signals_.isInstalled());
        QSignalSpy spy(&signals_, &TerminationSignals::terminationRequested);
        ::raise(number);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), number);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
