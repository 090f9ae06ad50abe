// The settings store on 100,000 values: a point read through ReadSetting
// beside the same read as a bare prepared SQLite statement, one durable
// WriteSetting, and 100,000 writes in one transaction.
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kValues = 100000;
// Ten values to a key spread the 100,000 values over 10,000 keys.
constexpr int kPerKey = 10;

QString keyOf(int i)
{
    return QStringLiteral("Events\\Day %1\\Events").arg(i / kPerKey);
}
// The hour comes from the place within the key, so the ten names of one key always differ. Value
// 12345 is "6:45 AM" under "Day 1234".
QString nameOf(int i)
{
    return QStringLiteral("%1:%2 AM").arg(1 + i % kPerKey).arg(i % 60, 2, 10, QLatin1Char('0'));
}

// WriteSetting takes no store argument, so the store passed in has to be the program's current
// instance for the transaction to cover these writes.
void fill(SettingsStore& store, int count, const QString& tag)
{
    SettingsStore::Transaction tx(store);
    for (int i = 0; i < count; ++i)
        WriteSetting(keyOf(i), nameOf(i), tag + QString::number(i));
    tx.commit();
}

struct Fixture
{
    QTemporaryDir dir;
    QString file;

    Fixture()
    {
        qputenv("CHRONVALE_HOME", dir.path().toUtf8());
        // The path is kept so that the raw SQLite benchmark can open the same database file.
        file = dir.path() + QStringLiteral("/settings.db");
        SettingsStore::resetInstance(std::make_unique<SettingsStore>(file));
        fill(SettingsStore::instance(), kValues, QStringLiteral("Event number "));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Probe points spread over the whole store.
int probe(int n)
{
    // 7919 shares no factor with 100,000, so consecutive n reach every value once before any
    // repeats: n = 13 gives 102,947, which wraps to 2,947. The product is taken in 64 bits because
    // it would pass the int range near n = 271,000.
    return int((qint64(n) * 7919) % kValues);
}

struct Point
{
    QString key, name;
};
// The probe keys and names are built once, ahead of the timed loops, so that formatting them is
// not counted as reading.
const std::vector<Point>& points()
{
    static const std::vector<Point> all = [] {
        std::vector<Point> v;
        for (int n = 0; n < 1000; ++n)
            v.push_back({keyOf(probe(n)), nameOf(probe(n))});
        return v;
    }();
    return all;
}

void BM_ReadSetting(benchmark::State& state)
{
    fixture();
    const auto& p = points();
    size_t n = 0;
    bool found = true;
    for (auto _ : state) {
        const Point& at = p[n++ % p.size()];
        const QString text = ReadSetting(at.key, at.name);
        // No stored text is empty, so an empty result counts as a miss. It is remembered and
        // reported after the loop.
        found = found && !text.isEmpty();
        benchmark::DoNotOptimize(text);
    }
    if (!found)
        state.SkipWithError("a read missed its value");
}
BENCHMARK(BM_ReadSetting)->Unit(benchmark::kMicrosecond);

// The floor ReadSetting is measured against: one prepared statement on the
// same table, arguments already folded and encoded.
void BM_RawSqlitePointRead(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT text FROM vals WHERE key=?1 AND fold=?2", -1, &s, nullptr);
    std::vector<std::pair<QByteArray, QByteArray>> points;
    // The local vector hides the function of the same name, hence the leading colons above.
    // Folding and encoding are done here so that the loop times SQLite alone.
    for (const Point& at : ::points())
        points.emplace_back((QStringLiteral("Software\\Keldmark\\Chronvale\\") + at.key).toCaseFolded().toUtf8(),
                            at.name.toCaseFolded().toUtf8());
    size_t n = 0;
    bool found = true;
    for (auto _ : state) {
        const auto& p = points[n++ % points.size()];
        // SQLITE_STATIC tells SQLite not to copy the bytes; they stay valid because the vector is
        // not changed while the statement is in use.
        sqlite3_bind_text(s, 1, p.first.constData(), int(p.first.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, p.second.constData(), int(p.second.size()), SQLITE_STATIC);
        // The step stands first in the condition so that it still runs after an earlier miss.
        found = sqlite3_step(s) == SQLITE_ROW && found;
        benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
        // The reset must follow the column read, which it would invalidate, and precede the next
        // binding, which SQLite refuses on a statement still in progress.
        sqlite3_reset(s);
    }
    if (!found)
        state.SkipWithError("the raw read missed a value");
    // The statement goes first, since sqlite3_close fails while one is still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqlitePointRead)->Unit(benchmark::kMicrosecond);

// One durable write of an existing value (committed and synced).
void BM_WriteSetting(benchmark::State& state)
{
    fixture();
    int n = 0;
    for (auto _ : state) {
        const int i = probe(n);
        // Unlike the read benchmark, this one builds its key, name and text inside the timed part.
        WriteSetting(keyOf(i), nameOf(i), QStringLiteral("changed %1").arg(n++));
    }
}
BENCHMARK(BM_WriteSetting)->Unit(benchmark::kMicrosecond);

// 100,000 new values, keys included, in one transaction on a fresh store.
void BM_HundredThousandInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = std::make_unique<SettingsStore>(dir.path() + QStringLiteral("/bulk.db"));
        state.ResumeTiming();
        SettingsStore::Transaction tx(*store);
        // The key is opened for each value, not once for each group of ten, so 100,000 openKey
        // calls are part of the figure.
        for (int i = 0; i < kValues; ++i)
            store->writeValue(store->openKey(kStoreRoot + keyOf(i), true), nameOf(i), QStringLiteral("bulk"));
        if (!tx.commit())
            state.SkipWithError("commit failed");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HundredThousandInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same through WriteSetting on the program's store (values replaced).
void BM_HundredThousandWriteSettings(benchmark::State& state)
{
    fixture();
    int round = 0;
    // The round number makes each pass write texts different from those of the pass before.
    for (auto _ : state)
        fill(SettingsStore::instance(), kValues, QStringLiteral("round %1 ").arg(round++));
}
BENCHMARK(BM_HundredThousandWriteSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The instance is reset while the application object and the fixture's directory still exist;
    // the static fixture is destroyed only after main returns.
    SettingsStore::resetInstance();
    return 0;
}
