// When sync rounds run and what the user is told of them. The round is this
// test program itself started as the child ("--fake-round"): it records its
// arguments and leaves in the store the round record the test asked for.
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/StoreWatch.h"
#include "shell/SyncScheduler.h"
#include "support/FileBytes.h"
#include "support/TestEnvironment.h"
#include "sync/SyncAccount.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <optional>

namespace {

// The test and its child process must resolve this to the same folder, since the files in it are
// all they use to direct and observe each other's rounds.
QString homeFile(const char* name)
{
    return QDir(qEnvironmentVariable("CHRONVALE_HOME")).filePath(QLatin1String(name));
}

// The child: "next-round" holds the error (first line) and the summary.
int fakeRound(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile log(homeFile("rounds.log"));
    if (!log.open(QIODevice::Append))
        return 2;
    // The program's own path is left out, so a line reads "--fake-round" or "--fake-round
    // --confirm-deletions".
    log.write(app.arguments().mid(1).join(QLatin1Char(' ')).toUtf8() + '\n');
    // Flushed before the wait, so that the test can count a round while it is still held open. The
    // hold ends by itself after 200 waits of 50 ms, 10 seconds, so a child cannot hang on after a
    // failed test.
    log.flush();
    // A round the test holds open until it removes the file.
    for (int wait = 0; wait < 200 && QFile::exists(homeFile("hold-round")); ++wait)
        QThread::msleep(50);
    QFile next(homeFile("next-round"));
    // A missing file gives an empty list, and value() then returns empty strings: a round without
    // error or summary.
    const QStringList lines =
        next.open(QIODevice::ReadOnly) ? QString::fromUtf8(next.readAll()).split(QLatin1Char('\n')) : QStringList();
    SyncAccounts::LastRound round;
    round.finishedAt = QDateTime::currentDateTime().toString(Qt::ISODate);
    round.error = lines.value(0);
    round.summary = lines.value(1);
    // A confirmed round keeps only the time and replaces what next-round asked for, so the test
    // need not rewrite that file between the two rounds.
    if (app.arguments().contains(QStringLiteral("--confirm-deletions")))
        round = {round.finishedAt, QStringLiteral("3 deleted."), QString()};
    for (const SyncAccount& account : SyncAccounts::all())
        SyncAccounts::setLastRound(account.id, round);
    // The exit code agrees with the record in the store: 1 with an error text, 0 without.
    return round.error.isEmpty() ? 0 : 1;
}

} // namespace

