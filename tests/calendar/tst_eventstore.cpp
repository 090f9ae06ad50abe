/*
 * Checks how calendar events are stored under their day keys, gathered for a date and written back
 * after a change. The tests mostly build rows with a helper, store them with writeNewEvent or as
 * raw settings, load them with gatherDay, change the list and hand both the loaded and the changed
 * list to saveDayList; then they look at the settings themselves. Each test works in a temporary
 * home of its own. The program is also its own helper process: started with a special argument, it
 * rewrites one day without end, so that a test can kill it in the middle of a write.
 */
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "holidays/HolidayStore.h"
#include "support/TestHome.h"
#include "support/TestServices.h"

#include <QtTest>

#include <algorithm>

namespace {

const QDate kTue(2003, 1, 14); // a Tuesday

// The row is keyed and dated by the given date, and an icon of 0 means it has none. The form must
// be one of the four that keyFormFromText knows, since its result is dereferenced without a check.
EventRow row(const QString& time, const QString& description, const QString& form, const QDate& date = kTue,
             int icon = 0)
{
    EventRow r;
    r.timeName = time;
    r.description = description;
    r.keyForm = form;
    r.dayKey = EventStore::dayKey(date, *keyFormFromText(form));
    r.dateText = date.toString("M/d/yyyy");
    r.iconIndex = icon;
    return r;
}

QStringList subkeys(const QString& path)
{
    // The key is opened without being created, so looking does not change what the test is about
    // to check.
    auto& store = SettingsStore::instance();
    return store.subkeyNames(store.openKey(kStoreRoot + path, false));
}

bool keyExists(const QString& path)
{
    // Passing false asks for the key only if it is there. Creating it would make every later check
    // of this kind succeed.
    return SettingsStore::instance().openKey(kStoreRoot + path, false).isValid();
}

// Stands in for a user who agrees to whatever saveDayList asks.
bool askYes()
{
    return true;
}

} // namespace

