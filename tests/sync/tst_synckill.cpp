// "chronvale --sync" killed (SIGKILL) at random moments of its round, again
// and again, then left to finish: both sides end as a round that was never
// cut short leaves them, with nothing lost and nothing doubled.
#include "SyncProgram.h"
#include "calendar/EventStore.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/RadicaleServer.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"
#include "sync/CalDavClient.h"
#include "sync/SyncRound.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("killed many times");
// Days in this file are counted from here, so day 4 is 18 January. The texts with written-out
// dates in setUpScenario() have to move along if this changes.
const QDate kFirstDay(2003, 1, 14);
// Compared only between scenarios, so the total may end slightly above: a scenario begun at 99
// kills can add three and end at 102. With at most three kills each, 100 take at least 34
// scenarios.
constexpr int kKillsWanted = 100;
constexpr int kKillsPerScenario = 3;
// A fixed seed draws the same delays, as long as the measured round time is the same. Where in a
// round they strike still varies with the machine.
constexpr quint32 kDefaultSeed = 20030114;

EventRow dayEvent(int day, const QString& time, const QString& text, const QString& location = {},
                  bool dayBefore = false)
{
    EventRow row;
    row.keyForm = keyFormText(KeyForm::Day);
    // Day 2 gives the key of 16 January 2003. Calling this again with the same day and time and
    // another text makes an edit, because both calls lead to the same slot in the store.
    row.dayKey = EventStore::dayKey(kFirstDay.addDays(day), KeyForm::Day);
    row.dateText = row.dayKey;
    row.timeName = time;
    row.description = text;
    row.location = location;
    row.dayBefore = dayBefore ? QStringLiteral("Yes") : QStringLiteral("No");
    row.weekBefore = row.twoWeeksBefore = row.monthBefore = QStringLiteral("No");
    return row;
}

// Another client's event, with a line only it knows.
QByteArray peerObject(const QString& uid, int day, const QString& time, const QString& summary)
{
    // Day 4 at "090000" becomes DTSTART:20030118T090000. The X-OTHER-CLIENT line stays in what
    // normalised() returns, so a round that drops it changes the comparison.
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another client//EN\r\nBEGIN:VEVENT\r\n"
                          "UID:%1\r\nDTSTAMP:20030101T000000Z\r\nDTSTART:%2T%3\r\nSUMMARY:%4\r\n"
                          "X-OTHER-CLIENT:keep me\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(uid, kFirstDay.addDays(day).toString(QStringLiteral("yyyyMMdd")), time, summary)
        .toUtf8();
}

// Every event of the store, every field, sorted.
QStringList storeEvents()
{
    QStringList list;
    for (const EventRow& row : EventStore::allEvents()) {
        // The icon index and all four reminders are included, so a damaged field shows even when
        // text and time are right.
        list << QStringList{row.keyForm,     row.dayKey,
                            row.timeName,    row.description,
                            row.location,    row.dayBefore,
                            row.weekBefore,  row.twoWeeksBefore,
                            row.monthBefore, QString::number(row.iconIndex)}
                    .join(QLatin1String(" | "));
    }
    list.sort();
    return list;
}

// A failed check here ends only this function. Callers therefore learn of it through
// QTest::currentTestFailed(), which is asked after setUpScenario().
void removeEvent(int day, const QString& time)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    QVERIFY(EventStore::removeEvent(EventStore::dayKey(kFirstDay.addDays(day), KeyForm::Day), time));
    QVERIFY(tx.commit());
}

