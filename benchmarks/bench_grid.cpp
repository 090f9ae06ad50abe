// One full repaint of the Events Calendar's month grid on a store of 100,000
// events over thirty years, all four key forms mixed, with day colours, day
// icons and holidays: at the window's first size, and at 1200 x 760, where
// the days list their events. The grid reads the shown month once and again
// after each change of the store: the last figure has a change before every
// repaint.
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

// The window at its first size (an empty size) or at that size.
void resizeWindow(Tfrm_Events* window, const QSize& size)
{
    static const QSize first = window->size();
    window->resize(size.isEmpty() ? first : size);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

void repaint(benchmark::State& state, const QSize& size, bool storeChanges)
{
    Fixture& f = fixture();
    resizeWindow(f.window, size);
    CalendarGrid* grid = f.window->Grid1;
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    grid->render(&image);
    int change = 0;
    for (auto _ : state) {
        if (storeChanges) {
            state.PauseTiming();
            WriteSetting(QStringLiteral("Bench"), QStringLiteral("Change"), QString::number(++change));
            state.ResumeTiming();
        }
        grid->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["selected_day_rows"] = double(f.window->dayRows().size());
    state.counters["grid_width"] = grid->width();
    state.counters["grid_height"] = grid->height();
}

void BM_GridRepaint(benchmark::State& state)
{
    repaint(state, QSize(), false);
}
BENCHMARK(BM_GridRepaint)->Unit(benchmark::kMillisecond);

void BM_GridRepaintLarge(benchmark::State& state)
{
    repaint(state, QSize(1200, 760), false);
}
BENCHMARK(BM_GridRepaintLarge)->Unit(benchmark::kMillisecond);

void BM_GridRepaintLargeAfterStoreChange(benchmark::State& state)
{
    repaint(state, QSize(1200, 760), true);
}
BENCHMARK(BM_GridRepaintLargeAfterStoreChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
