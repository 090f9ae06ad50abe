// The month report of a month with 20 events a day (600 rows), printed to a
// PDF file through the real printer surface.
#include "BenchMain.h"
#include "calendar/DayListOrder.h"
#include "calendar/EventReport.h"
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"
#include "widgets/PrinterSurface.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

// April has 30 days, which at 20 events a day makes the 600 rows.
const QDate kMonth(2004, 4, 1);

struct Fixture
{
    QTemporaryDir dir;

    Fixture()
    {
        qputenv("CHRONVALE_HOME", dir.path().toUtf8());
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        SettingsStore::resetInstance();
        SettingsStore::Transaction tx(SettingsStore::instance());
        for (int d = 0; d < kMonth.daysInMonth(); ++d) {
            const QDate date = kMonth.addDays(d);
            for (int i = 0; i < 20; ++i) {
                EventRow r;
                r.dayKey = EventStore::dayKey(date, KeyForm::Day);
                // Four events an hour: i = 0 is at 8:00, i = 7 at 9:45 and i = 19 at 12:45, so
                // each event of a day has its own time name.
                r.timeName = DateFormats::format("t", QDateTime(date, QTime(8 + i / 4, i % 4 * 15)));
                r.description = QString("Event %1 with a description long enough to wrap over two lines of the column")
                                    .arg(i + 1);
                r.location = i % 2 ? QString("Room %1").arg(i) : QString();
                EventStore::writeNewEvent(r);
            }
        }
        tx.commit();
    }
};

void BM_MonthReportToPdf(benchmark::State& state)
{
    // The library may call this function several times to settle on an iteration count; being
    // static, the store is filled only on the first call.
    static Fixture f;
    const QString path = f.dir.filePath("month.pdf");
    EventReport::Options options;
    options.box = {QFont(QGuiApplication::font().family(), 8), 350, 12};
    // The report asks for its rows through this callback, so reading them from the store is part
    // of the measured time.
    const auto rowsOf = [](const QDate& date) { return DayListOrder::dayRows(date, true); };
    for (auto _ : state) {
        // Each iteration makes a new surface on the same path, so the size reported after the loop
        // is that of a single report.
        auto surface = PrinterSurface::forPdf(path, "Events");
        if (!surface->begin()) {
            state.SkipWithError("the PDF could not be started");
            // SkipWithError does not leave a range-based loop by itself; without the break the
            // report would be printed on a surface that never began.
            break;
        }
        EventReport::printMonth(*surface, kMonth, rowsOf, options);
        if (!surface->end())
            state.SkipWithError("the PDF could not be written");
    }
    state.counters["pdf_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_MonthReportToPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication is enough for the font looked up above, and it also makes runBenchmarks
    // choose the offscreen platform.
    return runBenchmarks<QGuiApplication>(argc, argv);
}
