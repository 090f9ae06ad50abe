#include "common/SettingsStore.h"

#include "common/AppPaths.h"
#include "common/SaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QUrl>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcStore, "chronvale.store")

namespace {

// Internal key paths have no leading or trailing "\" and no empty levels.
QString normalizePath(const QString& fullPath)
{
    const QChar sep = QLatin1Char('\\');
    if (!fullPath.contains(QLatin1String("\\\\"))) { // the usual case: only the ends to trim
        qsizetype from = 0;
        qsizetype to = fullPath.size();
        while (from < to && fullPath.at(from) == sep)
            ++from;
        while (to > from && fullPath.at(to - 1) == sep)
            --to;
        return fullPath.mid(from, to - from);
    }
    return fullPath.split(sep, Qt::SkipEmptyParts).join(sep);
}

QString fold(const QString& s)
{
    return s.toCaseFolded();
}

QString parentOf(const QString& path)
{
    const int i = path.lastIndexOf(QLatin1Char('\\'));
    return i < 0 ? QString() : path.left(i);
}

QString lastName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

// The connection on which SQLite last reported a damaged file; the store
// recovers once the statement in hand is done with.
sqlite3* g_damagedDb = nullptr;
quint64 g_failures = 0;

int noteDamage(sqlite3* db, int rc)
{
    const int code = rc & 0xFF;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        g_damagedDb = db;
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        ++g_failures;
    return rc;
}

// A prepared statement reset on scope exit, so the cached ones never hold
// a read lock past their use.
class Stmt
{
public:
    explicit Stmt(sqlite3_stmt* s) : m_s(s) {}
    ~Stmt()
    {
        if (m_s) {
            sqlite3_reset(m_s);
            sqlite3_clear_bindings(m_s);
        }
    }
    bool ok() const { return m_s != nullptr; }
    // The bound texts stay here until the statement is reset, so SQLite
    // need not copy them.
    void bind(int i, const QString& text) { bind(i, text.toUtf8()); }
    void bind(int i, const QByteArray& utf8)
    {
        m_held[size_t(i - 1)] = utf8;
        sqlite3_bind_text(m_s, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    int step() { return noteDamage(sqlite3_db_handle(m_s), sqlite3_step(m_s)); }
    // The column's bytes, valid until the next step.
    QByteArray columnBytes(int i) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_s, i));
        return p ? QByteArray::fromRawData(p, sqlite3_column_bytes(m_s, i)) : QByteArray();
    }
    QString column(int i) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_s, i));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_s, i)) : QString();
    }

private:
    sqlite3_stmt* m_s;
    std::array<QByteArray, 4> m_held;
};

std::unique_ptr<SettingsStore>& globalStore()
{
    static std::unique_ptr<SettingsStore> store;
    return store;
}

} // namespace

// Looks for reported damage when a public operation ends.
class DamageCheck
{
public:
    explicit DamageCheck(SettingsStore* store) : m_store(store) {}
    ~DamageCheck() { m_store->recoverIfDamaged(); }

private:
    SettingsStore* m_store;
};

struct SettingsStore::Statements
{
    sqlite3_stmt* keyExists = nullptr;
    sqlite3_stmt* insertKey = nullptr;
    sqlite3_stmt* readValue = nullptr;
    sqlite3_stmt* upsertValue = nullptr;
    sqlite3_stmt* deleteValue = nullptr;
    sqlite3_stmt* valueNames = nullptr;
    sqlite3_stmt* subkeyNames = nullptr;
    sqlite3_stmt* hasSubkey = nullptr;
    sqlite3_stmt* hasValue = nullptr;
    sqlite3_stmt* deleteKeys = nullptr;
    sqlite3_stmt* deleteKeyValues = nullptr;
    sqlite3_stmt* deleteOneKey = nullptr;
    sqlite3_stmt* values = nullptr;
    sqlite3_stmt* treeKeys = nullptr;
    sqlite3_stmt* treeValues = nullptr;
    sqlite3_stmt* valuesBelow = nullptr;

    ~Statements()
    {
        for (sqlite3_stmt* s : {keyExists, insertKey, readValue, upsertValue, deleteValue, valueNames,
                                subkeyNames, hasSubkey, hasValue, deleteKeys, deleteKeyValues, deleteOneKey, values,
                                treeKeys, treeValues, valuesBelow})
            sqlite3_finalize(s);
    }
};

// Copies the log into the store file on a connection and thread of its own
// once the log has grown, so that a large commit returns as soon as its log
// is safely on disk. A checkpoint cut short by the program's end is harmless.
class SettingsStore::Checkpointer
{
public:
    explicit Checkpointer(const QByteArray& fileName) : m_fileName(fileName), m_thread([this] { run(); }) {}
    ~Checkpointer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void request()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requested = true;
        }
        m_wake.notify_all();
    }
    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_requested && !m_running; });
    }

