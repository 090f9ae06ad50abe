// Task files at size: open (read, parse, sort) and save a list of 10,000
// tasks; scan a task tree of 2,000 folders and lists. Goal: each under 100 ms.
#include "BenchMain.h"
#include "common/DateFormats.h"
#include "tasks/TaskFile.h"
#include "tasks/TaskStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr int kTasks = 10000;
constexpr int kFolders = 400;      // 400 folders ...
constexpr int kListsPerFolder = 4; // ... of 4 lists each: 2,000 entries and the big list

struct Fixture
{
    QTemporaryDir dir;
    QString list;

    Fixture()
    {
        qputenv("CHRONVALE_HOME", dir.path().toUtf8());
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        TaskStore::ensureRootFolder();
        const QString root = TaskStore::rootFolder();
        list = root + QStringLiteral("/Big.lst");
        QList<TaskRow> rows;
        const QDate start(2003, 1, 1);
        // 7919 and 10,000 share no factor, so the texts carry each number from 0 to 9,999 once, in
        // scattered order. The dates step by 31 days within 3,650, so each date falls on two or
        // three tasks and a sort by date meets ties.
        for (int i = 0; i < kTasks; ++i)
            rows.append({QStringLiteral("Task number %1 with a | and some words").arg((i * 7919) % kTasks),
                         DateFormats::format(QStringLiteral("ddddd"), start.addDays((i * 31) % 3650)),
                         QStringLiteral("High"), i % 3 == 0});
        QString error;
        TaskFile::save(list, rows, &error);
        // Folders of four lists each, every tenth folder nested in the one before.
        QString parent = root;
        // A folder whose number divides by ten starts in the root and the next nine each go inside
        // the one before: Folder 0 holds Folder 1, and so on to Folder 9, then Folder 10 is back
        // in the root. That makes 40 chains, each ten folders deep.
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = (f % 10 ? parent : root) + QStringLiteral("/Folder %1").arg(f);
            QDir().mkpath(folder);
            // Each small list gets a single empty line, as the scan benchmark needs the files to
            // exist but not to hold tasks.
            for (int l = 0; l < kListsPerFolder; ++l)
                TaskFile::writeLines(folder + QStringLiteral("/List %1.lst").arg(l), {QString()}, &error);
            parent = folder;
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OpenList10000(benchmark::State& state)
{
    const QString path = fixture().list;
    for (auto _ : state) {
        // The rows are declared inside the loop so that every iteration sorts them from the file's
        // order, not from an already sorted list.
        QList<TaskRow> rows;
        QString error;
        TaskFile::load(path, &rows, &error);
        TaskOrder::sort(rows, 0, true); // the window's opening order
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_OpenList10000)->Unit(benchmark::kMillisecond);

// The file is loaded once before the loop, so only the ordering is timed.
void BM_SortByDate10000(benchmark::State& state)
{
    QList<TaskRow> rows;
    QString error;
    TaskFile::load(fixture().list, &rows, &error);
    for (auto _ : state)
        benchmark::DoNotOptimize(TaskOrder::sortedOrder(rows, 1, false).size());
}
BENCHMARK(BM_SortByDate10000)->Unit(benchmark::kMillisecond);

void BM_SaveList10000(benchmark::State& state)
{
    QList<TaskRow> rows;
    QString error;
    TaskFile::load(fixture().list, &rows, &error);
    // The rows go back to the file they were loaded from, so the list keeps its tasks whichever
    // benchmark runs next.
    for (auto _ : state)
        benchmark::DoNotOptimize(TaskFile::save(fixture().list, rows, &error));
}
BENCHMARK(BM_SaveList10000)->Unit(benchmark::kMillisecond);

// Counts each entry and, by recursion, everything below it; an empty list gives 0. A folder with
// four lists and no subfolder adds 5.
int countEntries(const QList<TaskStore::Entry>& entries)
{
    int n = entries.size();
    for (const auto& e : entries)
        n += countEntries(e.children);
    return n;
}

void BM_ScanTree2000(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        const auto entries = TaskStore::ScanFolder(TaskStore::rootFolder());
        // The count runs inside the timed loop, so its walk over the tree is included in the
        // scan's figure.
        state.counters["entries"] = countEntries(entries);
    }
}
BENCHMARK(BM_ScanTree2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // With a QCoreApplication, runBenchmarks leaves out its platform choice at compile time;
    // nothing here needs a window.
    return runBenchmarks<QCoreApplication>(argc, argv);
}
