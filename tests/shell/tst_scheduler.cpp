/*
 * Feeds a Scheduler chosen times and compares what a tick hands back: alarms to ring, missed
 * alarms, reminders and a flag for a resume after a gap. The tests write alarms and events to the
 * store, call tick() in time order and then look at the result and at what is left in the store. A
 * Scheduler remembers between ticks what it has already fired or shown, so creating a new one
 * stands for a program start. init() provides a new TestHome before a test writes anything.
 */
#include "alarms/AlarmStore.h"
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "shell/Scheduler.h"
#include "support/TestHome.h"

#include <QtTest>

#include <memory>

// The scheduler's rules on a pinned "now": each tick is a call with the time
// it happens at, so no test waits for a real clock.
namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

void setOneShot(const QDateTime& when, const QString& value)
{
    QVERIFY(WriteSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", when)), DateFormats::format("t", when),
                         value));
}

QString oneShot(const QDateTime& when)
{
    // Uses the same formatting as setOneShot(); an empty result is how the tests recognise an
    // entry that has been consumed.
    return ReadSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", when)), DateFormats::format("t", when));
}

void setDaily(const QTime& time, const QString& value)
{
    // Any date would do here, as just the time part is formatted into the value name.
    QVERIFY(WriteSetting(AlarmStore::dailyKey(), DateFormats::format("t", QDateTime(QDate(2003, 1, 1), time)), value));
}

// An event as the editor files it, with the given reminder kinds set to "Yes".
void setEvent(const QString& dayKey, const QString& timeName, const QString& description, const QStringList& kinds)
{
    EventRow row;
    row.timeName = timeName;
    row.description = description;
    row.dayKey = dayKey;
    row.dayBefore = kinds.contains("Day Before") ? "Yes" : "No";
    row.weekBefore = kinds.contains("Week Before") ? "Yes" : "No";
    row.twoWeeksBefore = kinds.contains("2 Weeks Before") ? "Yes" : "No";
    row.monthBefore = kinds.contains("Month Before") ? "Yes" : "No";
    QVERIFY(EventStore::writeNewEvent(row));
}

QStringList descriptions(const QList<DueAlarm>& alarms)
{
    QStringList out;
    // Order is kept, so a comparison also checks which alarm comes first; an alarm comes out as
    // Dentist/Bells.wav.
    for (const DueAlarm& a : alarms)
        out << a.description + "/" + a.soundFile;
    return out;
}

QStringList kinds(const QList<DueReminder>& reminders)
{
    QStringList out;
    for (const DueReminder& r : reminders)
        out << r.kind + ":" + r.description;
    return out;
}

} // namespace