// The tests share no stored data, but the date formats belong to the whole process, so a test that
// changes them has to set them back.
class TestEventStore : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void dayKeys_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("key");
        QTest::newRow("one day") << "ddddd" << "1/14/2003";
        QTest::newRow("weekly") << "ddd" << "Tue";
        QTest::newRow("monthly") << "d" << "14";
        QTest::newRow("yearly") << "m/d" << "1/14";
    }
    void dayKeys()
    {
        QFETCH(QString, form);
        QFETCH(QString, key);
        QCOMPARE(EventStore::dayKey(kTue, *keyFormFromText(form)), key);
        // The conversion must also work backwards, because rows carry their form as text.
        QCOMPARE(keyFormText(*keyFormFromText(form)), form);
    }

    void weeklyEventShowsOnEveryTuesday()
    {
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Standup", "ddd")));
        // All three dates are Tuesdays, one of them years before the date the event was entered
        // for: a weekly key holds just the day's name and has no beginning.
        for (const QDate d : {QDate(2003, 1, 21), QDate(2026, 12, 15), QDate(1999, 6, 1)}) {
            const auto rows = EventStore::gatherDay(d);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].dayKey, QString("Tue"));
            QCOMPARE(rows[0].keyForm, QString("ddd"));
            // A recurring row takes the date that was asked for, not the one it was written with.
            QCOMPARE(rows[0].dateText, d.toString("M/d/yyyy"));
        }
        QVERIFY(EventStore::gatherDay(QDate(2003, 1, 15)).isEmpty());
    }

    // The settings are written from yearly to one-day, the reverse of the expected result, so the
    // order must come from gatherDay: one day, weekly, monthly, yearly. Within a day key, the
    // event's time is the value name that ties together its description, location, icon and
    // reminders.
    void gatheringOrderAndFields()
    {
        WriteSetting("Events\\1/14\\Events", "8:00 AM", "Anniversary");
        WriteSetting("Events\\14\\Events", "7:00 AM", "Rent");
        WriteSetting("Events\\Tue\\Events", "9:00 AM", "Standup");
        WriteSetting("Events\\1/14/2003\\Events", "9:00 AM", "Dentist");
        WriteSetting("Events\\1/14/2003\\Locations", "9:00 AM", "Main St");
        WriteSetting("Events\\1/14/2003\\Icons", "9:00 AM", "7");
        WriteSetting("Events\\1/14/2003\\Reminders\\Week Before", "9:00 AM", "No");
        const auto rows = EventStore::gatherDay(kTue);
        QCOMPARE(rows.size(), 4);
        QStringList forms;
        for (const auto& r : rows)
            forms << r.keyForm;
        QCOMPARE(forms, (QStringList{"ddddd", "ddd", "d", "m/d"}));
        QCOMPARE(rows[0].location, QString("Main St"));
        QCOMPARE(rows[0].iconIndex, 7);
        QCOMPARE(rows[0].weekBefore, QString("No")); // kept as it is
        QCOMPARE(rows[1].timeName, rows[0].timeName); // same time, two forms, two rows
    }

    void deletingOneOfTwoRowsKeepsTheOther()
    {
        EventRow weekly = row("9:00 AM", "Standup", "ddd");
        weekly.location = "Room 4";
        weekly.dayBefore = "Yes";
        QVERIFY(EventStore::writeNewEvent(weekly));
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd")));
        auto rows = EventStore::gatherDay(kTue);
        QCOMPARE(rows.size(), 2);
        // One-day rows come before weekly ones, so the second row is the weekly event and the
        // first, removed below, is the one-day event.
        const EventRow kept = rows[1];
        rows.removeAt(0);
        // The second argument is the list as it was loaded and the third the list as it should be.
        // saveDayList works from the difference: a row missing from the third is deleted.
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), rows, {}));
        const auto after = EventStore::gatherDay(kTue);
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0], kept);
        // With its only event gone and no icon or colour to keep, the day's key goes too.
        QVERIFY(!keyExists("Events\\1/14/2003"));
    }

    // The list a window loaded may be out of date when the user changes it:
    // what changed in the store since then is not undone.
    void writeBackKeepsWhatChangedSinceTheListWasLoaded_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("delete") << false;
        QTest::newRow("edit") << true;
    }
    void writeBackKeepsWhatChangedSinceTheListWasLoaded()
    {
        QFETCH(bool, edit);
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd")));
        QVERIFY(EventStore::writeNewEvent(row("1:00 PM", "Lunch", "ddddd")));
        QVERIFY(EventStore::writeNewEvent(row("3:00 PM", "Tea", "ddddd")));
        const QList<EventRow> loaded = EventStore::gatherDay(kTue);
        // Elsewhere: two events added, one renamed, one removed.
        QVERIFY(EventStore::writeNewEvent(row("5:00 PM", "Imported", "m/d")));
        QVERIFY(EventStore::writeNewEvent(row("6:00 PM", "Also imported", "ddddd")));
        // The time names the value, so writing another event at 1:00 PM under the same key
        // replaces the description instead of adding a row.
        QVERIFY(EventStore::writeNewEvent(row("1:00 PM", "Lunch with Ann", "ddddd")));
        auto& store = SettingsStore::instance();
        QVERIFY(store.removeValue(store.openKey(kStoreRoot + "Events\\1/14/2003\\Events", false), "3:00 PM"));

        QList<EventRow> rows = loaded;
        const auto dentist = std::find_if(rows.begin(), rows.end(), [](const EventRow& r) {
            return r.description == "Dentist";
        });
        // "Tea" is missing although the loaded list still has it: a row the user did not touch is
        // not written again, so what was removed elsewhere stays removed.
        QStringList expected = {"Also imported", "Imported", "Lunch with Ann"};
        if (edit) {
            dentist->timeName = "10:00 AM";
            dentist->description = "Dentist, later";
            expected << "Dentist, later";
        } else {
            rows.erase(dentist);
        }
        QVERIFY(EventStore::saveDayList(kTue, loaded, rows, {}));
        QStringList after;
        for (const EventRow& r : EventStore::gatherDay(kTue))
            after << r.description;
        // Only what is left matters here, so both lists are sorted before they are compared.
        after.sort();
        expected.sort();
        QCOMPARE(after, expected);
    }

    // A row another writer changed after the list was loaded is not
    // deleted unseen; one the user edited takes its new place all the same.
    void rowChangedElsewhereIsNotRemovedUnseen_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("delete") << false << QStringList{"Dentist, moved to 9"};
        QTest::newRow("edit") << true << QStringList{"Dentist, moved to 9", "Dentist, the user's"};
    }
    void rowChangedElsewhereIsNotRemovedUnseen()
    {
        QFETCH(bool, edit);
        QFETCH(QStringList, expected);
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd")));
        const QList<EventRow> loaded = EventStore::gatherDay(kTue);
        // This takes the same place under the same key, so the store no longer holds what the
        // loaded list says about 9:00.
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist, moved to 9", "ddddd")));
        // Left empty, the list stands for the user deleting the only row. The stored event differs
        // from the loaded one, so it stays.
        QList<EventRow> rows;
        if (edit) {
            EventRow edited = loaded.first();
            edited.timeName = "11:00 AM";
            edited.description = "Dentist, the user's";
            rows << edited;
        }
        // With the edit, the user's version is stored at 11:00 and the other writer's stays at
        // 9:00: two events instead of one lost.
        QVERIFY(EventStore::saveDayList(kTue, loaded, rows, {}));
        QStringList after;
        for (const EventRow& r : EventStore::gatherDay(kTue))
            after << r.description;
        after.sort();
        QCOMPARE(after, expected);
    }

    // "0" as a day icon would hide a monthly or yearly icon from the painting.
    void writeBackWritesZeroIconsButNoZeroDayIcon()
    {
        EventRow r = row("9:00 AM", "Dentist", "ddddd");
        r.monthBefore = "No";
        // The loaded list is empty, so the row counts as new. Unlike writeNewEvent, which creates
        // no Icons key for a row without an icon, the write-back stores its 0.
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), {r}, {}));
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Icons", "9:00 AM"), QString("0"));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString());
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Reminders\\Month Before", "9:00 AM"), QString("No"));
    }

    // The day is named by the locale's long date, in its order.
    void removeIconQuestionInGerman()
    {
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany)));
        QVERIFY(EventStore::removeIconQuestion(kTue).startsWith("Dienstag, 14. Januar 2003 does not contain"));
        // Other tests expect keys such as "1/14/2003" and American date texts, so the formats are
        // set back.
        UseUnitedStatesFormats();
    }

    void removeIconQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    // The question comes up when the last event of a day with an icon is removed. Yes deletes the
    // day's key with its colour; no keeps icon and colour but still removes the subkeys that held
    // the event.
    void removeIconQuestion()
    {
        QFETCH(bool, yes);
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd", kTue, 5)));
        WriteSetting("Events\\1/14/2003", "CalColor", "255");
        // Counts the calls, since a single write-back must not ask twice.
        int asked = 0;
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), {}, [&] {
            ++asked;
            return yes;
        }));
        QCOMPARE(asked, 1);
        QCOMPARE(EventStore::removeIconQuestion(kTue),
                 QString("Tuesday, January 14, 2003 does not contain any events. Do you want to remove the day's icon also?"));
        if (yes) {
            QVERIFY(!keyExists("Events\\1/14/2003"));
        } else {
            QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("5"));
            QCOMPARE(ReadSetting("Events\\1/14/2003", "CalColor"), QString("255"));
            QCOMPARE(subkeys("Events\\1/14/2003"), QStringList());
        }
    }

    void monthlyIconMovesToTheDayKey()
    {
        WriteSetting("Events\\14", "CalIndex", "9");
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd")));
        // Nothing in the list changed, yet the write-back moves the icon: the monthly key's 9
        // becomes the date's own, and the monthly key, which held nothing else, is deleted.
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), EventStore::gatherDay(kTue), {}));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("9"));
        QVERIFY(!keyExists("Events\\14")); // the recurring keys' marks are not carried over
    }

    // The path of editing an event to another date and of moving it: the row
    // keeps the old date's list but goes to its new date's key.
    void rowWhoseDateChanged_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("rowIcon");
        QTest::addColumn<QString>("tueIcon");
        QTest::addColumn<QString>("wedIcon");
        QTest::addColumn<QString>("tueAfter");
        QTest::addColumn<QString>("wedAfter");
        QTest::newRow("no icon onto a day with one") << "ddddd" << 0 << "" << "3" << "" << "3";
        QTest::newRow("no icon off a day with one") << "ddddd" << 0 << "5" << "" << "5" << "";
        // The columns are the form, the row's icon, the icons of Tuesday and Wednesday before, and
        // both after. Here the moved row brings its 8 and replaces Wednesday's 3; a row without an
        // icon would have left the 3 alone.
        QTest::newRow("icon onto a day with one") << "ddddd" << 8 << "" << "3" << "" << "8";
        QTest::newRow("icon off a day with one") << "ddddd" << 8 << "5" << "" << "5" << "8";
        QTest::newRow("yearly, no icon") << "m/d" << 0 << "5" << "" << "5" << "";
        // A recurring row moves between recurring keys, here from "Tue" to "Wed", so the icons of
        // the two dates stay as they were.
        QTest::newRow("weekly, no icon") << "ddd" << 0 << "5" << "3" << "5" << "3";
    }
    void rowWhoseDateChanged()
    {
        QFETCH(QString, form);
        QFETCH(int, rowIcon);
        QFETCH(QString, tueIcon);
        QFETCH(QString, wedIcon);
        QFETCH(QString, tueAfter);
        QFETCH(QString, wedAfter);
        const QDate wed = kTue.addDays(1);
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", form, kTue, rowIcon)));
        QVERIFY(EventStore::writeNewEvent(row("1:00 PM", "Lunch", "ddddd")));
        QVERIFY(EventStore::writeNewEvent(row("4:00 PM", "Tea", "ddddd", wed)));
        // Set after the events are written, because writeNewEvent puts a row's icon on its day as
        // well and would overwrite these starting values.
        WriteSetting("Events\\1/14/2003", "CalIndex", tueIcon);
        WriteSetting("Events\\1/15/2003", "CalIndex", wedIcon);
        QList<EventRow> rows = EventStore::gatherDay(kTue);
        QCOMPARE(rows.size(), 2);
        // Where the row stands in the list depends on its form, since one-day rows come before
        // recurring ones, so it is found by its time.
        const int moved = rows[0].timeName == "9:00 AM" ? 0 : 1;
        rows[moved].dateText = "1/15/2003";
        rows[moved].dayKey = EventStore::dayKey(wed, *keyFormFromText(form));
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), rows, {}));
        const QString newKey = EventStore::dayKey(wed, *keyFormFromText(form));
        QCOMPARE(EventStore::eventDescription(newKey, "9:00 AM"), QString("Dentist"));
        // The event must be gone from its old key, or it would show on both dates. Wednesday's own
        // event, checked next, must survive the arrival.
        QCOMPARE(EventStore::eventDescription(EventStore::dayKey(kTue, *keyFormFromText(form)), "9:00 AM"), QString());
        QCOMPARE(EventStore::eventDescription("1/15/2003", "4:00 PM"), QString("Tea"));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), tueAfter);
        QCOMPARE(ReadSetting("Events\\1/15/2003", "CalIndex"), wedAfter);
        if (form != "ddddd")
            QCOMPARE(ReadSetting(EventStore::dayKeyPath(newKey), "CalIndex"), rowIcon ? QString::number(rowIcon) : "");
    }

    // Which row gives a day key its icon does not depend on the list's order.
    void dayIconsAreChosenByTime()
    {
        // The earliest row with an icon decides for its key: 9:00 AM gives the date a 2, and 5:00
        // PM gives the monthly key a 9. Times are compared as times; as text, "2:00 PM" would come
        // before "9:00 AM" and give 7.
        QList<EventRow> rows = {row("2:00 PM", "Call", "ddddd", kTue, 7), row("9:00 AM", "Gym", "ddddd", kTue, 2),
                                row("11:00 AM", "Walk", "ddddd"), row("6:00 PM", "Rent", "d", kTue, 4),
                                row("5:00 PM", "Paper", "d", kTue, 9), row("8:00 PM", "Tea", "d")};
        for (int turn = 0; turn < 2; ++turn) {
            QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), rows, {}));
            QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("2"));
            QCOMPARE(ReadSetting("Events\\14", "CalIndex"), QString("9"));
            // Both icons are cleared so that the second turn, with the list reversed, has to
            // choose them again and cannot pass on what the first one left.
            WriteSetting("Events\\1/14/2003", "CalIndex", "");
            WriteSetting("Events\\14", "CalIndex", "");
            std::reverse(rows.begin(), rows.end());
        }
    }

    // The weekly key's icon is never the date's: not kept onto it, and a
    // weekly row's icon does not become it; the weekly key keeps its own.
    void weeklyKeyIgnoredByTheKeptIcon_data()
    {
        QTest::addColumn<int>("weeklyRowIcon");
        QTest::addColumn<QString>("weeklyAfter");
        QTest::newRow("weekly row without icon") << 0 << "4";
        QTest::newRow("weekly row with icon") << 6 << "6";
    }
    // The monthly icon moves onto the date at a write-back, but the weekly one does not. The date
    // stays without an icon in both cases.
    void weeklyKeyIgnoredByTheKeptIcon()
    {
        QFETCH(int, weeklyRowIcon);
        QFETCH(QString, weeklyAfter);
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Stand-up", "ddd", kTue, weeklyRowIcon)));
        QVERIFY(EventStore::writeNewEvent(row("1:00 PM", "Lunch", "ddddd")));
        // Written after the events, so the key starts at 4 even when the weekly row carries a 6.
        // The write-back then puts the row's 6 there, or leaves the 4 if the row has none.
        WriteSetting("Events\\Tue", "CalIndex", "4");
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), EventStore::gatherDay(kTue), {}));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString());
        QVERIFY(!EventStore::dayIconForPainting(kTue));
        QCOMPARE(ReadSetting("Events\\Tue", "CalIndex"), weeklyAfter);
    }

    // An icon an edit took off an event leaves the day when the day had it from the event.
    void releasedIconLeavesTheDay_data()
    {
        QTest::addColumn<int>("newIcon");
        QTest::addColumn<int>("otherIcon");
        QTest::addColumn<QString>("dayAfter");
        QTest::newRow("to no icon") << 0 << 0 << "";
        QTest::newRow("to another icon") << 7 << 0 << "7";
        QTest::newRow("another event still has it") << 0 << 5 << "5";
    }
    void releasedIconLeavesTheDay()
    {
        QFETCH(int, newIcon);
        QFETCH(int, otherIcon);
        QFETCH(QString, dayAfter);
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd", kTue, 5)));
        QVERIFY(EventStore::writeNewEvent(row("3:00 PM", "Tea", "ddddd", kTue, otherIcon)));
        WriteSetting("Events\\1/14/2003", "CalIndex", "5");
        auto rows = EventStore::gatherDay(kTue);
        rows[0].iconIndex = newIcon;
        // The last argument names the icon that the edit took off. The day's 5 is cleared when no
        // row has an icon any more, becomes 7 when the edited row now has that, and stays when the
        // other event still carries 5.
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), rows, {}, 5));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), dayAfter);
    }

    void everyStoredColourIsKept_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("expected");
        QTest::newRow("red") << "255" << "255";
        QTest::newRow("black") << "0" << "0";
        QTest::newRow("system colour") << "-2147483624" << "-2147483624";
        // Of these values only -1 means that there is no colour, and the write-back drops it.
        // Other negative numbers are colours, and so is 0, although 0 as an icon means none.
        QTest::newRow("no colour") << "-1" << "";
    }
    void everyStoredColourIsKept()
    {
        QFETCH(QString, color);
        QFETCH(QString, expected);
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd")));
        WriteSetting("Events\\1/14/2003", "CalColor", color);
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), EventStore::gatherDay(kTue), {}));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalColor"), expected);
    }

    void editedRowMovesToItsNewKey()
    {
        QVERIFY(EventStore::writeNewEvent(row("9:00 AM", "Dentist", "ddddd")));
        auto rows = EventStore::gatherDay(kTue);
        // Only the form and the time are changed, while dayKey still says "1/14/2003". The event
        // is nevertheless stored under "1/14", so the write-back goes by the form.
        rows[0].keyForm = "m/d";
        rows[0].timeName = "10:30 AM";
        QVERIFY(EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), rows, &askYes));
        QCOMPARE(ReadSetting("Events\\1/14\\Events", "10:30 AM"), QString("Dentist"));
        QVERIFY(!keyExists("Events\\1/14/2003\\Events"));
    }

    void lookupsFollowEachCallersOrder()
    {
        WriteSetting("Events\\Tue", "CalColor", "65535");
        WriteSetting("Events\\Tue", "CalIndex", "4");
        // The date has no colour of its own, so the weekly one is used. -99 takes the place of a
        // missing value, which makes the comparison fail instead of reading an empty optional.
        QCOMPARE(EventStore::dayColor(kTue).value_or(-99), 65535);
        QVERIFY(!EventStore::dayIconForPainting(kTue)); // the weekly icon is never painted
        QCOMPARE(EventStore::dayIconForPalette(kTue), 4);
        WriteSetting("Events\\1/14", "CalIndex", "6");
        WriteSetting("Events\\1/14/2003", "CalColor", "255");
        QCOMPARE(EventStore::dayColor(kTue).value_or(-99), 255);
        QCOMPARE(EventStore::dayIconForPainting(kTue).value_or(-99), 6);
        // The two icon lookups part here: painting passes over the weekly key and finds the yearly
        // 6, while the palette takes the weekly 4 before the yearly icon.
        QCOMPARE(EventStore::dayIconForPalette(kTue), 4);
        WriteSetting("Events\\1/14/2003", "CalColor", "red"); // not a number: as missing
        QCOMPARE(EventStore::dayColor(kTue).value_or(-99), 65535);
    }

    void holidays()
    {
        auto& store = SettingsStore::instance();
        // A holiday has a key of its own below its year, with the text under an empty value name.
        // Another year therefore finds nothing on the same month and day.
        store.writeValue(store.openKey(kStoreRoot + "Holidays\\2003\\12/25", true), QString(), "Christmas");
        QCOMPARE(HolidayStore::keyPath(QDate(2003, 12, 25)), QString("Holidays\\2003\\12/25"));
        QCOMPARE(HolidayStore::text(QDate(2003, 12, 25)), QString("Christmas"));
        QCOMPARE(HolidayStore::text(QDate(2004, 12, 25)), QString());
        // With false as its second argument cellMarks reports no holiday, although one is stored
        // for the date.
        QCOMPARE(EventStore::cellMarks(QDate(2003, 12, 25), false).holiday, QString());
    }

    void tidyDeletesOnlyEmptyDayKeys()
    {
        WriteSetting("Events\\1/14/2003", "CalIndex", "3");
        // Clearing the only value leaves the date's key with nothing in it, and that is what
        // tidyDay looks for. The weekly key still has a colour and is kept.
        WriteSetting("Events\\1/14/2003", "CalIndex", "");
        WriteSetting("Events\\Tue", "CalColor", "5");
        EventStore::tidyDay(kTue);
        QVERIFY(!keyExists("Events\\1/14/2003"));
        QVERIFY(keyExists("Events\\Tue"));
    }

    void newEventWritesOnlyWhatIsSet()
    {
        EventRow r = row("9:00 AM", "Dentist", "ddddd");
        r.dayBefore = "Yes";
        QVERIFY(EventStore::writeNewEvent(r));
        // Only the reminder that was set gets a subkey; the ones left empty leave no trace.
        QCOMPARE(subkeys("Events\\1/14/2003\\Reminders"), QStringList{"Day Before"});
        QVERIFY(!keyExists("Events\\1/14/2003\\Icons"));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString());
        WriteSetting("Events\\1/14/2003\\Locations", "9:00 AM", "Old place");
        QVERIFY(EventStore::writeNewEvent(r)); // replacing without a location deletes the old one
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Locations", "9:00 AM"), QString());
        r.iconIndex = 12;
        QVERIFY(EventStore::writeNewEvent(r));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("12"));
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("Dentist"));
    }

    // A write-back killed half way leaves the day as it was.
    void killedWriteBackLosesNothing()
    {
        // The events are two minutes apart, from midnight to 7:58 PM, so all 600 times differ. So
        // many rows make a write-back long enough to be caught in the middle by the kill.
        QList<EventRow> rows;
        for (int i = 0; i < 600; ++i) {
            EventRow r = row(QTime(0, 0).addSecs(i * 120).toString("h:mm AP"), QString("Event %1").arg(i), "ddddd");
            r.location = "Somewhere";
            QVERIFY(EventStore::writeNewEvent(r));
        }
        const auto before = EventStore::gatherDay(kTue);
        QCOMPARE(before.size(), 600);
        SettingsStore::resetInstance(); // let the child have the file

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same program, pointed at the parent's home so that both work on the
        // same stored data.
        child.start(QCoreApplication::applicationFilePath(), {"--write-back-child", m_home->path()});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(20000)); // the child says when its first write-back starts
        // The child's error output is passed on to the terminal, so what is read here is its
        // standard output alone.
        QVERIFY(child.readAll().contains("writing"));
        QTest::qWait(400); // several complete write-backs and one cut short
        child.kill();
        QVERIFY(child.waitForFinished());

        m_home->reopenStore();
        const auto after = EventStore::gatherDay(kTue);
        QCOMPARE(after.size(), before.size());
        QSet<QString> versions;
        for (int i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].timeName, before[i].timeName);
            QCOMPARE(after[i].location, before[i].location);
            // Keeps what follows the second space: "v3" from "Event 12 v3", or nothing if the
            // events still have their first descriptions. A write-back that was only half applied
            // would leave two different values in the set.
            versions << after[i].description.section(' ', 2);
        }
        qInfo() << "version after the kill:" << versions;
        QCOMPARE(versions.size(), 1); // one whole write-back, never half of one
    }