// The lines of an object without its stamps, which say when it was written.
QString normalised(QByteArray object)
{
    // iCalendar folds long lines by a line break and a blank or tab, and two writers may fold at
    // different places. Unfolding comes before the split: "SUMMARY:Lunch wi", a break and " th
    // Ann" become one line again, not two with the second lacking a name.
    object.replace("\r\n ", "").replace("\r\n\t", "");
    QStringList lines;
    for (const QByteArray& line : object.split('\n')) {
        // The name ends at the colon or, with parameters, at the first semicolon:
        // "DTSTART;TZID=Europe/Berlin:20030114T090000" gives "DTSTART". Upper case makes the
        // comparison below independent of how a client writes it.
        const QByteArray name = line.left(line.indexOf(':')).split(';').first().trimmed().toUpper();
        if (name != "DTSTAMP" && name != "LAST-MODIFIED")
            lines << QString::fromUtf8(line.trimmed());
    }
    return lines.join(QLatin1Char('\n'));
}

// Kept as two lists so that a failed comparison tells which side differs.
struct Sides
{
    QStringList events;
    QStringList objects; // file name, then its normalised lines
};

} // namespace

// Setting up a scenario, running the program on it, settle() and sides() follow one another both
// for the undisturbed rounds and for the killed ones, so the two results can be compared directly.
// Bus, server and password are made once; each scenario then has its own home folder and its own
// calendar.
class TestSyncKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SESSION_BUS_START_OR_SKIP(m_bus, true);
        m_env.emplace();
        m_server.emplace();
        m_server->addUser(kUser, kPassword);
        RADICALE_START_OR_SKIP(*m_server);
        // Every scenario's account is "1": one password serves them all.
        SyncAccount account;
        // The id is all that is filled in before secretKey() is asked, and setUpScenario() saves
        // its accounts under the same one.
        account.id = QStringLiteral("1");
        const SecretStore::Outcome kept = SecretStore::write(account.secretKey(), kPassword);
        QVERIFY2(kept.ok, qPrintable(kept.error));
    }
    void cleanupTestCase()
    {
        // useHome() left the variable on the last scenario's folder. It goes back to the
        // environment's own folder before that environment is destroyed, or to empty when the
        // setup was skipped before there was one.
        qputenv("CHRONVALE_HOME", m_env ? m_env->path().toUtf8() : QByteArray());
        m_env.reset();
        m_server.reset();
    }

    // A round killed while it made its lock file leaves one that names no
    // process: the next round takes it over instead of waiting for it.
    void namelessLockIsTakenOver()
    {
        useHome(QStringLiteral("nameless"));
        QFile lock(m_env->path() + QStringLiteral("/nameless/sync.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Dated a minute back so that the empty file does not look like one another process is
        // just about to fill in. The time can be set only while the file is open.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        lock.close();
        const SyncProgram::Run run = SyncProgram::run({QStringLiteral("--sync")});
        QCOMPARE(run.exitCode, 1);
        // Getting as far as the missing account shows that the lock was obtained; the next check
        // shows that it was not waited for.
        QVERIFY2(run.err.contains(QLatin1String("no calendar sync account")), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QLatin1String("another sync round")), qPrintable(run.err));
    }

    // First three undisturbed rounds supply the expected end state and the usual duration. Then
    // scenarios are killed at delays drawn from that duration until there are enough kills, each
    // is finished by one whole round, and its two sides are held against the expected ones.
    void killedRoundsLoseAndDoubleNothing()
    {
        // The scenario synced in one go, three times: what every killed one
        // must end as, and how long a round takes (the middle one of three).
        QList<qint64> durations;
        std::optional<Sides> expected;
        for (const QString name :
             {QStringLiteral("reference1"), QStringLiteral("reference2"), QStringLiteral("reference3")}) {
            setUpScenario(name);
            // The checks in setUpScenario() leave only that function, so a half-made scenario has
            // to be caught here.
            if (QTest::currentTestFailed())
                return;
            const SyncProgram::Run reference = SyncProgram::run({QStringLiteral("--sync")});
            QVERIFY2(reference.exitCode == 0, qPrintable(reference.err));
            // Cuts off the part that names the account, up to the first ": ". Everything after it
            // is kept, including the later "both versions kept: ", because section() runs to the
            // end when given only a start.
            QCOMPARE(reference.out.section(QLatin1String(": "), 1).trimmed(),
                     QStringLiteral("Received 2 new, 2 changed, 2 deleted. Sent 3 new, 4 changed, 3 deleted. 1 "
                                    "event changed on both sides; both versions kept: Report due Friday."));
            durations << reference.ms;
            settle();
            const Sides found = sides();
            QVERIFY(!found.events.isEmpty() && !found.objects.isEmpty());
            if (!expected)
                expected = found;
            // The first reference is compared with itself; the other two show that the end state
            // does not vary from run to run, without which a difference after a kill would prove
            // nothing.
            QCOMPARE(found.events, expected->events);
            QCOMPARE(found.objects, expected->objects);
        }
        std::sort(durations.begin(), durations.end());
        const qint64 roundMs = durations.at(1);

        // The variable repeats the delays of a failed run, whose seed is in the log. A value that
        // is not a number counts as 0.
        const quint32 seed = qEnvironmentVariableIsSet("CHRONVALE_KILL_SEED")
            ? quint32(qEnvironmentVariableIntValue("CHRONVALE_KILL_SEED"))
            : kDefaultSeed;
        QRandomGenerator random(seed);
        // A fifth longer than a whole round, so some delays fall after its end: 500 ms gives 600.
        // Multiplying before dividing keeps the fraction in whole numbers.
        const quint32 latest = quint32(roundMs * 12 / 10);
        qInfo("a whole round takes %lld ms; kills from 0 to %u ms after the start; seed %u", roundMs, latest, seed);

        int kills = 0, scenarios = 0;
        QElapsedTimer took;
        took.start();
        // A scenario whose round ends first may add no kill at all, so their number is open and
        // only the kills are counted.
        while (kills < kKillsWanted) {
            const int n = ++scenarios;
            setUpScenario(QStringLiteral("scenario%1").arg(n));
            if (QTest::currentTestFailed())
                return;
            // Killed until a round ends by itself or the scenario had its kills.
            QStringList delays;
            for (int k = 0; k < kKillsPerScenario; ++k) {
                // bounded() leaves out its upper limit; with the 1 added, the delay can be
                // anything from 0 to latest itself.
                const int delay = int(random.bounded(latest + 1));
                QProcess program;
                program.setProcessEnvironment(SyncProgram::environment());
                program.setStandardOutputFile(QProcess::nullDevice());
                program.setStandardErrorFile(QProcess::nullDevice());
                program.start(QStringLiteral(CHRONVALE_EXECUTABLE), {QStringLiteral("--sync")});
                // The delay is meant to run from a started program, not from the request to start
                // one.
                QVERIFY(program.waitForStarted(10000));
                // Waiting for the end doubles as the delay. True means that the round was over in
                // time, so there was nothing to kill and the sides are already in step.
                if (program.waitForFinished(delay)) {
                    delays << QStringLiteral("%1 ms (ended first)").arg(delay);
                    break;
                }
                // SIGKILL lets the program clean up nothing: its lock file and half-finished work
                // stay for the next round. Waiting for its end keeps two rounds from overlapping.
                program.kill();
                QVERIFY(program.waitForFinished(10000));
                delays << QStringLiteral("%1 ms").arg(delay);
                ++kills;
            }
            // Left alone, this round has to succeed from whatever the kills left, a lock file of a
            // dead process included.
            const SyncProgram::Run last = SyncProgram::run({QStringLiteral("--sync")});
            QVERIFY2(last.exitCode == 0,
                     qPrintable(QStringLiteral("scenario %1 killed at %2: %3")
                                    .arg(n)
                                    .arg(delays.join(QLatin1String(", ")), last.err)));
            settle();
            const Sides found = sides();
            if (found.events != expected->events || found.objects != expected->objects) {
                // Written before the comparisons, since the first one that fails ends the test and
                // the delays would be lost.
                qWarning("scenario %d, seed %u, killed at %s", n, seed, qPrintable(delays.join(QLatin1String(", "))));
                QCOMPARE(found.events, expected->events);
                QCOMPARE(found.objects, expected->objects);
            }
        }
        qInfo("%d kills in %d scenarios, %lld s", kills, scenarios, took.elapsed() / 1000);
    }

private:
    // A fresh store for this process and the program's.
    void useHome(const QString& name)
    {
        const QString home = m_env->path() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(home));
        // Set before the store is dropped, so that the instance opened next in this process finds
        // the same folder as the program does.
        qputenv("CHRONVALE_HOME", home.toUtf8());
        SettingsStore::resetInstance();
    }

    // A scenario in its own store and server calendar: synced once, then
    // changed on both sides.
    void setUpScenario(const QString& name)
    {
        useHome(name);
        // The same UIDs for the same events in every scenario.
        QVERIFY(WriteSetting(QStringLiteral("Preferences"), QStringLiteral("iCalendar Id"),
                             QStringLiteral("00c0ffee5ca1ab1e")));
        // putPeer(), editOnServer() and sides() all work on this calendar, so it is set before any
        // of them is called. A calendar per scenario keeps objects of earlier ones out of the
        // count.
        m_calendar = name;
        QVERIFY(m_server->createCalendar(kUser, m_calendar, m_calendar));
        SyncAccount account;
        account.id = QStringLiteral("1");
        account.server = m_server->url();
        account.user = kUser;
        account.calendarHref = QStringLiteral("/%1/%2/").arg(kUser, m_calendar);
        QCOMPARE(SyncAccounts::save(account), account.id);

        for (const EventRow& row :
             {dayEvent(0, "9:00 AM", "Dentist", "Main St 4", true), dayEvent(0, "6:00 PM", "Gym"),
              dayEvent(1, "8:00 AM", "Standup"), dayEvent(1, "12:00 PM", "Lunch with Ann", "Cafe"),
              dayEvent(2, "7:30 AM", "Run"), dayEvent(2, "8:00 PM", "Call Mum"), dayEvent(3, "10:00 AM", "Car service"),
              dayEvent(3, "3:00 PM", "Report due")})
            QVERIFY(EventStore::writeNewEvent(row));
        QVERIFY(putPeer("peer-1", 4, "090000", "Yoga"));
        QVERIFY(putPeer("peer-2", 4, "110000", "Haircut"));
        QVERIFY(putPeer("peer-3", 5, "140000", "Piano lesson"));
        QVERIFY(putPeer("peer-4", 6, "160000", "Book club"));
        {
            // This first round runs inside the test, with the password handed over directly. It
            // gives both sides a common state; without it the changes below could not be told
            // apart as edits and deletions.
            CalDavRemote remote(account, kPassword);
            SyncSummary summary;
            QVERIFY2(SyncRound(account, remote).run(&summary), qPrintable(summary.text()));
            // Eight events written here and four put on the server: 8 + 4 = 12.
            QCOMPARE(summary.pushedNew + summary.pulledNew, 12);
        }

        // Here: three new, three edited (one the other client made), three
        // deleted (one the other client made), one moved.
        QVERIFY(EventStore::writeNewEvent(dayEvent(7, "9:00 AM", "Vet", "Elm Road", true)));
        QVERIFY(EventStore::writeNewEvent(dayEvent(7, "1:00 PM", "Plumber")));
        QVERIFY(EventStore::writeNewEvent(dayEvent(8, "7:00 PM", "Concert")));
        QVERIFY(EventStore::writeNewEvent(dayEvent(0, "9:00 AM", "Dentist, bring the card", "Main St 4", true)));
        QVERIFY(EventStore::writeNewEvent(dayEvent(1, "8:00 AM", "Standup", "Room 2", true)));
        // Day 5 at 2:00 PM is where peer-3, put at 140000, arrived, so this edits the other
        // client's event.
        QVERIFY(EventStore::writeNewEvent(dayEvent(5, "2:00 PM", "Piano lesson, bring the music")));
        removeEvent(0, "6:00 PM");
        removeEvent(2, "7:30 AM");
        // Likewise the other client's: peer-2, put on day 4 at 110000.
        removeEvent(4, "11:00 AM");
        // The move is this deletion at 8:00 PM and the new event at 9:00 PM below. The round
        // reports it as one change, so it sends 3 edits + 1 move = 4 changed, while new and
        // deleted stay at 3 each.
        removeEvent(2, "8:00 PM");
        QVERIFY(EventStore::writeNewEvent(dayEvent(2, "9:00 PM", "Call Mum")));
        // There: two new, two changed, two deleted; and one event changed on both sides.
        QVERIFY(putPeer("peer-5", 9, "100000", "Dinner"));
        QVERIFY(putPeer("peer-6", 9, "183000", "Movie"));
        QVERIFY(editOnServer("SUMMARY:Lunch with Ann\r\n", "SUMMARY:Lunch with Ann and Bo\r\n"));
        // Day 4 at 9:00 is Yoga, which moves to 9:30. Changing a start on the server tests more
        // than a changed text, as the event has to leave its old slot in the store.
        QVERIFY(editOnServer("DTSTART:20030118T090000\r\n", "DTSTART:20030118T093000\r\n"));
        QVERIFY(editOnServer("SUMMARY:Car service\r\n", {}));
        QVERIFY(m_server->removeObject(kUser, m_calendar, QStringLiteral("peer-4.ics")));
        // The same event gets "Friday" here and "Monday" there. This write stays in the local
        // store until the next round, so the server still holds the plain "Report due" that the
        // next line looks for.
        QVERIFY(EventStore::writeNewEvent(dayEvent(3, "3:00 PM", "Report due Friday")));
        QVERIFY(editOnServer("SUMMARY:Report due\r\n", "SUMMARY:Report due Monday\r\n"));
    }

    bool putPeer(const char* name, int day, const char* time, const char* summary)
    {
        // The name serves as the UID and, with ".ics", as the file name, which is how peer-4 is
        // removed above.
        return m_server->putObject(kUser, m_calendar, QLatin1String(name) + QStringLiteral(".ics"),
                                   peerObject(QLatin1String(name), day, QLatin1String(time), QLatin1String(summary)));
    }

    // Another client's change of the one object holding that line; an
    // empty replacement deletes the object.
    bool editOnServer(const QByteArray& line, const QByteArray& replacement)
    {
        const QMap<QString, QByteArray> objects = m_server->objects(kUser, m_calendar);
        QStringList names;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            // The line is given with its CR LF, so "SUMMARY:Report due" does not match a summary
            // that goes on after those words.
            if (it->contains(line))
                names << it.key();
        }
        // With no match or several it is unclear which object is meant, so nothing is changed and
        // the caller's check fails.
        if (names.size() != 1)
            return false;
        if (replacement.isEmpty())
            return m_server->removeObject(kUser, m_calendar, names.first());
        return m_server->putObject(kUser, m_calendar, names.first(),
                                   QByteArray(objects.value(names.first())).replace(line, replacement));
    }

    // One more round after the one that did the work finds nothing to do.
    void settle()
    {
        // Called before sides() is read, so what is compared is a state that another round would
        // leave alone.
        const SyncProgram::Run run = SyncProgram::run({QStringLiteral("--sync")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.trimmed().endsWith(QLatin1String("Nothing to sync: both sides are the same.")),
                 qPrintable(run.out));
    }

    Sides sides() const
    {
        Sides found;
        found.events = storeEvents();
        const QMap<QString, QByteArray> objects = m_server->objects(kUser, m_calendar);
        // QMap goes through its keys in order, so two runs list their objects alike. The file
        // names are compared too, which is why every scenario writes the same "iCalendar Id"
        // before its first event.
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            found.objects << it.key() + QLatin1Char('\n') + normalised(*it);
        return found;
    }

    SessionBus m_bus;
    std::optional<TestEnvironment> m_env;
    std::optional<RadicaleServer> m_server;
    QString m_calendar;
};

QTEST_GUILESS_MAIN(TestSyncKill)
#include "tst_synckill.moc"
