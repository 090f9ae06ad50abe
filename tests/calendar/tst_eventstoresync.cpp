/*
 * Checks how calendar events go into the settings store and come out again: reading them back as
 * rows, removing one, and finding a free minute for a new one. A test builds rows with row(),
 * hands them to EventStore, then looks at the result through EventStore or at the raw values with
 * stored(). The rows share the day kTue, so their day key depends only on the key form. A new
 * TestEnvironment is made before each test and dropped after it; the tests that count events rely
 * on starting with none.
 */
#include "calendar/EventStore.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <optional>

namespace {

const QDate kTue(2003, 1, 14);

// Fills the fields the way the store is expected to give them back, since whole rows are compared
// later. Only a one-day event has a date text; the repeating forms leave it empty.
EventRow row(const QString& time, const QString& description, KeyForm form = KeyForm::Day, int icon = 0)
{
    EventRow r;
    r.timeName = time;
    r.description = description;
    r.keyForm = keyFormText(form);
    r.dayKey = EventStore::dayKey(kTue, form);
    r.dateText = form == KeyForm::Day ? QStringLiteral("1/14/2003") : QString();
    r.iconIndex = icon;
    return r;
}

// The path is joined on as it stands, so it is either empty, for values on the day key itself, or
// starts with a backslash.
QString stored(const QString& path, const QString& name)
{
    return ReadSetting(EventStore::dayKeyPath(EventStore::dayKey(kTue, KeyForm::Day)) + path, name);
}

bool dayKeyExists()
{
    return SettingsStore::instance()
        .openKey(kStoreRoot + EventStore::dayKeyPath(EventStore::dayKey(kTue, KeyForm::Day)), false)
        .isValid();
}

} // namespace

