// The event store's lookups on a store of 100,000 events over thirty years,
// all four key forms mixed.
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QDate kFirst(1996, 1, 1);
const QDate kProbe(2011, 3, 15);

struct Fixture
{
    QTemporaryDir dir;

    Fixture()
    {
        qputenv("CHRONVALE_HOME", dir.path().toUtf8());
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        SettingsStore::resetInstance();
        SettingsStore& store = SettingsStore::instance();
        SettingsStore::Transaction tx(store);
        const int days = kFirst.daysTo(kFirst.addYears(30));
        int written = 0;
        auto add = [&](const QDate& date, KeyForm form, int minute, int icon) {
            EventRow r;
            r.dayKey = EventStore::dayKey(date, form);
            r.timeName = DateFormats::format("t", QDateTime(date, QTime(0, 0).addSecs(minute * 60)));
            r.description = QString("Event %1 with some words").arg(written++);
            r.location = (written % 3) ? QString("Room %1").arg(written % 50) : QString();
            r.dayBefore = (written % 4) ? QString() : QString("Yes");
            r.iconIndex = icon;
            EventStore::writeNewEvent(r);
        };
        // Weekly keys are only seven and monthly ones 31, so those forms hold
        // fewer events; each date still gathers from all four.
        for (int i = 0; i < 300; ++i)
            add(kFirst.addDays(i % 7), KeyForm::Weekly, 300 + i / 7, 0);
        for (int i = 0; i < 1000; ++i)
            add(kFirst.addDays(i % 31), KeyForm::Monthly, 600 + i / 31, 0);
        for (int i = 0; i < 3000; ++i)
            add(kFirst.addDays(i % 366), KeyForm::Yearly, 700 + i / 366, 0);
        for (int i = 0; written < 100000; ++i)
            add(kFirst.addDays(i % days), KeyForm::Day, 480 + (i / days) * 15, i % 5 == 0 ? i % 40 : 0);
        for (int i = 0; i < 10000; i += 37)
            WriteSetting("Events\\" + EventStore::dayKey(kFirst.addDays(i), KeyForm::Day), "CalColor", "65535");
        for (int y = 1996; y < 2026; ++y) {
            auto key = store.openKey(kStoreRoot + "Holidays\\" + QString::number(y) + "\\12/25", true);
            store.writeValue(key, QString(), "Christmas");
        }
        tx.commit();
    }
};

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

void BM_WriteBackTwentyEvents(benchmark::State& state)
{
    fixture();
    const QDate day(2012, 6, 6);
    QList<EventRow> rows;
    for (int i = 0; i < 20; ++i) {
        EventRow r;
        r.timeName = DateFormats::format("t", QDateTime(day, QTime(7, 0).addSecs(i * 1800)));
        r.description = QString("Write-back event %1").arg(i);
        r.location = "Hall";
        r.keyForm = "ddddd";
        r.dayKey = EventStore::dayKey(day, KeyForm::Day);
        r.dateText = DateFormats::format("ddddd", day);
        rows << r;
    }
    EventStore::saveDayList(day, rows, {});
    rows = EventStore::gatherDay(day);
    for (auto _ : state)
        EventStore::saveDayList(day, rows, {});
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_WriteBackTwentyEvents)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
