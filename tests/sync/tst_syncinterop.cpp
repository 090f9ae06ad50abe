// "chronvale --sync" and another CalDAV client (python3-caldav, see
// caldav_peer.py) on one calendar of a private Radicale: each sees exactly
// what the other made, changed and deleted. Both run in Berlin time, so
// starts cross the server with their time zone.
#include "SyncProgram.h"
#include "calendar/EventStore.h"
#include "calendar/ICalendar.h"
#include "common/SettingsStore.h"
#include "support/RadicaleServer.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <optional>

namespace {

const QString kPassword = QStringLiteral("peer and chronvale");
// A full path, so PATH has no say in which interpreter runs.
const QString kPython = QStringLiteral("/usr/bin/python3");

QProcessEnvironment berlin()
{
    // Both child processes get this environment. The zone is set for them only; the test itself
    // compares the day and time texts of the store, which need no conversion.
    QProcessEnvironment env = SyncProgram::environment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    return env;
}

// Reminders as the days before the start, as the other client lists its alarms.
QString reminderDays(const EventRow& row)
{
    QStringList days;
    // The two arrays run in parallel, so their order must stay the same. An event with dayBefore
    // and twoWeeksBefore set gives "1,14", the form in which peer() lists alarms.
    const QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
    const char* names[] = {"1", "7", "14", "30"};
    for (int i = 0; i < 4; ++i) {
        // Anything but "Yes", an empty text included, counts as no reminder.
        if (*flags[i] == QLatin1String("Yes"))
            days << QLatin1String(names[i]);
    }
    return days.join(QLatin1Char(','));
}

// Every event of the store as "day key time | text | location | reminders", sorted.
QStringList storeEvents()
{
    QStringList list;
    // An event without a place or reminders keeps its separators, as in "1/15/2003 6:00 PM | Gym |
    // | ". All five values go into one arg() call, so a percent sign in a description is not taken
    // for a placeholder.
    for (const EventRow& row : EventStore::allEvents())
        list << QStringLiteral("%1 %2 | %3 | %4 | %5")
                    .arg(row.dayKey, row.timeName, row.description, row.location, reminderDays(row));
    // Sorted as text and not by date, so an expected list has to be written in that order too:
    // "1/14/2003" comes before "1/20/2003", but "1/9/2003" would come after both.
    list.sort();
    return list;
}

EventRow dayEvent(const QDate& date, const QString& time, const QString& text, const QString& location,
                  const QStringList& reminders)
{
    EventRow row;
    row.keyForm = keyFormText(KeyForm::Day);
    // The day key and the time name together place an event in the store, so 21 January 2003 at
    // "4:15 PM" is one slot; writing to a slot in use replaces what is there.
    row.dayKey = EventStore::dayKey(date, KeyForm::Day);
    row.dateText = row.dayKey;
    row.timeName = time;
    row.description = text;
    row.location = location;
    row.dayBefore = reminders.contains(QLatin1String("day")) ? QStringLiteral("Yes") : QStringLiteral("No");
    row.weekBefore = reminders.contains(QLatin1String("week")) ? QStringLiteral("Yes") : QStringLiteral("No");
    row.twoWeeksBefore = reminders.contains(QLatin1String("two weeks")) ? QStringLiteral("Yes") : QStringLiteral("No");
    row.monthBefore = reminders.contains(QLatin1String("month")) ? QStringLiteral("Yes") : QStringLiteral("No");
    return row;
}

QJsonObject add(const QString& uid, const QString& summary, const QString& start, const QString& location = {},
                const QJsonArray& alarms = {})
{
    // One step for peer(). The alarms are whole days before the start: {7, 30} stands for a week
    // and a month.
    return QJsonObject{{"op", "add"},    {"uid", uid},           {"summary", summary},
                       {"start", start}, {"location", location}, {"alarms", alarms}};
}

} // namespace

