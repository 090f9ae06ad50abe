// One full repaint of the Events Calendar's month grid on a store of 100,000
// events over thirty years, all four key forms mixed, with day colours, day
// icons and holidays. Every cell reads the store: nothing is cached.
#include "calendar/CalendarGrid.h"
#include "calendar/EventStore.h"
#include "calendar/Unt_events.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QDate kFirst(1996, 1, 1);
const QDate kShown(2011, 3, 15);

struct Fixture
{
    QTemporaryDir dir;
    Tfrm_Events* window = nullptr;

    Fixture()
    {
        qputenv("CHRONVALE_HOME", dir.path().toUtf8());
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        SettingsStore::resetInstance();
        AppPaths::installShippedFiles(); // the icon set, so day icons are drawn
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
        for (int i = 0; i < 300; ++i)
            add(kFirst.addDays(i % 7), KeyForm::Weekly, 300 + i / 7, 0);
        for (int i = 0; i < 1000; ++i)
            add(kFirst.addDays(i % 31), KeyForm::Monthly, 600 + i / 31, 0);
        for (int i = 0; i < 3000; ++i)
            add(kFirst.addDays(i % 366), KeyForm::Yearly, 700 + i / 366, i % 7 == 0 ? 3 : 0);
        for (int i = 0; written < 100000; ++i)
            add(kFirst.addDays(i % days), KeyForm::Day, 480 + (i / days) * 15, i % 5 == 0 ? i % 40 : 0);
        for (int i = 0; i < days; i += 3)
            WriteSetting("Events\\" + EventStore::dayKey(kFirst.addDays(i), KeyForm::Day), "CalColor", "65535");
        WriteSetting("Events\\Sat", "CalColor", "12632256");
        for (int y = 1996; y < 2026; ++y) {
            for (int m = 1; m <= 12; ++m)
                WriteSetting(EventStore::holidayKeyPath(QDate(y, m, 10)), QString(), "Holiday");
        }
        tx.commit();

        Clock::setSource([] { return QDateTime(kShown, QTime(10, 0)); });
        window = new Tfrm_Events(nullptr);
        window->show();
        window->setSelectedDate(kShown);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_GridRepaint(benchmark::State& state)
{
    Fixture& f = fixture();
    CalendarGrid* grid = f.window->Grid1;
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["events"] = double(f.window->dayRows().size());
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
