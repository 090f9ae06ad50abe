// Two copies of the calendar, each with its own store, synced through one
// real Radicale server.
#include "calendar/EventStore.h"
#include "common/SettingsStore.h"
#include "support/RadicaleServer.h"
#include "support/TestEnvironment.h"
#include "sync/CalDavClient.h"
#include "sync/SyncAccount.h"
#include "sync/SyncRound.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QString kPassword = QStringLiteral("alices secret");
// A Tuesday, which is why the same date gives the key "1/14/2003" for a single day and "Tue" for a
// weekly event.
const QDate kDay(2003, 1, 14);

// The day key is derived from kDay and the form. Only a single-day event also carries a date text;
// for repeating ones it stays empty.
EventRow eventRow(KeyForm form, const QString& time, const QString& text)
{
    EventRow row;
    row.timeName = time;
    row.description = text;
    row.keyForm = keyFormText(form);
    row.dayKey = EventStore::dayKey(kDay, form);
    row.dateText = form == KeyForm::Day ? row.dayKey : QString();
    return row;
}

// Every event of the store in use as "key time text", sorted.
QStringList events()
{
    QStringList list;
    for (const EventRow& row : EventStore::allEvents())
        list << row.dayKey + ' ' + row.timeName + ' ' + row.description;
    list.sort();
    return list;
}

// The removal counts only once the transaction is committed. If the first check fails, the
// function returns early and the store stays as it was.
void removeEvent(KeyForm form, const QString& time)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    QVERIFY(EventStore::removeEvent(EventStore::dayKey(kDay, form), time));
    QVERIFY(tx.commit());
}

} // namespace

// A side is a settings file of its own with an account of its own, both named "1" and pointing at
// the same calendar. Only one side's store is in place at a time, and the event functions work on
// that one.
class TestSyncRadicale : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env.emplace(); }
    void cleanup()
    {
        m_env.reset(); // lets go of the sides' stores before their folders go
        m_homes.clear();
    }

    void editsOnEachSideReachTheOther()
    {
        RadicaleServer server;
        server.addUser("alice", kPassword);
        RADICALE_START_OR_SKIP(server);
        QVERIFY(server.createCalendar("alice", "work", "Work"));
        m_url = server.url();
        m_homes = {m_homeA.path(), m_homeB.path()};

        // Needed before the first write, or the events would go to the environment's store and not
        // to side A.
        use(0);
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Day, "9:00 AM", "Dentist")));
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Day, "6:00 PM", "Gym")));
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Weekly, "8:00 AM", "Standup")));
        QCOMPARE(sync(0).pushedNew, 3);
        const QStringList first = events();
        // sync() leaves its side in place, so events() in the next check reads B, while the list
        // kept above came from A.
        QCOMPARE(sync(1).pulledNew, 3);
        QCOMPARE(events(), first);
        QCOMPARE(server.objects("alice", "work").size(), 3);

        // B changes, deletes and adds; A follows.
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Day, "9:00 AM", "Dentist, bring the card")));
        removeEvent(KeyForm::Day, "6:00 PM");
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Monthly, "12:00 PM", "Rent")));
        const SyncSummary fromB = sync(1);
        // One new (Rent), one changed (Dentist) and one deleted (Gym).
        QCOMPARE(fromB.pushedNew + fromB.pushedChanged + fromB.pushedDeleted, 3);
        const QStringList second = events();
        const SyncSummary toA = sync(0);
        QCOMPARE(toA.pulledNew + toA.pulledChanged + toA.pulledDeleted, 3);
        QCOMPARE(events(), second);

        // A moves an event, B deletes another; each arrives.
        removeEvent(KeyForm::Day, "9:00 AM");
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Day, "10:30 AM", "Dentist, bring the card")));
        // Removing an event and writing the same text at another time is sent as one change, not
        // as a deletion and a new event.
        QCOMPARE(sync(0).pushedChanged, 1);
        use(1);
        removeEvent(KeyForm::Monthly, "12:00 PM");
        QCOMPARE(sync(1).pushedDeleted, 1);
        const QStringList third = events();
        sync(0);
        QCOMPARE(events(), third);
        // Three objects after B's edits (Dentist, Standup, Rent), less the Rent that B deleted.
        QCOMPARE(server.objects("alice", "work").size(), 2);
        QVERIFY(third.contains("1/14/2003 10:30 AM Dentist, bring the card"));

        // Both edit the same event: both versions stay, on both sides.
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Weekly, "8:00 AM", "Standup in room 2")));
        // A sends first, so B is the side that finds the object changed. The server's version then
        // keeps 8:00, and B's own moves to the next free minute, 8:01, as a third object.
        sync(0);
        use(1);
        QVERIFY(EventStore::writeNewEvent(eventRow(KeyForm::Weekly, "8:00 AM", "Standup moved online")));
        const SyncSummary clash = sync(1);
        QCOMPARE(clash.conflicts, 1);
        QCOMPARE(clash.conflictTitles, QStringList{"Standup moved online"});
        const QStringList fourth = events();
        QVERIFY(fourth.contains("Tue 8:00 AM Standup in room 2"));
        QVERIFY(fourth.contains("Tue 8:01 AM Standup moved online"));
        sync(0);
        QCOMPARE(events(), fourth);
        QCOMPARE(server.objects("alice", "work").size(), 3);

        // Nothing left to do on either side.
        for (int side : {1, 0}) {
            const SyncSummary quiet = sync(side);
            QCOMPARE(quiet.text(), QStringLiteral("Nothing to sync: both sides are the same."));
        }
    }

private:
    // Puts the store of side 0 or 1 in place (as its own process would have it).
    void use(int side)
    {
        // Replaces the store in use by one on the side's own file, so what that side wrote earlier
        // is there again.
        SettingsStore::resetInstance(std::make_unique<SettingsStore>(m_homes.at(side) + "/settings.db"));
        // Each store needs the account once, at its first use. The fixed id makes the lookup the
        // same on both sides.
        if (!SyncAccounts::find("1")) {
            SyncAccount account;
            account.id = "1";
            account.server = m_url;
            account.user = "alice";
            account.calendarHref = "/alice/work/";
            QCOMPARE(SyncAccounts::save(account), QString("1"));
        }
    }

    // Runs one round for a side and leaves that side in place. A failed round still returns its
    // summary, with a warning, so the caller's comparison fails next to the reason.
    SyncSummary sync(int side)
    {
        use(side);
        // Dereferenced without a check because use() has just made sure that the account exists.
        const SyncAccount account = *SyncAccounts::find("1");
        CalDavRemote remote(account, kPassword);
        SyncSummary summary;
        const bool ok = SyncRound(account, remote).run(&summary);
        if (!ok)
            qWarning("%s", qPrintable(summary.text()));
        return summary;
    }

    QTemporaryDir m_homeA, m_homeB;
    std::optional<TestEnvironment> m_env;
    QUrl m_url;
    QStringList m_homes;
};

QTEST_MAIN(TestSyncRadicale)
#include "tst_syncradicale.moc"
