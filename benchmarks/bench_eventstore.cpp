// The event store's lookups on a store of 100,000 events over thirty years,
// all four key forms mixed.
#include "LargeCalendar.h"
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QDate kProbe(2011, 3, 15);

using Fixture = LargeCalendar;

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_GatherDay(benchmark::State& state)
{
    fixture();
    size_t rows = 0;
    for (auto _ : state)
        rows = EventStore::gatherDay(kProbe).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_GatherDay)->Unit(benchmark::kMicrosecond);

void BM_MonthLookups(benchmark::State& state)
{
    fixture();
    const QDate first = QDate(kProbe.year(), kProbe.month(), 1);
    const QDate start = first.addDays(-(first.dayOfWeek() % 7));
    for (auto _ : state) {
        for (int cell = 0; cell < 42; ++cell)
            benchmark::DoNotOptimize(EventStore::cellMarks(start.addDays(cell), true));
    }
}
BENCHMARK(BM_MonthLookups)->Unit(benchmark::kMicrosecond);

// A real day of the large store, all four key forms (about 92 rows): every
// iteration rewrites the same rows, so each one writes the whole day again.
void BM_WriteBackDay(benchmark::State& state)
{
    fixture();
    const QDate day(2012, 6, 6);
    const QList<EventRow> rows = EventStore::gatherDay(day);
    for (auto _ : state)
        EventStore::saveDayList(day, rows, rows, {});
    if (EventStore::gatherDay(day).size() != rows.size())
        state.SkipWithError("the write-back lost rows");
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_WriteBackDay)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
