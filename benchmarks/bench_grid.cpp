// One full repaint of the Events Calendar's month grid on a store of 100,000
// events over thirty years, all four key forms mixed, with day colours, day
// icons and holidays. Every cell reads the store: nothing is cached.
#include "BenchMain.h"
#include "LargeCalendar.h"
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

namespace {

const QDate kShown(2011, 3, 15);

struct Fixture
{
    LargeCalendar calendar;
    Tfrm_Events* window = nullptr;

    Fixture()
    {
        AppPaths::installShippedFiles(); // the icon set, so day icons are drawn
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
    state.counters["selected_day_rows"] = double(f.window->dayRows().size());
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