private:
    void run()
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(m_fileName.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
        } else {
            sqlite3_busy_timeout(db, 1000);
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_requested || m_stop; });
            if (m_stop)
                break;
            m_requested = false;
            m_running = true;
            lock.unlock();
            // A connection knows the store is in WAL mode once it has read it.
            if (db && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK)
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            m_running = false;
            m_idle.notify_all();
        }
        m_running = m_requested = false;
        m_idle.notify_all();
        lock.unlock();
        sqlite3_close_v2(db);
    }

    const QByteArray m_fileName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_requested = false;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is ready
};

namespace {

// SQLite's own checkpoint after a commit, moved to the checkpointer thread.
constexpr int kCheckpointPages = 1000;

int walHook(void* checkpointer, sqlite3*, const char*, int pages)
{
    if (pages >= kCheckpointPages)
        static_cast<SettingsStore::Checkpointer*>(checkpointer)->request();
    return SQLITE_OK;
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
    const int rc = noteDamage(m_db, sqlite3_exec(m_db, sql, nullptr, nullptr, &err));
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
        if (g_damagedDb == handle)
            g_damagedDb = nullptr; // its address may come back for another connection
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
        m_checkpointer = std::make_unique<Checkpointer>(name);
        sqlite3_wal_hook(m_db, walHook, m_checkpointer.get());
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
        {&m_stmt->values, "SELECT name, text FROM vals WHERE key=?1 ORDER BY id"},
        {&m_stmt->treeKeys, "SELECT fold, parent, name FROM keys WHERE fold>?1||'\\' AND fold<?1||']'"
                            " ORDER BY parent, fold"},
        // One pass in id order beats the index and a sort of the whole subtree.
        {&m_stmt->treeValues, "SELECT key, name, text FROM vals WHERE +key>=?1 AND +key<?1||']' ORDER BY id"},
        // A few keys' worth: the index's range is the cheaper way here.
        {&m_stmt->valuesBelow, "SELECT key, fold, text FROM vals WHERE key>?1||'\\' AND key<?1||']'"},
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
    if (!m_db || g_damagedDb != m_db || m_txDepth > 0)
        return;
    g_damagedDb = nullptr;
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

SettingsStore::Key SettingsStore::openKey(const QString& fullPath, bool create)
{
    DamageCheck check(this);
    const QString path = normalizePath(fullPath);
    if (path.isEmpty() || !m_db)
        return {};
    const QString f = fold(path);
    if (create) {
        if (!writable() || !ensureKeyPath(path, f))
            return {};
        return Key(path, f);
    }
    Stmt s(m_stmt->keyExists);
    s.bind(1, f);
    return s.step() == SQLITE_ROW ? Key(path, f) : Key();
}

bool SettingsStore::ensureKeyPath(const QString& path, const QString& f)
{
    const QString parentFold = parentOf(f);
    auto insert = [&] {
        Stmt s(m_stmt->insertKey);
        s.bind(1, f);
        s.bind(2, parentFold);
        s.bind(3, lastName(path));
        return s.step() == SQLITE_DONE;
    };
    if (m_txDepth > 0) {
        // Inside a transaction no one else changes the keys, so what it has
        // learnt of them holds until it ends; and a key may go in before its
        // parent, which goes in only when the key was new.
        if (m_knownKeys.contains(f))
            return true;
        if (!insert())
            return false;
        const bool made = sqlite3_changes(m_db) > 0;
        m_knownKeys.insert(f);
        return !made || parentFold.isEmpty() || ensureKeyPath(parentOf(path), parentFold);
    }
    {
        Stmt s(m_stmt->keyExists);
        s.bind(1, f);
        if (s.step() == SQLITE_ROW)
            return true;
    }
    if (!parentFold.isEmpty() && !ensureKeyPath(parentOf(path), parentFold))
        return false;
    return insert();
}

QStringList SettingsStore::valueNames(const Key& key)
{
    DamageCheck check(this);
    QStringList names;
    if (!key.isValid() || !m_db)
        return names;
    Stmt s(m_stmt->valueNames);
    s.bind(1, key.m_fold);
    while (s.step() == SQLITE_ROW)
        names << s.column(0);
    return names;
}

QStringList SettingsStore::subkeyNames(const Key& key)
{
    DamageCheck check(this);
    QStringList names;
    if (!key.isValid() || !m_db)
        return names;
    Stmt s(m_stmt->subkeyNames);
    s.bind(1, key.m_fold);
    while (s.step() == SQLITE_ROW)
        names << s.column(0);
    return names;
}

bool SettingsStore::hasSubkeys(const Key& key)
{
    DamageCheck check(this);
    if (!key.isValid() || !m_db)
        return false;
    Stmt s(m_stmt->hasSubkey);
    s.bind(1, key.m_fold);
    return s.step() == SQLITE_ROW;
}

bool SettingsStore::hasValues(const Key& key)
{
    DamageCheck check(this);
    if (!key.isValid() || !m_db)
        return false;
    Stmt s(m_stmt->hasValue);
    s.bind(1, key.m_fold);
    return s.step() == SQLITE_ROW;
}

QString SettingsStore::readValue(const Key& key, const QString& name)
{
    DamageCheck check(this);
    if (!key.isValid() || !m_db)
        return {};
    Stmt s(m_stmt->readValue);
    s.bind(1, key.m_fold);
    s.bind(2, fold(name));
    return s.step() == SQLITE_ROW ? s.column(0) : QString();
}

QList<QPair<QString, QString>> SettingsStore::values(const QString& fullPath)
{
    DamageCheck check(this);
    QList<QPair<QString, QString>> result;
    if (!m_db)
        return result;
    Stmt s(m_stmt->values);
    s.bind(1, fold(normalizePath(fullPath)));
    while (s.step() == SQLITE_ROW)
        result.append({s.column(0), s.column(1)});
    return result;
}

QList<SettingsStore::TreeKey> SettingsStore::readTree(const QString& fullPath)
{
    QList<TreeKey> result;
    const QString path = normalizePath(fullPath);
    if (path.isEmpty() || !m_db)
        return result;
    const QString rootFold = fold(path);
    {
        Stmt s(m_stmt->keyExists);
        s.bind(1, rootFold);
        if (s.step() != SQLITE_ROW)
            return result;
    }
    // Children per parent in listing order, then a depth-first walk.
    struct Node
    {
        QString fold;
        QString name;
    };
    QHash<QString, QList<Node>> children;
    {
        Stmt s(m_stmt->treeKeys);
        s.bind(1, rootFold);
        while (s.step() == SQLITE_ROW)
            children[s.column(1)].append({s.column(0), s.column(2)});
    }
    QHash<QByteArray, qsizetype> index; // fold, as stored, -> position in result
    index.reserve(children.size() * 4);
    struct Pending
    {
        QString fold;
        QString relative;
    };
    QList<Pending> stack{{rootFold, QString()}};
    while (!stack.isEmpty()) {
        const Pending p = stack.takeLast();
        index.insert(p.fold.toUtf8(), result.size());
        result.append({p.relative, {}});
        const auto it = children.constFind(p.fold);
        if (it == children.cend())
            continue;
        for (auto c = it->crbegin(); c != it->crend(); ++c)
            stack.append({c->fold, p.relative.isEmpty() ? c->name : p.relative + QLatin1Char('\\') + c->name});
    }
    Stmt s(m_stmt->treeValues);
    s.bind(1, rootFold);
    while (s.step() == SQLITE_ROW) { // keys that merely begin alike ("Events2") are not in the index
        const auto at = index.constFind(s.columnBytes(0));
        if (at != index.cend())
            result[*at].values.append({s.column(1), s.column(2)});
    }
    return result;
}

void SettingsStore::visitValuesBelow(const QString& fullPath, const ValueVisitor& visit)
{
    DamageCheck check(this);
    const QString path = normalizePath(fullPath);
    if (path.isEmpty() || !m_db)
        return;
    const QByteArray below = fold(path).toUtf8() + '\\';
    // Each key's folded path is made once, however many values it holds.
    struct Seen
    {
        int number;
        QString fold;
    };
    QHash<QByteArray, Seen> keys;
    Stmt s(m_stmt->treeValues);
    s.bind(1, fold(path));
    while (s.step() == SQLITE_ROW) {
        const QByteArray key = s.columnBytes(0);
        auto at = keys.constFind(key);
        if (at == keys.cend()) {
            if (!key.startsWith(below)) // the key itself, or one that merely begins alike
                continue;
            at = keys.insert(QByteArray(key.constData(), key.size()),
                             {int(keys.size()),
                              QString::fromUtf8(key.constData() + below.size(), key.size() - below.size())});
        }
        visit(at->number, at->fold, s.column(1), s.column(2));
    }
}

QList<SettingsStore::FoldedValue> SettingsStore::valuesBelow(const QString& fullPath)
{
    DamageCheck check(this);
    QList<FoldedValue> result;
    const QString path = normalizePath(fullPath);
    if (path.isEmpty() || !m_db)
        return result;
    const QString rootFold = fold(path);
    Stmt s(m_stmt->valuesBelow);
    s.bind(1, rootFold);
    while (s.step() == SQLITE_ROW)
        result.append({s.column(0).mid(rootFold.size() + 1), s.column(1), s.column(2)});
    return result;
}

QString SettingsStore::read(const QString& fullPath, const QString& name)
{
    DamageCheck check(this);
    if (!m_db)
        return {};
    Stmt s(m_stmt->readValue);
    s.bind(1, fold(normalizePath(fullPath)));
    s.bind(2, fold(name));
    return s.step() == SQLITE_ROW ? s.column(0) : QString();
}

bool SettingsStore::writeValue(const Key& key, const QString& name, const QString& text)
{
    DamageCheck check(this);
    if (!key.isValid() || !writable())
        return false;
    if (text.isEmpty())
        return removeValue(key, name);
    Stmt s(m_stmt->upsertValue);
    s.bind(1, key.m_fold);
    s.bind(2, fold(name));
    s.bind(3, name);
    s.bind(4, text);
    return s.step() == SQLITE_DONE;
}

bool SettingsStore::removeValue(const Key& key, const QString& name)
{
    DamageCheck check(this);
    if (!key.isValid() || !writable())
        return false;
    Stmt s(m_stmt->deleteValue);
    s.bind(1, key.m_fold);
    s.bind(2, fold(name));
    return s.step() == SQLITE_DONE;
}

bool SettingsStore::removeKeyTree(const QString& fullPath)
{
    DamageCheck check(this);
    const QString path = normalizePath(fullPath);
    if (path.isEmpty() || !writable())
        return false;
    const QString f = fold(path);
    m_knownKeys.clear();
    Transaction tx(*this);
    {
        Stmt s(m_stmt->deleteKeyValues);
        s.bind(1, f);
        if (s.step() != SQLITE_DONE)
            return false;
    }
    {
        Stmt s(m_stmt->deleteKeys);
        s.bind(1, f);
        if (s.step() != SQLITE_DONE)
            return false;
    }
    return tx.commit();
}

bool SettingsStore::removeKeyIfEmpty(const Key& key)
{
    DamageCheck check(this);
    if (!key.isValid() || !writable())
        return false;
    Transaction tx(*this);
    if (hasValues(key) || hasSubkeys(key))
        return false;
    m_knownKeys.clear();
    Stmt s(m_stmt->deleteOneKey);
    s.bind(1, key.m_fold);
    if (s.step() != SQLITE_DONE)
        return false;
    return tx.commit();
}

SettingsStore::Transaction::Transaction(SettingsStore& store) : m_store(store)
{
    if (!store.m_db)
        return;
    const int level = store.m_txDepth;
    const QByteArray sql = level == 0 ? QByteArray("BEGIN IMMEDIATE") : "SAVEPOINT sp" + QByteArray::number(level);
    if (store.m_failedTx == 0 && store.exec(sql.constData())) {
        m_level = level;
        ++store.m_txDepth;
        return;
    }
    // Typically another process held the store past the busy timeout. The
    // writes of this scope must not land one by one as if all were well.
    m_failed = true;
    ++store.m_failedTx;
}

bool SettingsStore::Transaction::commit()
{
    if (m_level < 0 || m_done)
        return false;
    const QByteArray sql = m_level == 0 ? QByteArray("COMMIT") : "RELEASE sp" + QByteArray::number(m_level);
    if (!m_store.exec(sql.constData()))
        return false; // the destructor rolls back
    m_done = true;
    if (--m_store.m_txDepth == 0)
        m_store.m_knownKeys.clear();
    m_store.recoverIfDamaged();
    return true;
}

SettingsStore::Transaction::~Transaction()
{
    if (m_failed)
        --m_store.m_failedTx;
    if (m_level < 0 || m_done)
        return;
    if (m_level == 0) {
        m_store.exec("ROLLBACK");
    } else {
        const QByteArray sp = "sp" + QByteArray::number(m_level);
        m_store.exec(("ROLLBACK TO " + sp).constData());
        m_store.exec(("RELEASE " + sp).constData());
    }
    --m_store.m_txDepth;
    m_store.m_knownKeys.clear();
    m_store.recoverIfDamaged();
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
    return g_failures;
}

std::optional<SettingsStore::ChangeMark> SettingsStore::changeMark()
{
    if (!m_db || m_txDepth > 0)
        return std::nullopt;
    ChangeMark mark;
    mark.ownChanges = sqlite3_total_changes64(m_db);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        mark.dataVersion = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return mark;
}

void SettingsStore::waitForCheckpoints()
{
    if (m_checkpointer)
        m_checkpointer->waitIdle();
}
