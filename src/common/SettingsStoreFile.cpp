// The settings store's file: opening it, moving a damaged one aside and
// starting afresh, and the statements prepared on it.
#include "common/SettingsStore_p.h"

#include "common/AppPaths.h"
#include "common/SaveFile.h"
#include "common/StoreCheckpoint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

Q_LOGGING_CATEGORY(lcStore, "chronvale.store")

namespace {

std::unique_ptr<SettingsStore>& globalStore()
{
    static std::unique_ptr<SettingsStore> store;
    return store;
}

} // namespace

SettingsStore::SettingsStore(const QString& fileName) : m_fileName(fileName)
{
    if (open())
        return;
    // Only a file that fails SQLite's check is damaged. A lock held past the
    // busy timeout, a full disk or a failing device leave the store in place.
    if (!m_busyAtOpen && !m_readOnly && failsIntegrityCheck())
        moveAside();
    if (open())
        return;
    if (!m_busyAtOpen) {
        m_openProblem = describeFailure(m_openCode, m_openErrno);
        // Show what the store holds, changing nothing: without room for the
        // log's index, a store whose log is empty is read as it is on disk.
        if (open(OpenMode::ReadOnly)
            || (QFileInfo(m_fileName + QStringLiteral("-wal")).size() == 0 && open(OpenMode::Immutable)))
            return;
    }
    // Nowhere to keep a file: run on a store in memory rather than not at all.
    qCWarning(lcStore) << "cannot open the settings store" << m_fileName << "; using a temporary one";
    m_fileName = QStringLiteral(":memory:");
    open();
}

void SettingsStore::setBusyTimeout(int milliseconds)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

SettingsStore::~SettingsStore()
{
    m_checkpointer.reset();
    m_stmt.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool SettingsStore::exec(const char* sql)
{
    char* err = nullptr;
    const int rc = storesql::noteDamage(m_db, sqlite3_exec(m_db, sql, nullptr, nullptr, &err));
    if (rc != SQLITE_OK) {
        qCWarning(lcStore) << "store statement failed:" << (err ? err : "") << sql;
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool SettingsStore::open(OpenMode mode)
{
    m_busyAtOpen = false;
    const bool inMemory = m_fileName == QLatin1String(":memory:");
    if (!inMemory && mode == OpenMode::Normal)
        QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(m_fileName);
    int flags = SQLITE_OPEN_NOMUTEX;
    QByteArray target = name;
    if (mode == OpenMode::Normal) {
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        flags |= SQLITE_OPEN_READONLY;
        if (mode == OpenMode::Immutable) {
            flags |= SQLITE_OPEN_URI;
            target = QUrl::fromLocalFile(m_fileName).toEncoded() + "?immutable=1";
        }
    }
    auto failed = [&](sqlite3* handle) {
        m_openCode = sqlite3_extended_errcode(handle);
        m_openErrno = sqlite3_system_errno(handle);
        const int code = m_openCode & 0xFF;
        m_busyAtOpen = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        if (storesql::damagedDb == handle)
            storesql::damagedDb = nullptr; // its address may come back for another connection
        sqlite3_close_v2(handle);
        return false;
    };
    if (sqlite3_open_v2(target.constData(), &db, flags, nullptr) != SQLITE_OK)
        return failed(db);
    m_db = db;
    sqlite3_busy_timeout(m_db, 5000);
    // SQLite opens a file it may not write read-only, without a word.
    m_readOnly = sqlite3_db_readonly(m_db, "main") == 1;
    if (!initSchema()) {
        m_stmt.reset();
        m_db = nullptr;
        return failed(db);
    }
    if (!m_readOnly && m_fileName != QLatin1String(":memory:")) {
        m_checkpointer = std::make_unique<StoreCheckpointer>(name);
        m_checkpointer->watch(m_db);
    }
    return true;
}

bool SettingsStore::initSchema()
{
    // A cheap look at the header and the schema; damage further in is
    // handled when SQLite meets it (a full check would read the whole file
    // at every start).
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr) != SQLITE_OK)
            return false;
        const bool ok = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s); // keeps the step's error code for open()
        sqlite3_finalize(s);
        if (!ok)
            return false;
    }
    if (!m_readOnly) {
        if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL"))
            return false;
        if (!exec("CREATE TABLE IF NOT EXISTS keys("
                  " fold TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL) WITHOUT ROWID;"
                  "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);"
                  "CREATE TABLE IF NOT EXISTS vals("
                  " id INTEGER PRIMARY KEY, key TEXT NOT NULL, fold TEXT NOT NULL,"
                  " name TEXT NOT NULL, text TEXT NOT NULL, UNIQUE(key, fold));"))
            return false;
    }
    if (!exec("PRAGMA cache_size=-16384"))
        return false;

    m_stmt = std::make_unique<Statements>();
    struct {
        sqlite3_stmt** target;
        const char* sql;
    } const plan[] = {
        {&m_stmt->keyExists, "SELECT 1 FROM keys WHERE fold=?1"},
        {&m_stmt->insertKey, "INSERT OR IGNORE INTO keys(fold, parent, name) VALUES(?1, ?2, ?3)"},
        {&m_stmt->readValue, "SELECT text FROM vals WHERE key=?1 AND fold=?2"},
        {&m_stmt->upsertValue, "INSERT INTO vals(key, fold, name, text) VALUES(?1, ?2, ?3, ?4)"
                               " ON CONFLICT(key, fold) DO UPDATE SET text=excluded.text"},
        {&m_stmt->deleteValue, "DELETE FROM vals WHERE key=?1 AND fold=?2"},
        {&m_stmt->valueNames, "SELECT name FROM vals WHERE key=?1 ORDER BY id"},
        {&m_stmt->subkeyNames, "SELECT name FROM keys WHERE parent=?1 ORDER BY fold"},
        {&m_stmt->hasSubkey, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1"},
        {&m_stmt->hasValue, "SELECT 1 FROM vals WHERE key=?1 LIMIT 1"},
        // "]" follows "\" in code order, so the range holds exactly the paths below ?1.
        {&m_stmt->deleteKeys, "DELETE FROM keys WHERE fold=?1 OR (fold>?1||'\\' AND fold<?1||']')"},
        {&m_stmt->deleteKeyValues, "DELETE FROM vals WHERE key=?1 OR (key>?1||'\\' AND key<?1||']')"},
        {&m_stmt->deleteOneKey, "DELETE FROM keys WHERE fold=?1"},
        {&m_stmt->values, "SELECT key, name, text FROM vals WHERE key=?1 ORDER BY id"},
        {&m_stmt->treeKeys, "SELECT fold, parent, name FROM keys WHERE fold>?1||'\\' AND fold<?1||']'"
                            " ORDER BY parent, fold"},
        // One pass in id order beats the index and a sort of the whole subtree.
        {&m_stmt->treeValues, "SELECT key, name, text FROM vals WHERE +key>=?1 AND +key<?1||']' ORDER BY id"},
        // A few keys' worth: the index's range is the cheaper way here.
        {&m_stmt->valuesBelow, "SELECT key, name, text, fold FROM vals WHERE key>?1||'\\' AND key<?1||']'"},
    };
    for (const auto& p : plan) {
        if (sqlite3_prepare_v3(m_db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.target, nullptr) != SQLITE_OK) {
            qCWarning(lcStore) << "cannot prepare" << p.sql << sqlite3_errmsg(m_db);
            return false;
        }
    }
    return true;
}

