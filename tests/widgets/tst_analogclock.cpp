/*
 * Checks AnalogClock against a program clock that stands still until a test moves it on. init()
 * pins that clock at 9:05:00.200 for each test; the tests then advance it, call tick() in place of
 * the timer, and compare shownTime() and the count of secondChanged signals. Only realTimerTicks()
 * drops the pinned clock and lets the event loop run.
 */
#include "support/PinnedClock.h"
#include "widgets/AnalogClock.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

class TestAnalogClock : public QObject
{
    Q_OBJECT

private:
    // Optional so that realTimerTicks() can drop it early; the reset in cleanup() then finds it
    // empty and does nothing.
    std::optional<PinnedClock> m_clock;

private slots:
    void init() { m_clock.emplace(QDateTime(QDate(2003, 1, 14), QTime(9, 5, 0, 200))); }
    void cleanup() { m_clock.reset(); }

    void timeOfDayFollowsTheProgramClock()
    {
        AnalogClock clock;
        QCOMPARE(clock.mode(), AnalogClock::Mode::TimeOfDay);
        QVERIFY(!clock.isActive());
        clock.setActive(true);
        QCOMPARE(clock.shownTime(), QTime(9, 5, 0));
        // No tick() follows: shownTime() has to read the program clock itself, not the second last
        // signalled.
        m_clock->advanceMs(1000);
        QCOMPARE(clock.shownTime(), QTime(9, 5, 1));
    }

    void secondChangedOncePerSecond()
    {
        AnalogClock clock;
        QSignalSpy spy(&clock, &AnalogClock::secondChanged);
        clock.setActive(true);
        clock.tick();
        QCOMPARE(spy.count(), 0); // same second as the start
        // 0.200 s + 0.500 s = 0.700 s, still inside the starting second.
        m_clock->advanceMs(500);
        clock.tick();
        QCOMPARE(spy.count(), 0);
        m_clock->advanceMs(400); // 9:05:01.100
        clock.tick();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toTime(), QTime(9, 5, 1));
        clock.tick();
        QCOMPARE(spy.count(), 1);
        // 1.100 s + 3 s = 4.100 s: one signal for three passed seconds, with no catching up for
        // :02 and :03.
        m_clock->advanceMs(3000); // a late timer reports the second it finds
        clock.tick();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toTime(), QTime(9, 5, 4));
    }

    void stoppedClockHoldsItsHands()
    {
        AnalogClock clock;
        QSignalSpy spy(&clock, &AnalogClock::secondChanged);
        clock.setActive(true);
        m_clock->advanceMs(2000);
        // No tick() came since the advance, so stopping must itself take the time: 0.200 s + 2 s
        // shows as 9:05:02.
        clock.setActive(false);
        QVERIFY(!clock.isActive());
        m_clock->advanceMs(5000);
        clock.tick();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(clock.shownTime(), QTime(9, 5, 2));
        // Time of day jumps to the present, 2.200 s + 5 s, instead of going on from the held
        // 9:05:02.
        clock.setActive(true);
        QCOMPARE(clock.shownTime(), QTime(9, 5, 7));
    }

    void elapsedCountsFromRestartWhileActive()
    {
        AnalogClock clock;
        QSignalSpy spy(&clock, &AnalogClock::secondChanged);
        clock.setMode(AnalogClock::Mode::Elapsed);
        QCOMPARE(clock.mode(), AnalogClock::Mode::Elapsed);
        clock.restartElapsed();
        clock.setActive(true);
        QCOMPARE(clock.shownTime(), QTime(0, 0, 0));
        // 65.3 s shows as 0:01:05, the fraction cut off.
        m_clock->advanceMs(65 * 1000 + 300);
        clock.tick();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().at(0).toTime(), QTime(0, 1, 5));
        clock.setActive(false);
        m_clock->advanceMs(10 * 60 * 1000); // stopped: no time counts
        clock.setActive(true);
        QCOMPARE(clock.shownTime(), QTime(0, 1, 5));
        // The count resumes from 65.3 s, so one more second makes 66.3 s, shown as 0:01:06.
        m_clock->advanceMs(1000);
        QCOMPARE(clock.shownTime(), QTime(0, 1, 6));
        clock.restartElapsed();
        QCOMPARE(clock.shownTime(), QTime(0, 0, 0));
    }

    void switchingModeKeepsTicking()
    {
        AnalogClock clock;
        clock.setActive(true);
        clock.setMode(AnalogClock::Mode::Elapsed);
        QVERIFY(clock.isActive());
        clock.setMode(AnalogClock::Mode::TimeOfDay);
        QCOMPARE(clock.shownTime(), QTime(9, 5, 0));
    }

    void realTimerTicks()
    {
        // The one test on the real clock: the timer does call tick().
        m_clock.reset();
        AnalogClock clock;
        QSignalSpy spy(&clock, &AnalogClock::secondChanged);
        clock.setActive(true);
        // The wait ends at the first signal; 2.5 s leaves room for at least two changes of second.
        QVERIFY(spy.wait(2500));
    }

    void paintsAndIsAClockToScreenReaders()
    {
        AnalogClock clock;
        clock.resize(100, 100);
        clock.setActive(true);
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        clock.render(&image);
        // White also has a high red part, so the pixel must be low in green as well to count as
        // red.
        bool red = false;
        for (int y = 0; y < 100 && !red; ++y)
            for (int x = 0; x < 100 && !red; ++x)
                red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80;
        QVERIFY2(red, "no red second hand drawn");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&clock);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Clock);
        QCOMPARE(iface->text(QAccessible::Value), QString("09:05:00"));
    }
};

QTEST_MAIN(TestAnalogClock)
#include "tst_analogclock.moc"
