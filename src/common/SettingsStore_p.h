#pragma once

// What the settings store's files share of SQLite: the prepared statements,
// a statement in use, and how failures and damage are noted. Not for use
// outside the store.
#include "common/SettingsStore.h"

#include <QLoggingCategory>

#include <sqlite3.h>

#include <array>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace storesql {

// The connection on which SQLite last reported a damaged file; the store
// recovers once the statement in hand is done with.
inline sqlite3* damagedDb = nullptr;
inline quint64 failures = 0;

inline int noteDamage(sqlite3* db, int rc)
{
    const int code = rc & 0xFF;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        damagedDb = db;
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        ++failures;
    return rc;
}

inline QString columnText(sqlite3_stmt* s, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, i)) : QString();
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
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return m_s != nullptr; }
    sqlite3_stmt* handle() const { return m_s; }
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
    QString column(int i) const { return columnText(m_s, i); }

private:
    sqlite3_stmt* m_s;
    std::array<QByteArray, 4> m_held;
};

} // namespace storesql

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
    // The bulk reads: each row is key, name, text (and for valuesBelow the name's fold).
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

// Looks for reported damage when a public operation ends.
class DamageCheck
{
public:
    explicit DamageCheck(SettingsStore* store) : m_store(store) {}
    ~DamageCheck() { m_store->recoverIfDamaged(); }
    DamageCheck(const DamageCheck&) = delete;
    DamageCheck& operator=(const DamageCheck&) = delete;

private:
    SettingsStore* m_store;
};