void SettingsStore::recoverIfDamaged()
{
    if (!m_db || storesql::damagedDb != m_db || m_txDepth > 0)
        return;
    storesql::damagedDb = nullptr;
    m_knownKeys.clear();
    qCWarning(lcStore) << "the settings store reports damage:" << sqlite3_errmsg(m_db);
    m_checkpointer.reset();
    m_stmt.reset();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_movedAside.clear();
    moveAside();
    if (!open()) {
        m_fileName = QStringLiteral(":memory:");
        open();
    }
    if (m_onDamage)
        m_onDamage(m_movedAside);
}

bool SettingsStore::failsIntegrityCheck() const
{
    sqlite3* db = nullptr;
    bool damaged = false;
    if (sqlite3_open_v2(QFile::encodeName(m_fileName).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            damaged = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") != 0;
        } else {
            // A check that cannot run (no room, an I/O error) proves nothing.
            const int code = sqlite3_errcode(db) & 0xFF;
            damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
        }
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    if (damaged)
        qCWarning(lcStore) << "the settings store fails its integrity check:" << m_fileName;
    return damaged;
}

QString SettingsStore::describeFailure(int code, int errnum)
{
    if ((code & 0xFF) == SQLITE_FULL)
        return SaveFile::reason(ENOSPC);
    if (errnum != 0)
        return SaveFile::reason(errnum);
    return QString::fromUtf8(sqlite3_errstr(code));
}

void SettingsStore::moveAside()
{
    if (!QFile::exists(m_fileName))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = m_fileName + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = m_fileName + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_fileName, target))
        return;
    // The journal files belong to the damaged store; keep them beside it.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = m_fileName + QLatin1String(suffix);
        if (QFile::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    m_movedAside = target;
    qCWarning(lcStore) << "damaged settings store moved to" << target;
}

SettingsStore& SettingsStore::instance()
{
    auto& store = globalStore();
    if (!store)
        store = std::make_unique<SettingsStore>(AppPaths::storeFile());
    return *store;
}

void SettingsStore::resetInstance(std::unique_ptr<SettingsStore> store)
{
    globalStore() = std::move(store);
}

quint64 SettingsStore::failureCount()
{
    return storesql::failures;
}

void SettingsStore::waitForCheckpoints()
{
    if (m_checkpointer)
        m_checkpointer->waitIdle();
}