class TestScheduler : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void oneShotFiresOnceInItsMinute_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("en_GB") << "en_GB";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("C") << "C";
    }
    void oneShotFiresOnceInItsMinute()
    {
        QFETCH(QString, locale);
        // Must come before setOneShot(), which names the entry by the current formats.
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(locale)));
        setOneShot(at(2003, 1, 14, 9, 5), "Dentist|Bells.wav");
        Scheduler s;
        QVERIFY(s.tick(at(2003, 1, 14, 9, 4, 55)).alarms.isEmpty());
        const auto r = s.tick(at(2003, 1, 14, 9, 5, 0));
        QCOMPARE(descriptions(r.alarms), QStringList{"Dentist/Bells.wav"});
        QVERIFY(oneShot(at(2003, 1, 14, 9, 5)).isEmpty());
        // The date key it emptied goes too.
        QVERIFY(AlarmStore::loadAll().isEmpty());
        // The remaining ticks of the minute, and the one at 9:06:00 that can still reach back to
        // 9:05, must not ring again.
        for (int sec = 10; sec < 60; sec += 10)
            QVERIFY(s.tick(at(2003, 1, 14, 9, 5, sec)).alarms.isEmpty());
        QVERIFY(s.tick(at(2003, 1, 14, 9, 6, 0)).alarms.isEmpty());
    }

    void missedMinuteCaughtByTheNext()
    {
        setOneShot(at(2003, 1, 14, 9, 5), "Dentist|Bells.wav");
        Scheduler s;
        s.tick(at(2003, 1, 14, 9, 4, 58));
        // This tick comes 70 seconds after the first and skips all of 9:05. Such a short gap still
        // rings the alarm and does not count it as missed.
        const auto r = s.tick(at(2003, 1, 14, 9, 6, 8));
        QCOMPARE(descriptions(r.alarms), QStringList{"Dentist/Bells.wav"});
        QVERIFY(r.missed.isEmpty());
        QVERIFY(oneShot(at(2003, 1, 14, 9, 5)).isEmpty());
    }

    void bothMinutesRingWhenBothHoldAnAlarm()
    {
        setOneShot(at(2003, 1, 14, 9, 5), "First|Bells.wav");
        setOneShot(at(2003, 1, 14, 9, 6), "Second|Chime.wav");
        Scheduler s;
        s.tick(at(2003, 1, 14, 9, 4, 58));
        const auto r = s.tick(at(2003, 1, 14, 9, 6, 8));
        QCOMPARE(descriptions(r.alarms), (QStringList{"First/Bells.wav", "Second/Chime.wav"}));
        QVERIFY(AlarmStore::loadAll().isEmpty());
    }

    void lateEveningAlarmCaughtAfterMidnight()
    {
        setOneShot(at(2003, 1, 14, 23, 59), "Late|Bells.wav");
        // Both alarms share the time 23:59. At 0:00:05 the minute before belongs to 14 January, so
        // the lookup must use that date; using the tick's own date would take the next night's
        // alarm.
        setOneShot(at(2003, 1, 15, 23, 59), "Next night|Bells.wav");
        Scheduler s;
        s.tick(at(2003, 1, 14, 23, 58, 55));
        const auto r = s.tick(at(2003, 1, 15, 0, 0, 5));
        QCOMPARE(descriptions(r.alarms), QStringList{"Late/Bells.wav"});
        QCOMPARE(oneShot(at(2003, 1, 15, 23, 59)), QString("Next night|Bells.wav"));
    }

    void dailyFiresOncePerDay()
    {
        setDaily(QTime(9, 5), "Stand-up|Chime.wav");
        Scheduler s;
        int rung = 0;
        for (int day = 14; day <= 16; ++day) {
            // Twelve ticks run from 9:04:00 to 9:05:50, six of them inside 9:05, yet the total
            // grows by one a day: 1, 2, 3.
            for (int sec = 0; sec < 120; sec += 10)
                rung += s.tick(at(2003, 1, day, 9, 5 - 1, 0).addSecs(sec)).alarms.size();
            QCOMPARE(rung, day - 13);
        }
        QCOMPARE(ReadSetting(AlarmStore::dailyKey(), "9:05 AM"), QString("Stand-up|Chime.wav"));
    }

    void neighbouringDailyAlarmsFireEveryDay()
    {
        // Back-to-back daily minutes must not keep each other's entries alive.
        setDaily(QTime(9, 5), "A|Chime.wav");
        setDaily(QTime(9, 6), "B|Chime.wav");
        Scheduler s;
        QStringList rung;
        // Each day runs 18 ticks from 9:05:00 to 9:07:50. At 9:06 the scheduler can still reach
        // back to 9:05, so A has to be remembered there, but forgotten again by the next morning.
        for (int day = 14; day <= 15; ++day)
            for (int sec = 0; sec < 180; sec += 10)
                rung << descriptions(s.tick(at(2003, 1, day, 9, 5, 0).addSecs(sec)).alarms);
        QCOMPARE(rung, (QStringList{"A/Chime.wav", "B/Chime.wav", "A/Chime.wav", "B/Chime.wav"}));
    }

    void oneShotBeforeDailyInOneTick()
    {
        setOneShot(at(2003, 1, 14, 9, 5), "Once|Bells.wav");
        setDaily(QTime(9, 5), "Every day|Chime.wav");
        Scheduler s;
        const auto r = s.tick(at(2003, 1, 14, 9, 5, 3));
        QCOMPARE(descriptions(r.alarms), (QStringList{"Once/Bells.wav", "Every day/Chime.wav"}));
        QCOMPARE(r.alarms[0].daily, false);
        QCOMPARE(r.alarms[1].daily, true);
    }

    void valueWithoutBarIsConsumedSilently()
    {
        setOneShot(at(2003, 1, 14, 9, 5), "no separator");
        setDaily(QTime(9, 5), "also none");
        Scheduler s;
        // Without a bar there is no sound part and nothing rings, but both count as handled: the
        // one-shot is erased and the daily one is recorded as fired.
        QVERIFY(s.tick(at(2003, 1, 14, 9, 5, 3)).alarms.isEmpty());
        QVERIFY(oneShot(at(2003, 1, 14, 9, 5)).isEmpty());
        QCOMPARE(s.firedDaily().size(), 1);
    }

    void barInDescriptionKeepsTheSound()
    {
        setOneShot(at(2003, 1, 14, 9, 5), "Call A|B|Bells.wav");
        Scheduler s;
        // The last bar separates the sound, so Call A|B|Bells.wav splits into Call A|B and
        // Bells.wav.
        QCOMPARE(descriptions(s.tick(at(2003, 1, 14, 9, 5, 3)).alarms), QStringList{"Call A|B/Bells.wav"});
    }

    void remindersOfADay_data()
    {
        QTest::addColumn<QDate>("startUp");
        QTest::addColumn<QStringList>("expected");
        // Counting back from 14 March: one day is 13 March, seven days 7 March and fourteen days
        // 28 February. On 10 March, four days ahead, no kind matches.
        QTest::newRow("13 March") << QDate(2003, 3, 13) << QStringList{"Day Before:Tax return"};
        QTest::newRow("7 March") << QDate(2003, 3, 7) << QStringList{"Week Before:Tax return"};
        QTest::newRow("10 March") << QDate(2003, 3, 10) << QStringList{};
        QTest::newRow("28 February") << QDate(2003, 2, 28) << QStringList{"2 Weeks Before:Tax return"};
    }
    void remindersOfADay()
    {
        QFETCH(QDate, startUp);
        QFETCH(QStringList, expected);
        setEvent("3/14/2003", "10:00 AM", "Tax return", {"Day Before", "Week Before", "2 Weeks Before"});
        // Flags other than "Yes" never remind.
        QVERIFY(WriteSetting("Events\\3/14/2003\\Reminders\\Month Before", "10:00 AM", "yes"));
        Scheduler s;
        // A new scheduler starts with a scan pending, and the first tick clears it whether or not
        // it finds a reminder.
        QVERIFY(s.reminderScanPending());
        const auto r = s.tick(QDateTime(startUp, QTime(8, 0, 10)));
        QVERIFY(!s.reminderScanPending());
        QCOMPARE(kinds(r.reminders), expected);
        if (!expected.isEmpty()) {
            QCOMPARE(r.reminders[0].target, QDate(2003, 3, 14));
            QCOMPARE(r.reminders[0].timeName, QString("10:00 AM"));
        }
    }

    void everyKeyForm()
    {
        // Seen from Thursday 13 March 2003, tomorrow is a Friday, the 14th, 3/14 and 3/14/2003, so
        // all four key forms match. The full date comes out first, ahead of the weekday, the day
        // of the month and the yearly form.
        setEvent("Fri", "9:00 AM", "Weekly", {"Day Before"});
        setEvent("14", "9:00 AM", "Monthly", {"Day Before"});
        setEvent("3/14", "9:00 AM", "Yearly", {"Day Before"});
        setEvent("3/14/2003", "9:00 AM", "Once", {"Day Before"});
        Scheduler s;
        QCOMPARE(kinds(s.tick(at(2003, 3, 13, 8, 0)).reminders),
                 (QStringList{"Day Before:Once", "Day Before:Weekly", "Day Before:Monthly", "Day Before:Yearly"}));
    }

    // Friday 14 March 2003: each kind points at some Friday from the right day.
    void weeklyRemindsBeforeEachOccurrence_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("daysShown"); // days of March 2003
        // These are Thursdays, while the next two rows are Fridays, since 7 or 14 days on from a
        // Friday is a Friday again.
        QTest::newRow("Day Before") << "Day Before" << QList<int>{6, 13, 20};
        QTest::newRow("Week Before") << "Week Before" << QList<int>{7, 14, 21};
        QTest::newRow("2 Weeks Before") << "2 Weeks Before" << QList<int>{7, 14, 21};
        // 4 April, 11 April and 18 April are Fridays.
        QTest::newRow("Month Before") << "Month Before" << QList<int>{4, 11, 18};
    }
    void weeklyRemindsBeforeEachOccurrence()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, daysShown);
        setEvent("Fri", "9:00 AM", "Choir", {kind});
        QList<int> shown;
        for (int day = 1; day <= 21; ++day) {
            // A scheduler per day treats each date as a program start, so nothing shown on one day
            // can hold back the next.
            Scheduler s;
            const auto r = s.tick(at(2003, 3, day, 8, 0));
            if (r.reminders.isEmpty())
                continue;
            QCOMPARE(r.reminders.size(), 1);
            QCOMPARE(r.reminders[0].target.dayOfWeek(), int(Qt::Friday));
            QCOMPARE(r.reminders[0].description, QString("Choir"));
            QCOMPARE(r.reminders[0].dayKey, QString("Fri"));
            shown << day;
        }
        QCOMPARE(shown, daysShown);
    }

    void monthBeforeLowersToTheMonthsEnd_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("reminds");
        // 28 to 31 January all lead to 28 February, because a month on from 31 January is cut back
        // to the last day of the shorter month; 27 January leads to 27 February and stays silent.
        for (int d = 27; d <= 31; ++d)
            QTest::newRow(qPrintable(QString("January %1").arg(d))) << d << (d >= 28);
    }
    void monthBeforeLowersToTheMonthsEnd()
    {
        QFETCH(int, day);
        QFETCH(bool, reminds);
        setEvent("2/28/2003", "9:00 AM", "Rent", {"Month Before"});
        Scheduler s;
        const auto r = s.tick(at(2003, 1, day, 8, 0));
        QCOMPARE(r.reminders.size(), reminds ? 1 : 0);
        if (reminds)
            QCOMPARE(r.reminders[0].target, QDate(2003, 2, 28));
    }

    void reminderWithoutDescription()
    {
        // Writes just the reminder flag and no event text; the flag alone is enough, and the
        // description comes back empty.
        QVERIFY(WriteSetting("Events\\3/14/2003\\Reminders\\Day Before", "10:00 AM", "Yes"));
        Scheduler s;
        QCOMPARE(kinds(s.tick(at(2003, 3, 13, 8, 0)).reminders), QStringList{"Day Before:"});
    }

    void remindersRescannedOncePerDate()
    {
        setEvent("3/14/2003", "10:00 AM", "Tax return", {"Day Before"});
        Scheduler s;
        int shown = 0;
        // Running from 12 March over two midnights, with a sleep on 13 March.
        for (QDateTime t = at(2003, 3, 12, 23, 0); t < at(2003, 3, 13, 2, 0); t = t.addSecs(10))
            shown += s.tick(t).reminders.size();
        QCOMPARE(shown, 1);
        // The last tick was at 1:59:50, so seven hours have passed and this one reports a resume,
        // but on the same date the reminders are not shown again.
        const auto afterSleep = s.tick(at(2003, 3, 13, 9, 0));
        QVERIFY(afterSleep.resumed);
        QVERIFY(afterSleep.reminders.isEmpty());
        s.noteResume();
        shown += s.tick(at(2003, 3, 13, 9, 0, 10)).reminders.size();
        QCOMPARE(shown, 1);
        // The next date scans again: 14 March holds no reminder of 15 March.
        QVERIFY(s.tick(at(2003, 3, 14, 0, 0, 5)).reminders.isEmpty());
        // The static scan keeps no record, so it still finds the reminder at 23:00, which shows
        // that the silence above came from the scheduler's memory.
        QCOMPARE(Scheduler::scanReminders(at(2003, 3, 13, 23, 0)).size(), 1);
    }

    void alarmDueWhileNotRunningShowsAsMissed()
    {
        setOneShot(at(2003, 1, 13, 17, 0), "Yesterday|Bells.wav");
        setOneShot(at(2003, 1, 14, 9, 3), "Earlier|Chime.wav");
        setOneShot(at(2003, 1, 14, 9, 4), "Previous minute|Chime.wav");
        setOneShot(at(2003, 1, 14, 11, 0), "Later|Chime.wav");
        setDaily(QTime(7, 0), "Daily|Chime.wav");
        Scheduler s;
        // At this first tick the 9:04 alarm is recent enough to ring, the 9:03 one and yesterday's
        // are missed, 11:00 is still ahead, and the daily 7:00 alarm is not listed as missed.
        const auto r = s.tick(at(2003, 1, 14, 9, 5, 10));
        QCOMPARE(descriptions(r.alarms), QStringList{"Previous minute/Chime.wav"});
        QCOMPARE(r.missed.size(), 2);
        QCOMPARE(r.missed[0].description, QString("Yesterday"));
        QCOMPARE(r.missed[0].due, at(2003, 1, 13, 17, 0));
        QCOMPARE(r.missed[1].description, QString("Earlier"));
        // Missed alarms stay in the store until the user dismisses them.
        QCOMPARE(oneShot(at(2003, 1, 14, 9, 3)), QString("Earlier|Chime.wav"));
        // Never shown twice, also not after a resume.
        QVERIFY(s.tick(at(2003, 1, 14, 9, 5, 20)).missed.isEmpty());
        s.noteResume();
        QVERIFY(s.tick(at(2003, 1, 14, 9, 5, 30)).missed.isEmpty());
    }

    void forwardClockJumpShowsMissedNotRinging()
    {
        setOneShot(at(2003, 1, 14, 10, 0), "Meeting|Bells.wav");
        Scheduler s;
        QVERIFY(s.tick(at(2003, 1, 14, 9, 0, 0)).missed.isEmpty());
        // Ten seconds is a normal step and no resume; the jump to 11:00:20 that follows is one, so
        // the hour-old alarm is listed instead of rung.
        QVERIFY(!s.tick(at(2003, 1, 14, 9, 0, 10)).resumed);
        const auto r = s.tick(at(2003, 1, 14, 11, 0, 20));
        QVERIFY(r.resumed);
        QVERIFY(r.alarms.isEmpty());
        QCOMPARE(r.missed.size(), 1);
        QCOMPARE(r.missed[0].description, QString("Meeting"));
        QCOMPARE(r.missed[0].timeName, QString("10:00 AM"));
        // Another gap of almost two hours, but the alarm was already listed once.
        QVERIFY(s.tick(at(2003, 1, 14, 13, 0)).missed.isEmpty());
    }

    void resumeSignalLooksForMissedAlarms()
    {
        Scheduler s;
        s.tick(at(2003, 1, 14, 9, 0, 0));
        // Stored after the first tick and an hour in the past, so an ordinary tick passes it by;
        // noteResume() makes the following tick search for missed alarms again.
        setOneShot(at(2003, 1, 14, 8, 0), "Created for the past|Bells.wav");
        QVERIFY(s.tick(at(2003, 1, 14, 9, 0, 10)).missed.isEmpty());
        s.noteResume();
        QCOMPARE(s.tick(at(2003, 1, 14, 9, 0, 20)).missed.size(), 1);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
