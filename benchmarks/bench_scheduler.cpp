// The scheduler's tick on a store of 100,000 events and 10,000 alarms: the
// ten-second tick itself, and the scans that run once a date (reminders) or
// after start-up, a resume or a clock jump (missed alarms).
#include "BenchMain.h"
#include "LargeCalendar.h"
#include "alarms/AlarmStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "shell/Scheduler.h"

#include <QCoreApplication>

namespace {

const QDateTime kProbe(QDate(2011, 3, 15), QTime(0, 0, 5));

struct Fixture
{
    LargeCalendar calendar;
    Fixture()
    {
        // 9,000 one-shot alarms, 30 a day around the probe date, and 1,000 daily ones.
        SettingsStore::Transaction tx(SettingsStore::instance());
        for (int i = 0; i < 9000; ++i) {
            const QDateTime when(kProbe.date().addDays(i / 30 - 150), QTime(7, 0).addSecs((i % 30) * 1200));
            WriteSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", when)), DateFormats::format("t", when),
                         AlarmStore::formatValue(QString("Alarm %1").arg(i), "Bells.wav"));
        }
        for (int i = 0; i < 1000; ++i)
            WriteSetting(AlarmStore::dailyKey(), DateFormats::format("t", QDateTime(kProbe.date(), QTime(0, 0).addSecs(i * 60))),
                         AlarmStore::formatValue(QString("Daily %1").arg(i), "Chime.wav"));
        tx.commit();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Ticks ten seconds apart through one day, as the program does; the first
// tick's scans are left out.
void BM_Tick(benchmark::State& state)
{
    fixture();
    Scheduler scheduler;
    scheduler.tick(kProbe);
    int step = 1;
    size_t rung = 0;
    for (auto _ : state) {
        rung += scheduler.tick(kProbe.addSecs((step++ % 8000) * 10)).alarms.size();
    }
    state.counters["alarms rung"] = double(rung);
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// A tick that finds a one-shot alarm, deletes it and hands it on.
void BM_TickFiringOneShot(benchmark::State& state)
{
    fixture();
    Scheduler scheduler;
    scheduler.tick(kProbe);
    const QDateTime when = kProbe.addSecs(12 * 3600);
    const QString key = AlarmStore::oneShotKey(DateFormats::format("ddddd", when));
    const QString name = DateFormats::format("t", when);
    for (auto _ : state) {
        state.PauseTiming();
        WriteSetting(key, name, "Bench|Bells.wav");
        state.ResumeTiming();
        benchmark::DoNotOptimize(scheduler.tick(when));
    }
}
BENCHMARK(BM_TickFiringOneShot)->Unit(benchmark::kMicrosecond);

void BM_ReminderScan(benchmark::State& state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Scheduler::scanReminders(kProbe));
}
BENCHMARK(BM_ReminderScan)->Unit(benchmark::kMicrosecond);

void BM_MissedAlarmScan(benchmark::State& state)
{
    fixture();
    size_t missed = 0;
    for (auto _ : state)
        missed = Scheduler::findMissedAlarms(kProbe).size();
    state.counters["missed"] = double(missed);
}
BENCHMARK(BM_MissedAlarmScan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
