/*
 * Presses Update in the Alarm Manager and follows the exchange from the first question through the
 * server's answer to setting the clock. What lies outside the window is replaced: m_server answers
 * with m_told, TestServices gives the queued replies and records each message, and RecordingClock
 * takes the place of the system clock's setter. A click returns only when the exchange is over, so
 * tests queue their answers and write the server settings before it and look at the records after
 * it. The two termination tests run the program's own event loop around the same click.
 */
#include "alarms/SystemClock.h"
#include "alarms/Unt_alarms.h"
#include "common/Settings.h"
#include "shell/ChronvaleApp.h"
#include "shell/TerminationSignals.h"
#include "shell/Unt_main.h"
#include "support/TestEnvironment.h"
#include "widgets/QtAppServices.h"
#include "widgets/TimeEdit.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <functional>
#include <memory>

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QByteArray rfc868(const QDateTime& when)
{
    // Only the low 32 bits are sent, so a told time in 2040 has already started again from 0, and
    // the client has to find the era itself.
    const quint32 n = quint32(utc(1900, 1, 1).secsTo(when) & 0xFFFFFFFF);
    QByteArray b(4, '\0');
    b[0] = char(n >> 24);
    b[1] = char(n >> 16);
    b[2] = char(n >> 8);
    b[3] = char(n);
    return b;
}

// Records what would have been set; the machine's clock is never touched.
class RecordingClock : public SystemClockSetter
{
public:
    // Records the attempt even when it is refused, so the size of set counts attempts and not
    // successes.
    Outcome setUtc(const QDateTime& when) override
    {
        set << when;
        return refusal.isEmpty() ? Outcome{true, {}} : Outcome{false, refusal};
    }
    QList<QDateTime> set;
    QString refusal;
};

// Answers the first question as queued; every later box is a real one that
// nobody answers.
class RealBoxesAfterTheFirst : public TestServices
{
public:
    MsgButton showMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons) override
    {
        // The base class answers and records the first question, after which messages is no longer
        // empty and every later call goes to the real service.
        if (messages.isEmpty())
            return TestServices::showMessage(parent, text, icon, buttons);
        // Recorded before the box opens, because the call below doesn't return until the box is
        // gone.
        messages.append({text, icon, buttons});
        return m_real.showMessage(parent, text, icon, buttons);
    }

private:
    QtAppServices m_real;
};

// Counts the palette changes of a widget (the panel turning red and back).
class PaletteWatch : public QObject
{
public:
    int changes = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::PaletteChange)
            ++changes;
        // False lets the event go on to the widget, so watching doesn't change how the panel
        // behaves.
        return false;
    }
};

} // namespace

class TestTimeSync : public QObject
{
    Q_OBJECT

private:
    std::optional<TestEnvironment> m_env;
    // Points into m_env, so it must be taken again whenever the environment or its services are
    // replaced.
    TestServices* m_services = nullptr;
    // Owned by SystemClockSetter after init and valid only until cleanup takes the instance out.
    RecordingClock* m_clock = nullptr;
    // Turns null by itself when the window is deleted, which the termination tests rely on.
    QPointer<Tfrm_Alarms> m_window;
    QTcpServer m_server; // answers with the time told
    // Read when a connection is answered, not when the server starts, so a test can still change
    // it before the click.
    QDateTime m_told;
    bool m_busySeen = false;

