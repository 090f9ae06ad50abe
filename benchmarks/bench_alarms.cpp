// The Alarm Manager's list on a store of 10,000 alarms (9,000 one-shot ones
// over 1,000 dates and 1,000 daily ones): one LoadAlarms, and one Delete
// (which removes one value and reloads the list). Goal: each under 50 ms.
#include "BenchMain.h"
#include "alarms/AlarmListModel.h"
#include "alarms/AlarmStore.h"
#include "alarms/Unt_alarms.h"
#include "alarms/Unt_zones.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    Tfrm_Alarms* window = nullptr;

    Fixture()
    {
        // The directory has to be in the environment before the store is reset and first used, or
        // the alarms would not go into the temporary one.
        qputenv("CHRONVALE_HOME", dir.path().toUtf8());
        SettingsStore::resetInstance();
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        // The clock stands still at a moment before the first alarm date, 1 January 2027, so every
        // one-shot alarm lies ahead however late the benchmark is run.
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
        SettingsStore& store = SettingsStore::instance();
        SettingsStore::Transaction tx(store);
        const QDate first(2027, 1, 1);
        for (int d = 0; d < 1000; ++d) {
            const QDateTime day(first.addDays(d), QTime(0, 0));
            const auto key = store.openKey(kStoreRoot + AlarmStore::keyFor(false, day), true);
            for (int i = 0; i < 9; ++i) {
                // Nine times 37 minutes apart, from 8:00 (i = 0) to 12:56 (i = 8), so no two
                // alarms of a date share a value name.
                const QDateTime at = day.addSecs((8 * 60 + i * 37) * 60);
                store.writeValue(key, AlarmStore::timeNameFor(at),
                                 AlarmStore::formatValue(QStringLiteral("Alarm %1-%2").arg(d).arg(i),
                                                         QStringLiteral("Bells.wav")));
            }
        }
        const auto daily = store.openKey(kStoreRoot + AlarmStore::dailyKey(), true);
        for (int m = 0; m < 1000; ++m) {
            // One alarm a minute from 0:00 to 16:39, which keeps the 1,000 value names under the
            // single daily key distinct.
            const QDateTime at(first, QTime(0, 0).addSecs(m * 60));
            store.writeValue(daily, AlarmStore::timeNameFor(at),
                             AlarmStore::formatValue(QStringLiteral("Daily %1").arg(m), QString()));
        }
        // The alarms are committed before the window is made, so it opens on the full store.
        tx.commit();
        window = new Tfrm_Alarms(nullptr);
        window->show();
    }
};

// Built on the first call and shared by all benchmarks here. That call must come after the
// application object exists, because the constructor creates a widget.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The store's part of LoadAlarms alone.
void BM_LoadAll(benchmark::State& state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(AlarmStore::loadAll().size());
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

void BM_LoadAlarms(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window->LoadAlarms();
        benchmark::DoNotOptimize(f.window->lsv_Alarm->model()->rowCount());
    }
    state.counters["rows"] = double(f.window->lsv_Alarm->model()->rowCount());
}
BENCHMARK(BM_LoadAlarms)->Unit(benchmark::kMillisecond);

// Times only the click. Choosing the alarm, saving its text and writing it back happen with the
// timer paused, so the store has the same number of alarms before each round.
void BM_DeleteOne(benchmark::State& state)
{
    Fixture& f = fixture();
    QTreeView* list = f.window->lsv_Alarm;
    for (auto _ : state) {
        state.PauseTiming();
        const int row = list->model()->rowCount() / 2;
        const StoredAlarm alarm = f.window->alarmList()->alarm(row);
        // The stored text is read before the click, as it can't be fetched once the value is
        // deleted.
        const QString value = AlarmStore::readAlarm(alarm.key(), alarm.timeName);
        // The click handler takes no row, so the alarm to delete is passed to it through the
        // list's current index.
        list->setCurrentIndex(list->model()->index(row, 0));
        state.ResumeTiming();
        f.window->btn_AlarmDeleteClick();
        state.PauseTiming();
        AlarmStore::writeAlarm(alarm.key(), alarm.timeName, value); // put it back for the next round
        state.ResumeTiming();
    }
    state.counters["rows"] = double(list->model()->rowCount());
}
BENCHMARK(BM_DeleteOne)->Unit(benchmark::kMillisecond);

// Filling the Time Zones window with every zone of the system (goal: under 100 ms).
void BM_LoadZones(benchmark::State& state)
{
    Fixture& f = fixture();
    // One window serves all iterations, so each pass refills the same list and the cost of
    // creating the window is not timed.
    auto* zones = new Tfrm_Zones(f.window);
    for (auto _ : state)
        zones->LoadZones();
    state.counters["zones"] = double(zones->ListView1->topLevelItemCount());
    delete zones;
}
BENCHMARK(BM_LoadZones)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
