// iCalendar files at size: export and import of a store of 100,000 events
// over thirty years (all four key forms, locations, reminders, holidays).
// Goals: an export under 2 s, an import under 2 s. An import is timed until
// it has committed; the copy of the store's log into its file then follows
// in the background and is let finish before the next step is timed.
#include "LargeCalendar.h"
#include "calendar/ICalendar.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

const QString kEvents = kStoreRoot + QStringLiteral("Events");

struct Fixture
{
    LargeCalendar calendar;
    QString file = calendar.path() + QStringLiteral("/calendar.ics");
    ICalendar::ExportSummary exported;
    Fixture()
    {
        ICalendar::exportFile(file, &exported, nullptr);
        SettingsStore::instance().waitForCheckpoints();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_Export100000Events(benchmark::State& state)
{
    const QString file = fixture().calendar.path() + QStringLiteral("/exported.ics");
    ICalendar::ExportSummary summary;
    for (auto _ : state) {
        if (!ICalendar::exportFile(file, &summary, nullptr))
            state.SkipWithError("the export failed");
    }
    state.counters["events"] = summary.events;
    state.counters["holidays"] = summary.holidays;
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_Export100000Events)->Unit(benchmark::kMillisecond)->UseRealTime();

// Into an empty calendar: every event is new.
void BM_ImportIntoEmptyCalendar(benchmark::State& state)
{
    const QString file = fixture().file;
    ICalendar::ImportSummary summary;
    for (auto _ : state) {
        state.PauseTiming();
        SettingsStore::instance().removeKeyTree(kEvents);
        SettingsStore::instance().waitForCheckpoints(); // the last step's upkeep is not this one's
        state.ResumeTiming();
        if (!ICalendar::importFile(file, &summary, nullptr))
            state.SkipWithError("the import failed");
    }
    state.counters["events"] = summary.imported;
}
BENCHMARK(BM_ImportIntoEmptyCalendar)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file again: every event replaces itself.
void BM_ImportOverSameCalendar(benchmark::State& state)
{
    const QString file = fixture().file;
    ICalendar::ImportSummary summary;
    for (auto _ : state) {
        state.PauseTiming();
        SettingsStore::instance().waitForCheckpoints();
        state.ResumeTiming();
        if (!ICalendar::importFile(file, &summary, nullptr))
            state.SkipWithError("the import failed");
    }
    state.counters["replaced"] = summary.replaced;
}
BENCHMARK(BM_ImportOverSameCalendar)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
