#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
class StoreCheckpointer;

// The per-user tree of keys holding named text values. Key paths are full
// paths joined with "\" ("\Software\Keldmark\Chronvale\Events\1/14/2003");
// every other character, "/" included, is part of a name. Names compare
// without regard to case and keep the spelling they were first written with.
//
// Every write is committed before it returns. Callers that rewrite many values
// hold a Transaction so that all of it lands or none of it does.
class SettingsStore
{
public:
    // An open key: just its path. A key handle never goes stale; operations on
    // a key that has since been removed behave as on a missing key.
    class Key
    {
    public:
        Key() = default;
        bool isValid() const { return !m_path.isEmpty(); }
        const QString& path() const { return m_path; }

    private:
        friend class SettingsStore;
        explicit Key(QString path, const QString& fold) : m_path(std::move(path)), m_fold(fold.toUtf8()) {}
        QString m_path;
        QByteArray m_fold; // as the statements take it
    };

    // All of a transaction's writes land together when the outermost scope
    // commits; a scope left without commit() rolls its own writes back.
    // Nested scopes are savepoints inside the outer one.
    class Transaction
    {
    public:
        explicit Transaction(SettingsStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        bool commit();

    private:
        SettingsStore& m_store;
        int m_level = -1;
        bool m_done = false;
        bool m_failed = false; // could not begin: the scope's writes are refused
    };

    // Opens (or creates) the store file. A file that fails SQLite's integrity
    // check is moved aside and a fresh store is started; movedAsidePath() then
    // names where the old file was kept. A file another process keeps locked
    // is tried once more, never moved aside. A file that cannot be opened for
    // writing otherwise (a full disk) stays where it is and is opened
    // read-only where that still works; openProblem() says why.
    explicit SettingsStore(const QString& fileName);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    // The file could be read but not written (another user's file): every
    // change is refused.
    bool isReadOnly() const { return m_readOnly; }
    // Damage SQLite reports while the program runs moves the store aside and
    // starts a fresh one; the handler hears where the old file went.
    void setDamageHandler(std::function<void(const QString& movedTo)> handler) { m_onDamage = std::move(handler); }
    // How long a write waits for another process's transaction (5 s unless set).
    void setBusyTimeout(int milliseconds);
    QString fileName() const { return m_fileName; }
    QString movedAsidePath() const { return m_movedAside; }
    // Why the store file could not be opened for writing, in words ("the disk
    // is full"); empty when it opened as it should.
    QString openProblem() const { return m_openProblem; }

    // Returns an invalid Key when the key is missing and create is false.
    Key openKey(const QString& fullPath, bool create);
    QStringList valueNames(const Key& key);
    QStringList subkeyNames(const Key& key);
    bool hasSubkeys(const Key& key);
    bool hasValues(const Key& key);
    QString readValue(const Key& key, const QString& name);
    bool writeValue(const Key& key, const QString& name, const QString& text);
    bool removeValue(const Key& key, const QString& name);
    bool removeKeyTree(const QString& fullPath);
    // Deletes only this key, and only when it holds no values and no subkeys.
    bool removeKeyIfEmpty(const Key& key);

    // Convenience used by the setting routines: one statement, no key walk.
    QString read(const QString& fullPath, const QString& name);

    // Which values a bulk read meets.
    enum class Reach {
        Key,          // the key's own, in listing order
        Subtree,      // the key's and those of every key below it, in one pass in listing order
        Below,        // those of every key below it (not the key's own), the same way
        BelowIndexed, // the same in no particular order, through the index: for a few keys' worth
    };
    // A value met by a bulk read. Its key has a number (0, 1, 2 ... in order
    // of first appearance) and its path below the key read, case-folded as
    // the store keeps it (empty for that key itself). The name and text are
    // read out only when asked for; the row is valid during the visit only.
    class ValueRow
    {
    public:
        int keyNumber() const { return m_keyNumber; }
        const QString& keyFold() const { return *m_keyFold; }
        QString name() const;
        QString nameFold() const;
        QString text() const;

