/*
 * Tests TimeClient against small servers run in the same process on the loopback address. Each
 * exchange test gives LocalServer a function that plays the server, points TimeClient::query at
 * its port through optionsFor and checks the result. An answer is four bytes, a big-endian count
 * of seconds since 1900, which rfc868 builds. Client and server share one thread, so the server
 * can only answer because query lets events run while it waits. The clock is pinned afresh before
 * each test, since the meaning of a count depends on the present date.
 */
#include "alarms/TimeClient.h"
#include "support/PinnedClock.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QByteArray rfc868(const QDateTime& when)
{
    // The count is cut to 32 bits and so starts again at 0 after 2036-02-07 06:28:15 UTC, which is
    // 0xFFFFFFFF. Midnight on 2040-01-01 is 4417977600 seconds after 1900 and goes out as
    // 123010304.
    const qint64 since1900 = utc(1900, 1, 1).secsTo(when);
    const quint32 n = quint32(since1900 & 0xFFFFFFFF);
    QByteArray bytes(4, '\0');
    bytes[0] = char(n >> 24);
    bytes[1] = char(n >> 16);
    bytes[2] = char(n >> 8);
    bytes[3] = char(n);
    return bytes;
}

// A server of the test's own on 127.0.0.1; each connection is handed to serve.
class LocalServer : public QTcpServer
{
public:
    explicit LocalServer(std::function<void(QTcpSocket*)> serve) : m_serve(std::move(serve))
    {
        // Port 0 lets the system pick a free port, so tests running side by side don't collide;
        // optionsFor reads the number back.
        QVERIFY(listen(QHostAddress::LocalHost, 0));
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time. The sockets are children of the server and go with it.
            while (QTcpSocket* s = nextPendingConnection())
                m_serve(s);
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1"); }

private:
    std::function<void(QTcpSocket*)> m_serve;
};

TimeClient::Options optionsFor(const LocalServer& server)
{
    TimeClient::Options o;
    o.port = server.serverPort();
    o.connectTimeoutMs = 2000;
    // Long enough for the answer that arrives in pieces over 60 ms, short enough that the tests
    // with a silent server stay quick.
    o.answerTimeoutMs = 500;
    o.resolve = [](const QString&) { return QList<QHostAddress>(); }; // never the network
    return o;
}

} // namespace

class TestTimeClient : public QObject
{
    Q_OBJECT

private slots:
    // Pinned anew for each test, so a test that moves the clock, as timeIn2040 does, leaves
    // nothing behind.
    void init() { m_clock.emplace(utc(2026, 12, 15, 16, 0, 0).toLocalTime()); }
    void cleanup() { m_clock.reset(); }