private:
    std::unique_ptr<TestHome> m_home;
};

// The child of killedWriteBackLosesNothing: rewrites the whole day over and
// over, each time with the descriptions of the next version, until killed.
static int writeBackChild(const QString& home)
{
    // Set before the store is first used, so that it opens the parent's home.
    qputenv("CHRONVALE_HOME", home.toUtf8());
    UseUnitedStatesFormats();
    for (int version = 1;; ++version) {
        auto rows = EventStore::gatherDay(kTue);
        for (int i = 0; i < rows.size(); ++i)
            rows[i].description = QString("Event %1 v%2").arg(i).arg(version);
        // Said once, right before the first write-back. The parent starts its waiting time on this
        // signal, so loading the rows does not count towards it.
        if (version == 1) {
            fputs("writing\n", stdout);
            // Output to a pipe is buffered, so without the flush the parent would wait in vain for
            // the word.
            fflush(stdout);
        }
        EventStore::saveDayList(kTue, EventStore::gatherDay(kTue), rows, {});
    }
}

// Written out instead of using Qt's test macro, because the child's argument has to be recognised
// before QtTest reads the command line and rejects it.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--write-back-child") == 0) {
        QCoreApplication app(argc, argv);
        // The child's loop has no end, so this does not return; the process stops when the parent
        // kills it.
        return writeBackChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestEventStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_eventstore.moc"