// One long test in which each round builds on what the last one left on both sides, so its steps
// cannot be reordered or run alone. Every change is made on one side, carried over by sync() and
// then compared with the other.
class TestSyncInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SESSION_BUS_START_OR_SKIP(m_bus, true);
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import caldav, icalendar")});
        // A missing interpreter or one that hangs, a crash and a failed import are three different
        // outcomes. The exit code is looked at last, as it means something only after a normal
        // exit.
        if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            const char* why = "python3-caldav is not installed (scripts/install-deps.sh installs it)";
            if (RadicaleServer::mustRun())
                QFAIL(why);
            QSKIP(why);
        }
    }

    void eachSideSeesExactlyTheOthersChanges()
    {
        TestEnvironment env;
        RadicaleServer server;
        server.addUser(QStringLiteral("alice"), kPassword);
        RADICALE_START_OR_SKIP(server);
        QVERIFY(server.createCalendar(QStringLiteral("alice"), QStringLiteral("work"), QStringLiteral("Work")));
        // Set before the first call of peer(), which sends it to the other client.
        m_url = server.url();
        // saveAccount() answers with the reason for a failure, so an empty text is success.
        const QString saved =
            SyncProgram::saveAccount(m_url, QStringLiteral("alice"), kPassword, QStringLiteral("/alice/work/"));
        QVERIFY2(saved.isEmpty(), qPrintable(saved));

        // The other client makes three events; they arrive as they are.
        QVERIFY(peer({add("dentist@peer", "Dentist", "2003-01-14T09:00", "Main St 4", {1}),
                      add("gym@peer", "Gym", "2003-01-15T18:00"),
                      add("standup@peer", "Standup", "2003-01-16T08:00", {}, {7, 30})}));
        sync(QStringLiteral("Received 3 new."));
        QCOMPARE(storeEvents(),
                 (QStringList{"1/14/2003 9:00 AM | Dentist | Main St 4 | 1", "1/15/2003 6:00 PM | Gym |  | ",
                              "1/16/2003 8:00 AM | Standup |  | 7,30"}));

        // It changes one (text, start, place), deletes one and adds one.
        QVERIFY(
            peer({QJsonObject{{"op", "edit"},
                              {"uid", "dentist@peer"},
                              {"summary", "Dentist, bring the card"},
                              {"start", "2003-01-14T10:30"},
                              {"location", "Main St 6"}},
                  QJsonObject{{"op", "delete"}, {"uid", "gym@peer"}}, add("rent@peer", "Rent", "2003-01-20T12:00")}));
        sync(QStringLiteral("Received 1 new, 1 changed, 1 deleted."));
        const QStringList received = {"1/14/2003 10:30 AM | Dentist, bring the card | Main St 6 | 1",
                                      "1/16/2003 8:00 AM | Standup |  | 7,30", "1/20/2003 12:00 PM | Rent |  | "};
        QCOMPARE(storeEvents(), received);

        // Here: a new event, an edit of one the other client made, a deletion.
        const EventRow vet = dayEvent(QDate(2003, 1, 21), QStringLiteral("4:15 PM"), QStringLiteral("Vet"),
                                      QStringLiteral("Elm Road"), {QStringLiteral("day"), QStringLiteral("two weeks")});
        QVERIFY(EventStore::writeNewEvent(vet));
        // Same day and time as the other client's Standup, so this replaces that event and goes
        // out as the one change, not as a second new event.
        QVERIFY(EventStore::writeNewEvent(dayEvent(QDate(2003, 1, 16), QStringLiteral("8:00 AM"),
                                                   QStringLiteral("Standup in room 2"), QStringLiteral("Room 2"),
                                                   {QStringLiteral("week")})));
        {
            // The block closes the transaction before the program, a separate process, works on
            // the same store.
            SettingsStore::Transaction tx(SettingsStore::instance());
            QVERIFY(EventStore::removeEvent(EventStore::dayKey(QDate(2003, 1, 20), KeyForm::Day),
                                            QStringLiteral("12:00 PM")));
            QVERIFY(tx.commit());
        }
        // Taken before the round, because sending must leave this side exactly as it was.
        const QStringList here = storeEvents();
        sync(QStringLiteral("Sent 1 new, 1 changed, 1 deleted."));
        std::optional<QStringList> there = peer({QJsonObject{{"op", "list"}}});
        QVERIFY(there);
        QCOMPARE(
            *there,
            (QStringList{ICalendar::eventUid(vet.dayKey, vet.timeName) + " | Vet | 2003-01-21T16:15 | Elm Road | 1,14",
                         "dentist@peer | Dentist, bring the card | 2003-01-14T10:30 | Main St 6 | 1",
                         "standup@peer | Standup in room 2 | 2003-01-16T08:00 | Room 2 | 7"}));
        QCOMPARE(storeEvents(), here);
        // The edit kept what only the other client knows.
        const QMap<QString, QByteArray> objects = server.objects(QStringLiteral("alice"), QStringLiteral("work"));
        // Vet, Dentist and Standup. A fourth object would mean that the edit was uploaded beside
        // the original instead of over it.
        QCOMPARE(objects.size(), 3);
        QVERIFY(objects.value(QStringLiteral("standup@peer.ics")).contains("X-PEER-NOTE:kept by others"));

        // Both agree: nothing to do, on either side.
        sync(QStringLiteral("Nothing to sync: both sides are the same."));
        QCOMPARE(storeEvents(), here);
        QCOMPARE(peer({QJsonObject{{"op", "list"}}}), there);
    }