    // Gives an address where nobody listens: the port was free a moment ago and is given up as the
    // function returns.
    QString deadServer()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()); // closed again: refused
    }
    QString liveServer() { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    // Runs the program's event loop with the Alarm Manager's Update pressed,
    // until the program ends (0) or 20 seconds have passed (1).
    int updateUntilTheProgramEnds(qint64* took)
    {
        // The setting, the tray probe and the window slots are put in order before the program
        // object is made.
        WriteSetting("Preferences", "Open Calendar", "No");
        TClass_Chronvale::setTrayAvailableProbe([] { return true; });
        TClass_Chronvale::resetToolWindowSlots();
        // Neither of the two results the loop can give, so a loop that never ran isn't taken for a
        // proper end.
        int code = -1;
        {
            TClass_Chronvale main;
            TerminationSignals termination;
            ConnectProgramEnd(*qApp, main, termination);
            // Queued so that the click happens inside exec; a request to quit made before the loop
            // runs would have nothing to end.
            QTimer::singleShot(0, m_window.data(), [this] { m_window->btn_Update->click(); });
            QTimer watchdog;
            watchdog.setSingleShot(true);
            // Keeps a program that doesn't end from hanging the test run; the code 1 tells this
            // case from a proper end.
            connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
            watchdog.start(20000);
            QElapsedTimer clock;
            clock.start();
            code = QApplication::exec();
            *took = clock.elapsed();
        }
        // The program object was destroyed at the end of the block above, so the probe is taken
        // out after its last use and isn't left for later tests.
        TClass_Chronvale::setTrayAvailableProbe({});
        return code;
    }

private slots:
    void initTestCase()
    {
        // Times in the questions are local ones.
        qputenv("TZ", "UTC");
        // Makes the C library read TZ again. With UTC as the local zone, 16:00:30 UTC appears in
        // the texts as 4:00:30 PM on any machine.
        tzset();
    }

    void init()
    {
        // The system clock stands at 17:00:10 and the server tells 16:00:30. The gap of 59 minutes
        // and 40 seconds is under a day, so the usual exchange needs no second confirmation.
        m_services = &m_env.emplace(QDateTime(QDate(2026, 12, 15), QTime(17, 0, 10))).services();
        m_told = utc(2026, 12, 15, 16, 0, 30);
        m_busySeen = false;
        auto clock = std::make_unique<RecordingClock>();
        // Taken before the move, since the unique_ptr is empty afterwards.
        m_clock = clock.get();
        SystemClockSetter::setInstance(std::move(clock));
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Sampled while the click is still waiting for the server, the only time the panel
                // should be busy. The window is checked first because it may be gone.
                m_busySeen = m_window && m_window->Panel1->property("busy").toBool()
                    && !m_window->btn_Update->isEnabled();
                s->write(rfc868(m_told));
                s->disconnectFromHost();
            }
        });
        m_window = frm_Alarms = new Tfrm_Alarms();
        m_window->show();
    }
    void cleanup()
    {
        // The window goes first, while the services and the clock setter it uses are still there.
        // After a termination test the pointer is already null, and deleting null does nothing.
        delete m_window;
        m_server.close();
        // The server outlives the test and init connects again each time, so without this the
        // handlers would pile up.
        m_server.disconnect(this);
        SystemClockSetter::setInstance({});
        m_env.reset();
    }

    void updateIsOffered()
    {
        QVERIFY(m_window->btn_Update->isEnabled());
        QVERIFY(m_window->btn_Zones->isEnabled());
    }

    void answeringNoChangesNothing()
    {
        WriteSetting("Preferences", "Time Server", liveServer());
        PaletteWatch watch;
        m_window->Panel1->installEventFilter(&watch);
        // A time the clock doesn't show: a refresh would turn it into 5:00 PM, so the old text at
        // the end proves there was none.
        m_window->oph_Time->setText("1:00 AM");
        m_services->answers << MsgButton::No;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->messages.first().icon, MsgIcon::Question);
        QCOMPARE(m_services->messages.first().buttons, MsgButtons::YesNo);
        QVERIFY(m_services->lastMessage().contains(liveServer())); // names the server asked
        QVERIFY(m_clock->set.isEmpty());
        QCOMPARE(watch.changes, 0);
        QCOMPARE(m_window->oph_Time->text(), QString("1:00 AM"));
    }

    void primaryAnswers()
    {
        WriteSetting("Preferences", "Time Server", liveServer());
        m_window->oph_Time->setText("1:00 AM");
        // The first Yes allows asking the server, the second setting the clock.
        m_services->answers << MsgButton::Yes << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 2); // the questions only
        QCOMPARE(m_clock->set.size(), 1);
        // The client adds half the round trip to the told time, so the value may be slightly later
        // but not earlier.
        QVERIFY(m_clock->set.first() >= m_told && m_clock->set.first() < m_told.addSecs(1));
        QVERIFY2(m_busySeen, "the panel was not red, or Update not disabled, while the server was asked");
        QVERIFY(!m_window->Panel1->property("busy").toBool());
        QVERIFY(m_window->btn_Update->isEnabled());
        // The display follows the system clock, which the recording setter doesn't move; the
        // server's time would read 4:00 PM.
        QCOMPARE(m_window->oph_Time->text(), QString("5:00 PM"));
    }

    void primaryFailsAlternateAnswers()
    {
        WriteSetting("Preferences", "Time Server", deadServer());
        WriteSetting("Preferences", "Alternate Time Server", liveServer());
        // In order: ask the server, go on to the alternate, set the clock.
        m_services->answers << MsgButton::Yes << MsgButton::Ok << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 3);
        // The question about setting must name the server that answered, not the one that failed.
        QVERIFY(m_services->messages.at(2).text.contains(liveServer()));
        QVERIFY(m_services->messages.at(1).text.startsWith(
            "Unable to connect to server. Click OK to try an alternate time server."));
        QVERIFY2(m_services->messages.at(1).text.contains("refused"), qPrintable(m_services->messages.at(1).text));
        QCOMPARE(m_services->messages.at(1).icon, MsgIcon::Information);
        QCOMPARE(m_clock->set.size(), 1);
    }

    void bothFail()
    {
        WriteSetting("Preferences", "Time Server", deadServer());
        WriteSetting("Preferences", "Alternate Time Server", deadServer());
        m_window->oph_Time->setText("1:00 AM");
        // Only the first question needs a queued answer; the two boxes after it are the failure
        // notices.
        m_services->answers << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 3);
        QVERIFY(m_services->messages.at(1).text.startsWith("Unable to connect to server. Click OK"));
        QVERIFY(m_services->messages.at(2).text.startsWith("Unable to connect to server. Try again later."));
        QVERIFY(m_clock->set.isEmpty());
        QVERIFY(!m_window->Panel1->property("busy").toBool());
        // The display is refreshed after a failed exchange too, though nothing was set.
        QCOMPARE(m_window->oph_Time->text(), QString("5:00 PM"));
    }

    void impossibleAnswerTriesTheAlternate()
    {
        // The server is reached and answers in full, but a time in 2001 counts as a failure like a
        // refused connection. The dead alternate then ends the exchange with a third message.
        m_told = utc(2001, 1, 1);
        WriteSetting("Preferences", "Time Server", liveServer());
        WriteSetting("Preferences", "Alternate Time Server", deadServer());
        m_services->answers << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 3);
        QVERIFY(m_services->messages.at(1).text.contains("cannot be right"));
        QVERIFY(m_clock->set.isEmpty());
    }

    void refusedSettingIsTold()
    {
        m_clock->refusal = "Setting the clock needs an administrator's permission, which was not given.";
        WriteSetting("Preferences", "Time Server", liveServer());
        m_services->answers << MsgButton::Yes << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 3);
        QCOMPARE(m_services->messages.at(2).icon, MsgIcon::Warning);
        QVERIFY(m_services->messages.at(2).text.contains(m_clock->refusal));
        // One attempt only: a refusal is reported and not tried again.
        QCOMPARE(m_clock->set.size(), 1);
    }

    // Nothing is set before the user has seen the server's time and how far
    // the system clock is from it.
    void theServersTimeIsShownBeforeSetting_data()
    {
        QTest::addColumn<int>("systemAhead"); // seconds
        QTest::addColumn<QString>("clockLine");
        QTest::newRow("behind") << -20
                                << "Your system clock shows 12/15/2026 4:00:10 PM, which is 20 seconds behind the "
                                   "server.";
        QTest::newRow("an hour ahead") << 3600
                                       << "Your system clock shows 12/15/2026 5:00:30 PM, which is 1 hour ahead of "
                                          "the server.";
        QTest::newRow("the same") << 0 << "Your system clock shows 12/15/2026 4:00:30 PM, the same time.";
    }
    void theServersTimeIsShownBeforeSetting()
    {
        QFETCH(int, systemAhead);
        QFETCH(QString, clockLine);
        // The clock is placed relative to the told time: 20 seconds behind 4:00:30 PM is 4:00:10
        // PM, and 3600 ahead is 5:00:30 PM.
        m_env->setNow(m_told.addSecs(systemAhead).toLocalTime());
        WriteSetting("Preferences", "Time Server", liveServer());
        m_services->answers << MsgButton::Yes << MsgButton::No;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 2);
        const TestServices::Message asked = m_services->messages.at(1);
        QCOMPARE(asked.icon, MsgIcon::Question);
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        // The whole text can be compared because the few milliseconds added for the trip vanish
        // when times and differences are given in whole seconds.
        QCOMPARE(asked.text, "The time server " + liveServer() + " gives the time as 12/15/2026 4:00:30 PM.\n"
                     + clockLine + "\n\nDo you want to set your system clock to the server's time?");
        QVERIFY(m_clock->set.isEmpty());
        QVERIFY(!m_window->Panel1->property("busy").toBool());
    }

    // An answer more than a day from the system clock is refused unless the
    // user confirms it once more.
    void farOffAnswerNeedsASecondYes_data()
    {
        QTest::addColumn<QDateTime>("told");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("difference"); // empty: no second question
        // The same moment that init pins, so each difference below is counted from the system
        // clock.
        const QDateTime system = utc(2026, 12, 15, 17, 0, 10);
        // From 2026-12-15 to 2040-01-01 is 4765 days; less the 17:00:10 already gone on the first
        // day, that leaves the text expected here.
        QTest::newRow("2040, kept") << utc(2040, 1, 1) << false << "4764 days, 6 hours, 59 minutes and 50 seconds";
        QTest::newRow("2040, confirmed") << utc(2040, 1, 1) << true << "4764 days, 6 hours, 59 minutes and 50 seconds";
        // These two rows sit on either side of the limit of one day. The trip's milliseconds bring
        // an earlier told time closer to the clock, so 86400 seconds back stays just within the
        // limit and 86401 still lies beyond it.
        QTest::newRow("a day and a second back") << system.addSecs(-86401) << false << "1 day and 1 second";
        QTest::newRow("a day back") << system.addSecs(-86400) << true << QString();
    }
    void farOffAnswerNeedsASecondYes()
    {
        QFETCH(QDateTime, told);
        QFETCH(bool, confirmed);
        QFETCH(QString, difference);
        m_told = told;
        WriteSetting("Preferences", "Time Server", liveServer());
        // The alternate would answer as well, so an exchange that moved on to it after a No would
        // show up as extra messages.
        WriteSetting("Preferences", "Alternate Time Server", liveServer());
        m_services->answers << MsgButton::Yes << MsgButton::Yes;
        // A third answer is queued only where a second confirmation is due.
        if (!difference.isEmpty())
            m_services->answers << (confirmed ? MsgButton::Yes : MsgButton::No);
        m_window->btn_Update->click();
        QCOMPARE(m_services->unexpectedQuestions, 0);
        QCOMPARE(m_services->messages.size(), difference.isEmpty() ? 2 : 3);
        if (!difference.isEmpty()) {
            const TestServices::Message warned = m_services->messages.at(2);
            QCOMPARE(warned.icon, MsgIcon::Warning);
            QCOMPARE(warned.buttons, MsgButtons::YesNo);
            QVERIFY2(warned.text.startsWith("The time server " + liveServer() + " is " + difference
                                            + " away from your system clock."),
                     qPrintable(warned.text));
            QVERIFY(warned.text.contains("your system clock has not been set"));
        }
        QCOMPARE(m_clock->set.size(), confirmed ? 1 : 0);
        if (confirmed)
            QVERIFY(m_clock->set.first() >= told && m_clock->set.first() < told.addSecs(1));
    }

    // A termination signal in the middle of an exchange ends the exchange and
    // the program at once: nothing more is asked or set.
    void terminationEndsTheExchangeAndTheProgram()
    {
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket*> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            // The signal is raised once the connection is accepted, so it falls into the wait for
            // the answer. By then TerminationSignals exists; without a handler SIGTERM would kill
            // the test itself.
            while (QTcpSocket* s = silent.nextPendingConnection())
                held << s;
            ::raise(SIGTERM);
        });
        WriteSetting("Preferences", "Time Server", QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        // A working alternate, so an exchange that went on after the signal would bring more
        // messages.
        WriteSetting("Preferences", "Alternate Time Server", liveServer());
        m_services->answers << MsgButton::Yes;
        qint64 took = 0;
        // Zero means the program ended by itself; the watchdog would have given 1.
        QCOMPARE(updateUntilTheProgramEnds(&took), 0);
        QVERIFY2(took < 3000, qPrintable(QString::number(took))); // the answer's wait alone is 5 s
        QCOMPARE(held.size(), 1);
        QCOMPARE(m_services->messages.size(), 1); // the first question only
        QVERIFY(m_clock->set.isEmpty());
        // The window's deletion may need a further turn of the event loop, so the check is
        // repeated for a while.
        QTRY_VERIFY(!m_window);
        QVERIFY(!frm_Alarms);
    }

    // The same while a message box waits for the user: the box goes, and
    // the alternate server is not asked.
    void terminationWhileAMessageWaits()
    {
        // The old services go away with the replacement, so m_services is pointed at the new ones,
        // again before the move.
        auto services = std::make_unique<RealBoxesAfterTheFirst>();
        m_services = services.get();
        m_env->replaceServices(std::move(services));
        QTcpServer alternate;
        QVERIFY(alternate.listen(QHostAddress::LocalHost, 0));
        int asked = 0;
        connect(&alternate, &QTcpServer::newConnection, this, [&] { ++asked; });
        WriteSetting("Preferences", "Time Server", deadServer());
        WriteSetting("Preferences", "Alternate Time Server", QStringLiteral("127.0.0.1:%1").arg(alternate.serverPort()));
        m_services->answers << MsgButton::Yes;
        QTimer boxWatch;
        connect(&boxWatch, &QTimer::timeout, this, [&boxWatch] {
            // The first question is answered without a box, so the first modal widget is the
            // failure notice. The timer stops before the signal is raised so that it is sent only
            // once.
            if (QApplication::activeModalWidget()) {
                boxWatch.stop();
                ::raise(SIGTERM);
            }
        });
        boxWatch.start(20);
        qint64 took = 0;
        QCOMPARE(updateUntilTheProgramEnds(&took), 0);
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QCOMPARE(m_services->messages.size(), 2);
        QVERIFY(m_services->messages.at(1).text.startsWith("Unable to connect to server. Click OK"));
        // Closing the box on termination must not count as the OK that would try the alternate
        // server.
        QCOMPARE(asked, 0);
        QVERIFY(m_clock->set.isEmpty());
        QTRY_VERIFY(!m_window);
    }

    void defaultServersArePublicOnes()
    {
        // Earlier tests stored other servers, so this also needs settings that don't outlast a
        // test.
        QCOMPARE(Tfrm_Alarms::primaryTimeServer(), QString("time.nist.gov"));
        QCOMPARE(Tfrm_Alarms::alternateTimeServer(), QString("time-a-g.nist.gov"));
    }
};

QTEST_MAIN(TestTimeSync)
#include "tst_timesync.moc"
