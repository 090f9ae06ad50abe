#include "alarms/AlarmStore.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "shell/Scheduler.h"
#include "support/PinnedClock.h"
#include "support/TestHome.h"

#include <QtTest>

#include <ctime>
#include <memory>

// The scheduler across the changes of daylight saving time in New York
// (2026: clocks go 2:00 -> 3:00 on 8 March and 2:00 -> 1:00 on 1 November).
// The process runs in that zone; ticks come every ten seconds of real time,
// read from the clock the program uses.
namespace {

void setOneShot(const QDate& date, const QTime& time, const QString& value)
{
    const QDateTime when(date, time);
    QVERIFY(WriteSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", when)), DateFormats::format("t", when),
                         value));
}

void setDaily(const QTime& time, const QString& value)
{
    QVERIFY(WriteSetting(AlarmStore::dailyKey(), DateFormats::format("t", QDateTime(QDate(2003, 1, 1), time)), value));
}

struct Run
{
    QStringList rung; // description @ clock face
    int resumes = 0;
    int missed = 0;
};

// Ticks every ten seconds from one moment to another.
Run runFrom(const QDateTime& from, const QDateTime& to)
{
    Run run;
    Scheduler s;
    PinnedClock clock(from);
    for (qint64 t = from.toSecsSinceEpoch(); t <= to.toSecsSinceEpoch(); t += 10) {
        clock.setNow(QDateTime::fromSecsSinceEpoch(t));
        const QDateTime now = Clock::now();
        const auto r = s.tick(now);
        for (const DueAlarm& a : r.alarms)
            run.rung << a.description + " @ " + now.toString("h:mm");
        run.resumes += r.resumed;
        run.missed += r.missed.size();
    }
    return run;
}

} // namespace

class TestDaylightSaving : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void theZoneChanges()
    {
        const QDate spring(2026, 3, 8);
        QCOMPARE(QDateTime(spring, QTime(1, 59)).secsTo(QDateTime(spring, QTime(3, 0))), 60);
    }

    // The repeated hour: each alarm rings once, at its first passing.
    void autumnRingsEachAlarmOnce_data()
    {
        QTest::addColumn<bool>("daily");
        QTest::newRow("daily") << true;
        QTest::newRow("one-shot") << false;
    }
    void autumnRingsEachAlarmOnce()
    {
        QFETCH(bool, daily);
        const QDate autumn(2026, 11, 1);
        if (daily)
            setDaily(QTime(1, 30), "Pills|Chime.wav");
        else
            setOneShot(autumn, QTime(1, 30), "Pills|Chime.wav");
        setDaily(QTime(2, 15), "Later|Chime.wav");
        const QDateTime first(autumn, QTime(0, 50));
        const Run run = runFrom(first, first.addSecs(3 * 3600));
        QCOMPARE(run.rung, (QStringList{"Pills @ 1:30", "Later @ 2:15"}));
        QCOMPARE(run.resumes, 0);
        QCOMPARE(run.missed, 0);
    }

    // The skipped hour: its alarms ring at 3:00, and it is no clock jump.
    void springRingsTheSkippedHourAtItsEnd()
    {
        const QDate spring(2026, 3, 8);
        setOneShot(spring, QTime(2, 10), "Once|Bells.wav");
        setOneShot(spring, QTime(2, 59), "Last minute|Bells.wav");
        setOneShot(spring, QTime(3, 1), "After|Bells.wav");
        setDaily(QTime(2, 30), "Daily|Chime.wav");
        setDaily(QTime(1, 45), "Before|Chime.wav");
        const QDateTime first(spring, QTime(1, 40));
        const Run run = runFrom(first, first.addSecs(3600));
        QCOMPARE(run.rung, (QStringList{"Before @ 1:45", "Once @ 3:00", "Daily @ 3:00", "Last minute @ 3:00",
                                        "After @ 3:01"}));
        QCOMPARE(run.resumes, 0);
        QCOMPARE(run.missed, 0);
        QVERIFY(AlarmStore::loadAll().size() == 2); // the two daily alarms stay
    }

    // The next days ring at the alarm's own minute again.
    void dailyInTheSkippedHourRingsEveryDay()
    {
        setDaily(QTime(2, 30), "Daily|Chime.wav");
        const QDateTime first(QDate(2026, 3, 7), QTime(2, 0));
        const Run run = runFrom(first, first.addSecs(2 * 86400));
        QCOMPARE(run.rung, (QStringList{"Daily @ 2:30", "Daily @ 3:00", "Daily @ 2:30"}));
    }

    // A real sleep over the change still counts as one.
    void sleepOverTheChangeIsStillAResume()
    {
        const QDate spring(2026, 3, 8);
        Scheduler s;
        QVERIFY(!s.tick(QDateTime(spring, QTime(1, 0))).resumed);
        QVERIFY(s.tick(QDateTime(spring, QTime(3, 30))).resumed);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

int main(int argc, char** argv)
{
    // Before anything reads the zone.
    qputenv("TZ", "America/New_York");
    tzset();
    QCoreApplication app(argc, argv);
    TestDaylightSaving test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_daylightsaving.moc"