private:
    // One round of the program, which must say that.
    void sync(const QString& said)
    {
        const SyncProgram::Run run = SyncProgram::run({QStringLiteral("--sync")}, berlin());
        // A failed check leaves only this helper: the test is marked as failed, but the caller
        // goes on with its next line.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Only the end is compared, since the program names the account in front of its result.
        QVERIFY2(run.out.trimmed().endsWith(said), qPrintable(run.out));
    }

    // The other client's steps; its events as "uid | summary | start |
    // location | alarms", sorted by uid. Nothing when it failed.
    std::optional<QStringList> peer(const QJsonArray& steps)
    {
        QJsonArray all = steps;
        // The events come from a final "list" step, added unless the caller already ends with one.
        // There must be at least one step, because last() needs an element.
        if (all.last().toObject().value("op") != QLatin1String("list"))
            all.append(QJsonObject{{"op", "list"}});
        const QJsonObject request{{"url", m_url.toString()},
                                  {"user", "alice"},
                                  {"password", kPassword},
                                  {"calendar", "/alice/work/"},
                                  {"steps", all}};
        QProcess python;
        python.setProcessEnvironment(berlin());
        python.start(kPython, {QStringLiteral(CHRONVALE_CALDAV_PEER)});
        python.write(QJsonDocument(request).toJson());
        // Shows the script the end of its input; a reader that waits for all of it would otherwise
        // never begin.
        python.closeWriteChannel();
        if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
            // The script's own message goes to the test log, since the caller learns only that
            // there is no result.
            qWarning("caldav_peer.py: %s", python.readAllStandardError().constData());
            return std::nullopt;
        }
        QStringList events;
        // Output that is not JSON gives an empty array here, so the caller gets an empty list,
        // which differs from the nothing of a failed run.
        for (const QJsonValue& value : QJsonDocument::fromJson(python.readAllStandardOutput())["events"].toArray()) {
            const QJsonObject e = value.toObject();
            QStringList alarms;
            // Joined by commas in the order given, so that {1, 14} reads "1,14" like the text of
            // reminderDays().
            for (const QJsonValue& days : e["alarms"].toArray())
                alarms << QString::number(days.toInt());
            events << QStringLiteral("%1 | %2 | %3 | %4 | %5")
                          .arg(e["uid"].toString(), e["summary"].toString(), e["start"].toString(),
                               e["location"].toString(), alarms.join(QLatin1Char(',')));
        }
        return events;
    }

    SessionBus m_bus;
    QUrl m_url;
};

QTEST_GUILESS_MAIN(TestSyncInterop)
#include "tst_syncinterop.moc"