class TestSyncScheduler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env.emplace();
        SyncAccount account;
        // Never contacted, since make() replaces the real round with this program.
        account.server = QUrl("http://127.0.0.1:1/");
        account.user = "ann";
        account.calendarHref = "/ann/work/";
        account.calendarName = "Work";
        // The tests address the account as "1", so the id given to the first account of a fresh
        // store is checked here.
        QCOMPARE(SyncAccounts::save(account), QString("1"));
        setNextRound({}, "Nothing to do.");
    }

    void cleanup()
    {
        // The scheduler goes first because it works on the store that the environment provides.
        m_scheduler.reset();
        m_env.reset();
    }

    void roundsAtStartAndAfterALocalChangeOfTheEvents()
    {
        SyncScheduler& scheduler = make();
        scheduler.start();
        QTRY_COMPARE(rounds(), QStringList{"--fake-round"});
        // The log line is written when a round begins; its record can be relied on only once the
        // round is over.
        QTRY_VERIFY(!scheduler.isRunning());
        const QString finished = SyncAccounts::lastRound("1").finishedAt;
        QCOMPARE(scheduler.toolTip(), "Chronvale\nLast sync: " + stampOf(finished));

        // Neither the round's own record nor a change beside the events is a reason for one.
        QVERIFY(WriteSetting("Preferences", "Tray Double Click", "1"));
        StoreWatch::instance().check();
        // Three delays are 1200 ms. A round wrongly set off by the setting would be due after 400
        // ms and would show in the log by then.
        QTest::qWait(3 * kChangeDelay);
        QCOMPARE(rounds().size(), 1);

        EventRow row;
        row.timeName = "9:00 AM";
        row.description = "Dentist";
        row.dayKey = EventStore::dayKey(QDate(2003, 1, 15), KeyForm::Day);
        QVERIFY(EventStore::writeNewEvent(row));
        StoreWatch::instance().check();
        // Half the delay, 200 ms: the change is known, but its round must not have begun.
        QTest::qWait(kChangeDelay / 2);
        QCOMPARE(rounds().size(), 1); // it waits for the changes to settle
        QTRY_COMPARE(rounds().size(), 2);
    }

    void aResumeOrAChangeDuringARoundBringsAnotherRound()
    {
        SyncScheduler& scheduler = make();
        scheduler.start();
        QTRY_COMPARE(rounds().size(), 1);
        QTRY_VERIFY(!scheduler.isRunning());

        // Nothing changed here, but the server may have while the machine slept.
        scheduler.resumed();
        QTRY_COMPARE(rounds().size(), 2);
        QTRY_VERIFY(!scheduler.isRunning());

        // The round may have read the events before the user's change.
        QVERIFY(writeBytes(homeFile("hold-round"), {}));
        scheduler.syncNow();
        // The third line proves that the child is up and held, so the event written next falls
        // within a running round.
        QTRY_COMPARE(rounds().size(), 3);
        EventRow row;
        row.timeName = "9:00 AM";
        row.description = "Dentist";
        row.dayKey = EventStore::dayKey(QDate(2003, 1, 15), KeyForm::Day);
        QVERIFY(EventStore::writeNewEvent(row));
        // Must come before the hold is lifted, or the change might be noticed only after the round
        // and would test the ordinary case.
        StoreWatch::instance().check();
        QVERIFY(QFile::remove(homeFile("hold-round")));
        QTRY_VERIFY(!scheduler.isRunning());
        // Start, resume, syncNow and the follow-up for the change make four.
        QTRY_COMPARE(rounds().size(), 4);
    }

    void noAccountNoRound()
    {
        QVERIFY(SyncAccounts::remove("1"));
        SyncScheduler& scheduler = make();
        scheduler.start();
        scheduler.syncNow();
        QVERIFY(!scheduler.isRunning());
        QVERIFY(!scheduler.hasAccount());
        QCOMPARE(scheduler.toolTip(), QString("Chronvale"));
    }

    void anErrorIsToldOnceWhileItLasts()
    {
        setNextRound("The server answered 503.", {});
        SyncScheduler& scheduler = make();
        // Repeats rounds every 400 ms, so that the same error comes back at least three times
        // within the test.
        scheduler.setIntervalOverride(kChangeDelay);
        scheduler.start();
        QTRY_VERIFY(rounds().size() >= 3);
        QCOMPARE(told(), QStringList{"Calendar sync failed: The server answered 503."});
        QVERIFY(scheduler.toolTip().endsWith("\nSync error: The server answered 503."));

        // Gone and back: told again.
        setNextRound({}, {});
        // Waits until a good round has been taken in. Putting the error back sooner could let the
        // scheduler see one unbroken failure, and no second message would be due.
        QTRY_VERIFY(!scheduler.toolTip().contains("Sync error"));
        setNextRound("The server answered 503.", {});
        QTRY_COMPARE(told().size(), 2);
    }

    void conflictsAreToldWithTheirRound()
    {
        setNextRound({}, "Received 1 new. 2 events changed on both sides; both versions kept: Dentist, Gym.");
        SyncScheduler& scheduler = make();
        scheduler.start();
        QTRY_COMPARE(told().size(), 1);
        QVERIFY(told().first().startsWith("2 events were changed both here and on the server"));
        // The names are what follows the last colon of the summary, without its closing full stop.
        QVERIFY(told().first().endsWith("\n\nDentist, Gym"));
        QCOMPARE(m_env->services().messages.first().icon, MsgIcon::Warning);
    }

    void deletionsWaitForTheUser()
    {
        setNextRound("The calendar on the server is empty, although 3 events were synced with it. Nothing was "
                     "deleted; sync again and confirm the deletions if they are meant.",
                     {});
        // Queued before the start because the question comes up while the event loop runs; Yes is
        // what brings the second round.
        m_env->services().answers << MsgButton::Yes;
        SyncScheduler& scheduler = make();
        scheduler.start();
        QTRY_COMPARE(rounds(), (QStringList{"--fake-round", "--fake-round --confirm-deletions"}));
        QCOMPARE(m_env->services().messages.first().buttons, MsgButtons::YesNo);
    }

private:
    // In milliseconds. Long enough to look at the state before a delayed round begins, short
    // enough to wait out several times.
    static constexpr int kChangeDelay = 400;

    SyncScheduler& make()
    {
        m_scheduler.emplace();
        // The scheduler adds its own arguments after this one, so "--fake-round" stays first,
        // where main() looks for it.
        m_scheduler->setCommand(QCoreApplication::applicationFilePath(), {"--fake-round"});
        m_scheduler->setChangeDelay(kChangeDelay);
        // Whatever network this machine has, rounds and their errors go as timed.
        m_scheduler->setFollowsNetwork(false);
        return *m_scheduler;
    }

    // Writes the two lines fakeRound reads. An empty error still takes its line: success with
    // "Nothing to do." is stored as a newline and then the text.
    static void setNextRound(const QString& error, const QString& summary)
    {
        writeBytes(homeFile("next-round"), (error + "\n" + summary).toUtf8());
    }

    // One entry for each round begun, finished or not; no log file means none yet.
    static QStringList rounds()
    {
        QFile log(homeFile("rounds.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList told() const
    {
        QStringList texts;
        for (const TestServices::Message& message : m_env->services().messages)
            texts << message.text;
        return texts;
    }

    static QString stampOf(const QString& iso)
    {
        return DateFormats::format("ddddd t", QDateTime::fromString(iso, Qt::ISODate));
    }

    std::optional<TestEnvironment> m_env;
    // Declared after the environment, so it is destroyed before it even without cleanup().
    std::optional<SyncScheduler> m_scheduler;
};

int main(int argc, char** argv)
{
    // Decided before QApplication and the test runner exist: the child needs no display, and the
    // runner would not know this option.
    if (argc > 1 && qstrcmp(argv[1], "--fake-round") == 0)
        return fakeRound(argc, argv);
    QApplication app(argc, argv);
    TestSyncScheduler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncscheduler.moc"
