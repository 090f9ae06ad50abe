// The settings store under other processes: a writer killed in the middle of
// a large transaction, and two writers at the same time. The children are
// this test program run again with a role argument.
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "common/StoreWatch.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int kBigTransaction = 50000;

QString batchKey(int i)
{
    // Spread over many keys, as an import of a whole calendar would be.
    return QStringLiteral("Events\\Day %1\\Events").arg(i / 10);
}

// Child: opens the store file and writes into one transaction, reporting
// "half" after kBigTransaction / 2 values. Modes: "full" writes
// kBigTransaction values and commits; "wait" writes them, says "ready" and
// commits only when told "commit"; "endless" keeps writing and never commits.
int runBigWriter(const QString& file, const QString& mode)
{
    SettingsStore::resetInstance(std::make_unique<SettingsStore>(file));
    SettingsStore& store = SettingsStore::instance();
    SettingsStore::Transaction tx(store);
    // "endless" is bounded all the same, should its parent go away.
    const int count = mode == "endless" ? 40 * kBigTransaction : kBigTransaction;
    for (int i = 0; i < count; ++i) {
        if (!WriteSetting(batchKey(i), QString::number(i), QStringLiteral("value %1").arg(i)))
            return 2;
        if (i == kBigTransaction / 2)
            std::cout << "half" << std::endl;
    }
    if (mode == "endless")
        return 5;
    if (mode == "wait") {
        std::cout << "ready" << std::endl;
        std::string line;
        if (!std::getline(std::cin, line) || line != "commit")
            return 6;
    }
    return tx.commit() ? 0 : 3;
}

// Child: waits for "go", then writes single values and small transactions
// under its own tag; exits 0 only if every write succeeded.
int runConcurrentWriter(const QString& file, const QString& tag)
{
    SettingsStore::resetInstance(std::make_unique<SettingsStore>(file));
    SettingsStore& store = SettingsStore::instance();
    std::cout << "waiting" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    int failures = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 10; ++i) {
            if (!WriteSetting("Shared", tag + QString::number(round * 10 + i), QStringLiteral("single")))
                ++failures;
        }
        SettingsStore::Transaction tx(store);
        for (int i = 0; i < 500; ++i) {
            if (!WriteSetting("Shared\\" + tag + QString::number(round), QString::number(i), QStringLiteral("batch")))
                ++failures;
        }
        if (!tx.commit())
            ++failures;
    }
    return failures == 0 ? 0 : 4;
}

// Child: takes the store file for itself ("exclusive": no one may even read)
// or holds its write lock ("write"), says "locked", lets go after ms.
int runLockHolder(const QString& file, const QString& how, int ms)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 7;
    const char* take = how == "exclusive" ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                                            " INSERT INTO keys VALUES('held', '', 'held');"
                                          : "BEGIN IMMEDIATE; INSERT INTO keys VALUES('held', '', 'held');";
    if (sqlite3_exec(db, take, nullptr, nullptr, nullptr) != SQLITE_OK)
        return 8;
    std::cout << "locked" << std::endl;
    QThread::msleep(ms);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

QString quickCheck(const QString& file)
{
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

int countBatchValues()
{
    SettingsStore& store = SettingsStore::instance();
    int n = 0;
    const auto events = store.openKey(kStoreRoot + "Events", false);
    for (const QString& day : store.subkeyNames(events))
        n += int(store.valueNames(store.openKey(kStoreRoot + "Events\\" + day + "\\Events", false)).size());
    return n;
}

bool waitForLine(QProcess& p, const QByteArray& line, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        while (p.canReadLine()) {
            if (p.readLine().trimmed() == line)
                return true;
        }
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(100);
    }
    return false;
}

} // namespace