    void eras_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("told");
        QTest::newRow("today") << utc(2026, 12, 15) << utc(2026, 12, 15, 23, 59, 59);
        QTest::newRow("midnight") << utc(2026, 1, 14, 23, 59, 50) << utc(2026, 1, 15, 0, 0, 5);
        QTest::newRow("last second of era 0") << utc(2036, 2, 7) << utc(2036, 2, 7, 6, 28, 15);
        // Read in the first era, this count would fall in November 1903. The row below expects
        // 2040 even from a clock in 2026, because 1903 is much farther away; 1980 stays put
        // because its other reading is in 2116.
        QTest::newRow("2040 read in era 1") << utc(2039, 12, 31) << utc(2040, 1, 1, 12, 0, 0);
        QTest::newRow("2040 while the clock still says 2026") << utc(2026, 12, 15) << utc(2040, 1, 1);
        QTest::newRow("1980 stays in era 0") << utc(2026, 12, 15) << utc(1980, 6, 1);
    }
    void eras()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, told);
        const QByteArray b = rfc868(told);
        // Each byte goes through quint8 first: where char is signed, a byte such as 0xEE, the
        // first one for 2026, would otherwise widen to a negative number and spoil the higher
        // bits.
        const quint32 n = (quint32(quint8(b[0])) << 24) | (quint32(quint8(b[1])) << 16) | (quint32(quint8(b[2])) << 8)
            | quint32(quint8(b[3]));
        QCOMPARE(TimeClient::fromSeconds1900(n, now), told);
    }

    void correctAnswer()
    {
        const QDateTime told = utc(2026, 12, 15, 16, 0, 7);
        LocalServer server([&](QTcpSocket* s) {
            s->write(rfc868(told));
            // Closing waits until the bytes already written have gone out, so the answer isn't
            // lost.
            s->disconnectFromHost();
        });
        const auto r = TimeClient::query(server.host(), optionsFor(server));
        QVERIFY2(r.ok, qPrintable(r.error));
        // Half the round trip is added: on loopback a few milliseconds at most.
        QVERIFY(r.utc >= told && r.utc < told.addSecs(1));
        // Comparing two QDateTime values compares instants, whatever their time spec, so the spec
        // needs its own check.
        QCOMPARE(r.utc.timeSpec(), Qt::UTC);
    }

    void answerSplitOverSeveralWrites()
    {
        const QDateTime told = utc(2026, 12, 15, 23, 59, 59);
        LocalServer server([&](QTcpSocket* s) {
            const QByteArray b = rfc868(told);
            s->write(b.left(1));
            // Flushing sends this byte by itself; the timers then bring two more and the last one.
            // A client that took the first read for the whole answer would fail here.
            s->flush();
            QTimer::singleShot(30, s, [s, b] {
                s->write(b.mid(1, 2));
                s->flush();
            });
            QTimer::singleShot(60, s, [s, b] {
                s->write(b.mid(3));
                s->disconnectFromHost();
            });
        });
        const auto r = TimeClient::query(server.host(), optionsFor(server));
        QVERIFY2(r.ok, qPrintable(r.error));
        // The told time is the last second of its day, so adding a full second or more for the
        // trip would change both the date and the second.
        QCOMPARE(r.utc.date(), told.date());
        QCOMPARE(r.utc.time().second(), 59);
    }

    void timeIn2040()
    {
        // The clock stands one hour and one second before the told time, past the point where the
        // count starts again, so the answer must be read in the second era.
        m_clock->setNow(utc(2039, 12, 31, 23, 0, 0).toLocalTime());
        const QDateTime told = utc(2040, 1, 1, 0, 0, 1);
        LocalServer server([&](QTcpSocket* s) {
            s->write(rfc868(told));
            s->disconnectFromHost();
        });
        const auto r = TimeClient::query(server.host(), optionsFor(server));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.utc.date(), QDate(2040, 1, 1));
    }

    void endlessStreamIsReadNoFurther()
    {
        const QDateTime told = utc(2026, 12, 15, 16, 0, 0);
        // Declared before the server because the pump writes to it by reference for as long as the
        // server's socket lives.
        qint64 sent = 0;
        LocalServer server([&](QTcpSocket* s) {
            s->write(rfc868(told));
            const QByteArray chunk(64 * 1024, 'x');
            auto* pump = new QTimer(s);
            connect(pump, &QTimer::timeout, s, [s, chunk, &sent] {
                // At most about 1 MB is left unsent, so memory stays bounded when the client stops
                // reading.
                if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 1024 * 1024)
                    sent += s->write(chunk);
            });
            pump->start(1);
        });
        QElapsedTimer t;
        t.start();
        const auto r = TimeClient::query(server.host(), optionsFor(server));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.utc.date(), told.date());
        // The stream has no end of its own, so finishing in time shows that query returns once it
        // has its four bytes.
        QVERIFY(t.elapsed() < 2000);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("accepts and never answers") << QByteArray("silent") << "did not answer in time";
        QTest::newRow("three bytes then close") << QByteArray("short") << "cut short";
        QTest::newRow("closes at once") << QByteArray("empty") << "without an answer";
        QTest::newRow("before this program existed") << QByteArray("old") << "cannot be right";
    }
    void failures()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, error);
        QList<QTcpSocket*> held;
        LocalServer server([&](QTcpSocket* s) {
            if (kind == "silent") {
                // The socket stays open without a byte, which leaves the client nothing but its
                // own timeout to end the wait.
                held << s;
                return;
            }
            if (kind == "short")
                s->write(rfc868(utc(2026, 12, 15)).left(3));
            if (kind == "old")
                s->write(rfc868(utc(2001, 9, 9)));
            // The kind "empty" writes nothing and comes straight here; "short" and "old" close
            // after their bytes.
            s->disconnectFromHost();
        });
        QElapsedTimer t;
        t.start();
        const auto r = TimeClient::query(server.host(), optionsFor(server));
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QVERIFY(t.elapsed() < 2000); // the answer's wait is bounded (500 ms here)
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            // The probe finds a free port and gives it up at the end of the block, so nobody
            // listens there when query connects.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        TimeClient::Options o;
        o.port = port;
        o.connectTimeoutMs = 2000;
        const auto r = TimeClient::query("127.0.0.1", o);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("refused"), qPrintable(r.error));
    }

    void nameThatDoesNotResolve()
    {
        TimeClient::Options o;
        QStringList asked;
        // Stands in for the name lookup and records each name, so the test can see that the host
        // is looked up once and unchanged.
        o.resolve = [&asked](const QString& host) {
            asked << host;
            return QList<QHostAddress>();
        };
        const auto r = TimeClient::query("time.example.invalid", o);
        QVERIFY(!r.ok);
        QCOMPARE(asked, QStringList{"time.example.invalid"});
        QVERIFY2(r.error.contains("could not be found"), qPrintable(r.error));
        // A blank name fails too. It comes after the check of asked, which a further lookup would
        // upset.
        QVERIFY(!TimeClient::query("  ", o).ok);
    }

    void eventsGoOnWhileItWaits()
    {
        QList<QTcpSocket*> held;
        LocalServer server([&](QTcpSocket* s) { held << s; });
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        TimeClient::query(server.host(), optionsFor(server));
        // A wait of 500 ms has room for about 25 ticks of 20 ms; five allow for a slow machine,
        // while a blocking wait would give none.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    // The asker goes away while the server keeps quiet: the wait ends at once.
    void givingUpEndsTheWait()
    {
        QList<QTcpSocket*> held;
        bool gone = false;
        QObject scope;
        LocalServer server([&](QTcpSocket* s) {
            held << s;
            // The timer starts once the connection is there, so the asker leaves during the wait
            // for the answer and not while connecting.
            QTimer::singleShot(50, &scope, [&gone] { gone = true; });
        });
        TimeClient::Options o = optionsFor(server);
        // Ten times the usual wait, so an end within one second can't come from the timeout.
        o.answerTimeoutMs = 5000;
        o.abandoned = [&gone] { return gone; };
        QElapsedTimer t;
        t.start();
        const auto r = TimeClient::query(server.host(), o);
        QVERIFY(!r.ok);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!held.isEmpty());
    }

    void differenceInWords_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QString>("words");
        // The casts matter: a test row must hold exactly the type its column was declared with.
        QTest::newRow("nothing") << qint64(0) << "0 seconds";
        QTest::newRow("rounded to the second") << qint64(1499) << "1 second";
        QTest::newRow("sign left out") << qint64(-20000) << "20 seconds";
        QTest::newRow("an hour") << qint64(3600000) << "1 hour";
        QTest::newRow("zero parts left out") << qint64(3605000) << "1 hour and 5 seconds";
        QTest::newRow("a day and a second") << qint64(86401000) << "1 day and 1 second";
        QTest::newRow("every part") << qint64((2 * 86400 + 3 * 3600 + 60 + 7) * 1000LL)
                                   << "2 days, 3 hours, 1 minute and 7 seconds";
        // Days are the largest unit, so fourteen years are still told in days. The LL keeps the
        // product, about 441 thousand million, from overflowing an int.
        QTest::newRow("years") << qint64(5113LL * 86400 * 1000) << "5113 days";
    }
    void differenceInWords()
    {
        QFETCH(qint64, msecs);
        QFETCH(QString, words);
        QCOMPARE(TimeClient::describeDifference(msecs), words);
    }

private:
    std::optional<PinnedClock> m_clock;
};

QTEST_GUILESS_MAIN(TestTimeClient)
#include "tst_timeclient.moc"