    private:
        friend class SettingsStore;
        ValueRow(sqlite3_stmt* statement, bool hasFold) : m_stmt(statement), m_hasFold(hasFold) {}
        sqlite3_stmt* m_stmt;
        bool m_hasFold;
        int m_keyNumber = 0;
        const QString* m_keyFold = nullptr;
    };
    using RowVisitor = std::function<void(const ValueRow&)>;
    // Every value within reach of the key, in one read; none for a missing key.
    void visitValues(const QString& fullPath, Reach reach, const RowVisitor& visit);

    // The bulk reads as their callers take them.
    // Every value of a key as (name, text), in listing order (Reach::Key).
    QList<QPair<QString, QString>> values(const QString& fullPath);
    // A value of a key below another, as valuesBelow() reads it: the key's
    // path below that key and the value's name, both case-folded, and its text.
    struct FoldedValue
    {
        QString keyFold;
        QString nameFold;
        QString text;
    };
    // Every value of every key below the key (Reach::BelowIndexed), for bulk
    // writers that look before they write.
    QList<FoldedValue> valuesBelow(const QString& fullPath);
    // One key of a subtree read by readTree: its names below the subtree's
    // key joined with "\" (empty for that key itself) and its values.
    struct TreeKey
    {
        QString relativePath;
        QList<QPair<QString, QString>> values;
    };
    // The key and every key below it, each before its subkeys, subkeys in
    // subkeyNames order, values in listing order: a whole-subtree walk in
    // two reads. Empty for a missing key.
    QList<TreeKey> readTree(const QString& fullPath);
    // Every value below the key (Reach::Below), for readers of large subtrees
    // that need no tree: the key's number, its folded path below the key,
    // the value's name and its text.
    using ValueVisitor =
        std::function<void(int keyNumber, const QString& keyFold, const QString& name, const QString& text)>;
    void visitValuesBelow(const QString& fullPath, const ValueVisitor& visit);

    // Statements of this process's stores that have failed so far (damage,
    // I/O errors). A read gives no other sign of having stopped early, so a
    // reader that must have everything compares the count before and after.
    static quint64 failureCount();

    // A mark that differs after any commit to the store: this connection's
    // count of changed rows and SQLite's data_version, which moves with the
    // commits of other connections and processes. None while a transaction
    // is open, whose writes are not all there yet.
    struct ChangeMark
    {
        qint64 ownChanges = -1;
        qint64 dataVersion = -1;
        bool operator==(const ChangeMark& other) const
        {
            return ownChanges == other.ownChanges && dataVersion == other.dataVersion;
        }
    };
    std::optional<ChangeMark> changeMark();

    // Waits until the log copies asked for so far have been made (tests).
    void waitForCheckpoints();

    // The store the program uses; created on first use in the store folder.
    static SettingsStore& instance();
    // Replaces the program's store (tests point it at a fresh folder).
    static void resetInstance(std::unique_ptr<SettingsStore> store = {});

private:
    struct Statements;
    friend class DamageCheck;
    enum class OpenMode { Normal, ReadOnly, Immutable };
    bool open(OpenMode mode = OpenMode::Normal);
    void recoverIfDamaged();
    bool initSchema();
    bool failsIntegrityCheck() const;
    static QString describeFailure(int code, int errnum);
    void moveAside();
    bool ensureKeyPath(const QString& path, const QString& fold);
    bool exec(const char* sql);
    void forEachValue(const QString& fullPath, Reach reach, const RowVisitor& visit);

    QString m_fileName;
    QString m_movedAside;
    QString m_openProblem;
    int m_openCode = 0; // of the last open that failed: SQLite's extended code and errno
    int m_openErrno = 0;
    sqlite3* m_db = nullptr;
    std::unique_ptr<Statements> m_stmt;
    std::unique_ptr<StoreCheckpointer> m_checkpointer;
    int m_txDepth = 0;
    // Keys known to be there in this transaction, by fold.
    QSet<QString> m_knownKeys;
    // Transactions that could not begin and are still in scope: writes made
    // in them would land one by one, so none are made.
    int m_failedTx = 0;
    bool m_busyAtOpen = false;
    bool m_readOnly = false;
    std::function<void(const QString&)> m_onDamage;
    bool writable() const { return m_db && m_failedTx == 0 && !m_readOnly; }
};