class TestStoreProcesses : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // The watch hears commits of another connection (standing in for another
    // process) and of its own, once each, and nothing while a transaction is open.
    void watchHearsEachCommitOnce()
    {
        StoreWatch& watch = StoreWatch::instance();
        QSignalSpy heard(&watch, &StoreWatch::changed);
        watch.check(); // this test's fresh store
        heard.clear();
        watch.check();
        QCOMPARE(heard.count(), 0);

        SettingsStore other(SettingsStore::instance().fileName());
        QVERIFY(other.writeValue(other.openKey(kStoreRoot + "Shared", true), "a", "1"));
        watch.check();
        watch.check();
        QCOMPARE(heard.count(), 1);

        QVERIFY(WriteSetting("Shared", "b", "2"));
        watch.check();
        QCOMPARE(heard.count(), 2);
        {
            SettingsStore::Transaction tx(SettingsStore::instance());
            QVERIFY(WriteSetting("Shared", "c", "3"));
            watch.check();
            QCOMPARE(heard.count(), 2);
            QVERIFY(tx.commit());
        }
        watch.check();
        QCOMPARE(heard.count(), 3);
        QCOMPARE(ReadSetting("Shared", "a"), QString("1")); // reading changes nothing
        watch.check();
        QCOMPARE(heard.count(), 3);
    }

    void killedWriterLeavesAllOrNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("killed while writing") << "endless";
        QTest::newRow("killed before commit") << "wait";
        QTest::newRow("killed around commit") << "commit";
    }
    void killedWriterLeavesAllOrNothing()
    {
        QFETCH(QString, mode);
        const QString file = SettingsStore::instance().fileName();
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "No"));
        SettingsStore::resetInstance(); // the child is the only writer

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--big-writer", file, mode == "endless" ? "endless" : "wait"});
        QVERIFY(child.waitForStarted());
        QVERIFY2(waitForLine(child, "half", 60000), child.readAllStandardError().constData());
        if (mode != "endless")
            QVERIFY(waitForLine(child, "ready", 60000));
        if (mode == "commit") {
            child.write("commit\n");
            child.waitForBytesWritten();
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QCOMPARE(quickCheck(file), QString("ok"));
        m_home->reopenStore();
        QVERIFY(SettingsStore::instance().movedAsidePath().isEmpty());
        const int n = countBatchValues();
        if (mode == "commit")
            QVERIFY2(n == 0 || n == kBigTransaction, qPrintable(QString::number(n)));
        else
            QCOMPARE(n, 0);
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "Yes"));
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("Yes"));
    }

    void finishedWriterLandsEverything()
    {
        const QString file = SettingsStore::instance().fileName();
        SettingsStore::resetInstance();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--big-writer", file, "full"});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
        m_home->reopenStore();
        QCOMPARE(countBatchValues(), kBigTransaction);
        QCOMPARE(ReadSetting(batchKey(4321), "4321"), QString("value 4321"));
    }

    void twoWritersAtOnceBothSucceed()
    {
        // Both start on a store file that does not exist yet.
        const QString file = m_home->path() + "/shared.db";
        QProcess a, b;
        a.start(QCoreApplication::applicationFilePath(), {"--concurrent-writer", file, "a"});
        b.start(QCoreApplication::applicationFilePath(), {"--concurrent-writer", file, "b"});
        QVERIFY(waitForLine(a, "waiting", 30000));
        QVERIFY(waitForLine(b, "waiting", 30000));
        a.write("go\n");
        b.write("go\n");
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QCOMPARE(a.exitStatus(), QProcess::NormalExit);
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);

        SettingsStore store(file);
        QVERIFY(store.movedAsidePath().isEmpty());
        const auto shared = store.openKey(kStoreRoot + "Shared", false);
        QCOMPARE(store.valueNames(shared).size(), 400);
        QCOMPARE(store.subkeyNames(shared).size(), 40);
        QCOMPARE(store.valueNames(store.openKey(kStoreRoot + "Shared\\b19", false)).size(), 500);
    }

    // Longer than the store waits for a lock (5 s), short enough for a test.
    void storeLockedAtStartIsNotTakenForDamaged()
    {
        const QString file = SettingsStore::instance().fileName();
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "No"));
        SettingsStore::resetInstance();
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {"--lock-holder", file, "exclusive", "7000"});
        QVERIFY(waitForLine(holder, "locked", 30000));
        m_home->reopenStore();
        QVERIFY2(SettingsStore::instance().movedAsidePath().isEmpty(), "a busy store was moved aside");
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished());
    }

    void transactionThatCannotStartWritesNothing()
    {
        const QString file = SettingsStore::instance().fileName();
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "No"));
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {"--lock-holder", file, "write", "6000"});
        QVERIFY(waitForLine(holder, "locked", 30000));
        bool committed = true;
        {
            SettingsStore::Transaction tx(SettingsStore::instance()); // gives up after 5 s
            // Once the holder is gone, single writes would land one by one.
            QTRY_VERIFY_WITH_TIMEOUT(holder.state() == QProcess::NotRunning, 10000);
            WriteSetting("Batch", "a", "1");
            WriteSetting("Batch", "b", "2");
            committed = tx.commit();
        }
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished());
        QVERIFY(!committed);
        QCOMPARE(ReadSetting("Batch", "a"), QString());
        QCOMPARE(ReadSetting("Batch", "b"), QString());
        QVERIFY(WriteSetting("Batch", "c", "3")); // the store itself is fine
    }

private:
    std::unique_ptr<TestHome> m_home;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "--big-writer")
        return runBigWriter(args[2], args[3]);
    if (args.size() == 5 && args[1] == "--lock-holder")
        return runLockHolder(args[2], args[3], args[4].toInt());
    if (args.size() == 4 && args[1] == "--concurrent-writer")
        return runConcurrentWriter(args[2], args[3]);
    TestStoreProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storeprocesses.moc"
