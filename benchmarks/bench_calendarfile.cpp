// The calendar file at size: save and import a store of 100,000 events over
// thirty years (all four key forms, locations, reminders, day colours and
// icons). Goals: a save under 1 s, an import under 1.5 s.
#include "LargeCalendar.h"
#include "common/CalendarFile.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

const QString kEvents = kStoreRoot + QStringLiteral("Events");

struct Fixture
{
    LargeCalendar calendar;
    QString file = calendar.path() + QStringLiteral("/calendar.cvc");
    Fixture()
    {
        ExportCalendarFile(kEvents, file);
        SettingsStore::instance().waitForCheckpoints();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_Save100000Events(benchmark::State& state)
{
    const QString file = fixture().calendar.path() + QStringLiteral("/saved.cvc");
    for (auto _ : state) {
        if (!ExportCalendarFile(kEvents, file))
            state.SkipWithError("the save failed");
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_Save100000Events)->Unit(benchmark::kMillisecond)->UseRealTime();

// Restoring a backup: every event deleted, then the file imported.
void BM_ImportIntoEmptyCalendar(benchmark::State& state)
{
    const QString file = fixture().file;
    for (auto _ : state) {
        state.PauseTiming();
        SettingsStore::instance().removeKeyTree(kEvents);
        SettingsStore::instance().waitForCheckpoints(); // the last step's upkeep is not this one's
        state.ResumeTiming();
        if (!ImportCalendarFile(kEvents, file))
            state.SkipWithError("the import failed");
    }
}
BENCHMARK(BM_ImportIntoEmptyCalendar)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file over a calendar that already holds every value of it.
void BM_ImportOverSameCalendar(benchmark::State& state)
{
    const QString file = fixture().file;
    for (auto _ : state) {
        state.PauseTiming();
        SettingsStore::instance().waitForCheckpoints();
        state.ResumeTiming();
        if (!ImportCalendarFile(kEvents, file))
            state.SkipWithError("the import failed");
    }
}
BENCHMARK(BM_ImportOverSameCalendar)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