class TestEventStoreSync : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env.emplace(); }
    void cleanup() { m_env.reset(); }

    void allEventsReadsEveryFormAsRows()
    {
        EventRow day = row("9:00 AM", "Dentist\nbring card");
        day.location = "Town";
        day.weekBefore = "Yes";
        const QList<EventRow> rows = {day, row("8:00 AM", "Standup", KeyForm::Weekly, 3),
                                      row("7:00 AM", "Rent", KeyForm::Monthly),
                                      row("6:00 AM", "Birthday", KeyForm::Yearly)};
        for (const EventRow& r : rows)
            QVERIFY(EventStore::writeNewEvent(r));
        // Written under a format that no longer reads: kept, with no form.
        QVERIFY(WriteSetting("Events\\2003-01-14\\Events", "9:00 AM", "Elsewhere"));

        // Four rows written through the store and the odd one make 5. Each of the four has a day
        // key of its own, so reading one key gives exactly one row.
        QList<EventRow> all = EventStore::allEvents();
        QCOMPARE(all.size(), 5);
        for (const EventRow& r : rows) {
            QVERIFY2(all.contains(r), qPrintable(r.description));
            QCOMPARE(EventStore::eventsOfKey(r.dayKey), QList<EventRow>{r});
        }
        const auto odd = std::find_if(all.cbegin(), all.cend(), [](const EventRow& r) { return r.dayKey == "2003-01-14"; });
        QVERIFY(odd != all.cend());
        QVERIFY(odd->keyForm.isEmpty());
        QCOMPARE(EventStore::keyFormOf("Tue"), std::optional(KeyForm::Weekly));
        QCOMPARE(EventStore::keyFormOf("2003-01-14"), std::nullopt);
    }

    void removeEventTakesItsValuesAndOnlyItsIcon_data()
    {
        QTest::addColumn<int>("otherIcon");
        QTest::addColumn<QString>("dayIconLeft");
        QTest::newRow("icon only its own") << 0 << "";
        QTest::newRow("another event has it") << 4 << "4";
    }
    void removeEventTakesItsValuesAndOnlyItsIcon()
    {
        QFETCH(int, otherIcon);
        QFETCH(QString, dayIconLeft);
        EventRow gone = row("9:00 AM", "Dentist", KeyForm::Day, 4);
        gone.location = "Town";
        gone.dayBefore = "Yes";
        QVERIFY(EventStore::writeNewEvent(gone));
        QVERIFY(EventStore::writeNewEvent(row("10:00 AM", "Lunch", KeyForm::Day, otherIcon)));
        // Writing the same time again replaces the event, so one event is left after the removal,
        // not two.
        QVERIFY(EventStore::writeNewEvent(gone)); // the day icon is 4 again

        // The lower-case "am" still has to find the event stored as "9:00 AM".
        QVERIFY(EventStore::removeEvent(gone.dayKey, "9:00 am"));
        QCOMPARE(EventStore::eventsOfKey(gone.dayKey).size(), 1);
        QCOMPARE(EventStore::eventsOfKey(gone.dayKey).at(0).description, QString("Lunch"));
        QCOMPARE(stored("\\Locations", "9:00 AM"), QString());
        QCOMPARE(stored("\\Reminders\\Day Before", "9:00 AM"), QString());
        QCOMPARE(stored("", "CalIndex"), dayIconLeft);
    }

    void removingTheLastEventTidiesTheDayUnlessItHasAColour()
    {
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", KeyForm::Day, 2)));
        QVERIFY(EventStore::removeEvent(row("", "").dayKey, "9:00 AM"));
        QVERIFY(!dayKeyExists());

        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist")));
        // The colour belongs to the day, not to an event, so the key has to outlive its last event
        // to keep it.
        QVERIFY(EventStore::setDayColor(kTue, 255));
        QVERIFY(EventStore::removeEvent(row("", "").dayKey, "9:00 AM"));
        QVERIFY(dayKeyExists());
        QCOMPARE(EventStore::dayColor(kTue), std::optional(255));
        QVERIFY(EventStore::eventsOfKey(row("", "").dayKey).isEmpty());
    }

    void writeWhereFree_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("placed");
        QTest::newRow("free") << QStringList{"9:00 AM"} << "10:00 AM" << "10:00 AM";
        QTest::newRow("taken") << QStringList{"9:00 AM", "9:01 AM"} << "9:00 AM" << "9:02 AM";
        QTest::newRow("taken under another spelling") << QStringList{"09:00"} << "9:00 AM" << "9:01 AM";
        QTest::newRow("last minute: from midnight on") << QStringList{"11:59 PM"} << "11:59 PM" << "12:00 AM";
    }
    void writeWhereFree()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, wanted);
        QFETCH(QString, placed);
        for (const QString& time : taken)
            QVERIFY(WriteSetting(EventStore::dayKeyPath(row("", "").dayKey) + "\\Events", time, "Other"));
        {
            // The new event may move to another minute but not overwrite one, so the entries in
            // taken must come through unchanged.
            SettingsStore::Transaction tx(SettingsStore::instance());
            QCOMPARE(EventStore::writeEventWhereFree(row(wanted, "New", KeyForm::Day, 5)), placed);
            QVERIFY(tx.commit());
        }
        QCOMPARE(stored("\\Events", placed), QString("New"));
        QCOMPARE(stored("\\Icons", placed), QString("5"));
        for (const QString& time : taken)
            QCOMPARE(stored("\\Events", time), QString("Other"));
    }

    void writeWhereFreeLandsOnlyWithTheCallersTransaction()
    {
        {
            SettingsStore::Transaction tx(SettingsStore::instance());
            // The call still reports the time it chose, but the transaction ends without commit(),
            // so nothing may stay in the store.
            QCOMPARE(EventStore::writeEventWhereFree(row("9:00 AM", "New")), QString("9:00 AM"));
        }
        QVERIFY(EventStore::allEvents().isEmpty());
    }

    void fullDayHasNoFreeMinute()
    {
        SettingsStore::Transaction tx(SettingsStore::instance());
        // Fills the minutes 0 to 1439 inside one transaction, so the search has to see writes that
        // are not committed yet. With no minute left, the next event gets an empty name.
        for (int m = 0; m < 24 * 60; ++m)
            QVERIFY(!EventStore::writeEventWhereFree(row(EventStore::timeNameOf(m), "Busy")).isEmpty());
        QCOMPARE(EventStore::writeEventWhereFree(row("9:00 AM", "One more")), QString());
        QVERIFY(tx.commit());
        QCOMPARE(EventStore::eventsOfKey(row("", "").dayKey).size(), 24 * 60);
    }

private:
    std::optional<TestEnvironment> m_env;
};

QTEST_MAIN(TestEventStoreSync)
#include "tst_eventstoresync.moc"
