// The settings store's keys and values: the key tree, reads and writes,
// the bulk reads and transactions.
#include "common/SettingsStore_p.h"

#include <QHash>

#include <vector>

using storesql::Stmt;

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
    // Both ways agree: "\A\B\" and "\\A\\B" each become "A\B", and a path of separators alone
    // becomes empty.
    return fullPath.split(sep, Qt::SkipEmptyParts).join(sep);
}

// Keys and values are found by this form, so names that differ only in case are one entry; the
// given spelling is stored beside it.
QString fold(const QString& s)
{
    return s.toCaseFolded();
}

// Works on a plain or a folded path. A top-level name has no parent and gives an empty string,
// which ends the climb in ensureKeyPath.
QString parentOf(const QString& path)
{
    const int i = path.lastIndexOf(QLatin1Char('\\'));
    return i < 0 ? QString() : path.left(i);
}

QString lastName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

// The key is invalid when the path is empty, the store is not open, creation fails, or create is
// false and no such key exists.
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
        // No changed row means the key was already there, and so were its parents, so the climb
        // stops. For "a\b\c" with only "a" present, "a\b\c" and "a\b" go in and "a" ends it.
        // sqlite3_changes must be read before the next insert overwrites it.
        const bool made = sqlite3_changes(m_db) > 0;
        m_knownKeys.insert(f);
        return !made || parentFold.isEmpty() || ensureKeyPath(parentOf(path), parentFold);
    }
    {
        // The block ends this use of keyExists before the recursion below needs the same
        // statement.
        Stmt s(m_stmt->keyExists);
        s.bind(1, f);
        if (s.step() == SQLITE_ROW)
            return true;
    }
    // Without a transaction each insert stands alone, so parents go first: a failure partway
    // leaves no key without its parent.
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

// ---- bulk reads

QString SettingsStore::ValueRow::name() const
{
    // Taken from the statement's current row, so it must be called during the visit, before the
    // next step. Column 0 is the key, 1 the name, 2 the text and, in indexed reads only, 3 the
    // folded name.
    return storesql::columnText(m_stmt, 1);
}

QString SettingsStore::ValueRow::text() const
{
    return storesql::columnText(m_stmt, 2);
}

QString SettingsStore::ValueRow::nameFold() const
{
    return m_hasFold ? storesql::columnText(m_stmt, 3) : fold(name());
}

void SettingsStore::visitValues(const QString& fullPath, Reach reach, const RowVisitor& visit)
{
    DamageCheck check(this);
    forEachValue(fullPath, reach, visit);
}

// Runs one statement and calls visit for each row that belongs to the reach. Below and
// BelowIndexed leave out the key's own values, Subtree includes them under an empty relative path,
// and Key reads that one key alone.
void SettingsStore::forEachValue(const QString& fullPath, Reach reach, const RowVisitor& visit)
{
    if (!m_db)
        return;
    const QString path = normalizePath(fullPath);
    const QByteArray rootFold = fold(path).toUtf8();
    if (reach == Reach::Key) {
        Stmt s(m_stmt->values);
        s.bind(1, rootFold);
        const QString none;
        ValueRow row(s.handle(), false);
        row.m_keyFold = &none;
        while (s.step() == SQLITE_ROW)
            visit(row);
        return;
    }
    if (path.isEmpty())
        return;
    const QByteArray below = rootFold + '\\';
    // Each key's folded path is made once, however many values it holds.
    struct Seen
    {
        int number;
        QString fold;
    };
    QHash<QByteArray, Seen> keys;
    const bool indexed = reach == Reach::BelowIndexed;
    Stmt s(indexed ? m_stmt->valuesBelow : m_stmt->treeValues);
    s.bind(1, rootFold);
    ValueRow row(s.handle(), indexed);
    while (s.step() == SQLITE_ROW) {
        const QByteArray key = s.columnBytes(0);
        auto at = keys.constFind(key);
        if (at == keys.cend()) {
            QString relative;
            if (key.startsWith(below))
                relative = QString::fromUtf8(key.constData() + below.size(), key.size() - below.size());
            else if (reach != Reach::Subtree || key != rootFold)
                continue; // the key itself, or one that merely begins alike
            // The number is the count of keys before this one, so numbers run 0, 1, 2 in order of
            // first appearance; readTree relies on that. Building the QByteArray from pointer and
            // size copies the bytes, so the hash owns its key after the row has gone.
            at = keys.insert(QByteArray(key.constData(), key.size()), {int(keys.size()), relative});
        }
        row.m_keyNumber = at->number;
        // A later insertion may move the hash's entries, so the pointer is set again for each row
        // and holds only during the visit.
        row.m_keyFold = &at->fold;
        visit(row);
    }
}

QList<QPair<QString, QString>> SettingsStore::values(const QString& fullPath)
{
    QList<QPair<QString, QString>> result;
    visitValues(fullPath, Reach::Key, [&](const ValueRow& row) { result.append({row.name(), row.text()}); });
    return result;
}

void SettingsStore::visitValuesBelow(const QString& fullPath, const ValueVisitor& visit)
{
    visitValues(fullPath, Reach::Below, [&](const ValueRow& row) {
        visit(row.keyNumber(), row.keyFold(), row.name(), row.text());
    });
}

QList<SettingsStore::FoldedValue> SettingsStore::valuesBelow(const QString& fullPath)
{
    QList<FoldedValue> result;
    visitValues(fullPath, Reach::BelowIndexed,
                [&](const ValueRow& row) { result.append({row.keyFold(), row.nameFold(), row.text()}); });
    return result;
}

// Lists the key and everything below it, parents before children; the first entry is the key
// itself with an empty path. A missing key gives an empty list. The walk fixes the positions in
// result, then the values are filled in through index.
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
    QHash<QString, qsizetype> index; // fold below the key -> position in result
    index.reserve(children.size() * 4);
    struct Pending
    {
        QString fold;
        QString relative;
    };
    QList<Pending> stack{{rootFold, QString()}};
    while (!stack.isEmpty()) {
        const Pending p = stack.takeLast();
        // Inserted before the append, so result.size() is the position about to be filled. With
        // root "a\b", the key "a\b\c" is indexed as "c", the form that keyFold() reports.
        index.insert(p.fold.size() == rootFold.size() ? QString() : p.fold.mid(rootFold.size() + 1), result.size());
        result.append({p.relative, {}});
        const auto it = children.constFind(p.fold);
        if (it == children.cend())
            continue;
        // Pushed in reverse because takeLast takes the last one first, which restores the listing
        // order.
        for (auto c = it->crbegin(); c != it->crend(); ++c)
            stack.append({c->fold, p.relative.isEmpty() ? c->name : p.relative + QLatin1Char('\\') + c->name});
    }
    std::vector<qsizetype> positions; // by key number; -1 for a key the walk did not reach
    forEachValue(path, Reach::Subtree, [&](const ValueRow& row) {
        // A number equal to the size marks a key's first row, so its path is looked up once and
        // not for each value.
        if (size_t(row.keyNumber()) == positions.size())
            positions.push_back(index.value(row.keyFold(), -1));
        if (const qsizetype at = positions[size_t(row.keyNumber())]; at >= 0)
            result[at].values.append({row.name(), row.text()});
    });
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
    // An empty text deletes the value instead, since reading cannot tell empty from missing.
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
    // Otherwise a key written, removed and written again in one outer transaction would still
    // count as known, and ensureKeyPath would skip its insert.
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
    // The check and the delete share one transaction, so another process cannot add a value
    // between them. Finding the key in use returns false, and tx rolls back with nothing changed.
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

// ---- transactions

SettingsStore::Transaction::Transaction(SettingsStore& store) : m_store(store)
{
    if (!store.m_db)
        return;
    const int level = store.m_txDepth;
    // BEGIN IMMEDIATE takes the write lock at once, instead of failing at a later write. Nested
    // scopes become savepoints named by depth, sp1, sp2 and so on, so they must end in reverse
    // order of their start.
    const QByteArray sql = level == 0 ? QByteArray("BEGIN IMMEDIATE") : "SAVEPOINT sp" + QByteArray::number(level);
    if (store.m_failedTx == 0 && store.exec(sql.constData())) {
        m_level = level;
        ++store.m_txDepth;
        return;
    }
    // Typically another process held the store past the busy timeout. The
    // writes of this scope must not land one by one as if all were well.
    m_failed = true;
    // While this count is above zero, scopes opened inside this one fail too.
    ++store.m_failedTx;
}

// Only the outermost commit makes writes permanent; an inner one hands them to the enclosing
// scope, which can still roll them back.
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
        // ROLLBACK TO undoes the work but keeps the savepoint; RELEASE then removes it.
        m_store.exec(("ROLLBACK TO " + sp).constData());
        m_store.exec(("RELEASE " + sp).constData());
    }
    --m_store.m_txDepth;
    // Cleared even inside an outer transaction, since the rollback may have taken back keys noted
    // as known.
    m_store.m_knownKeys.clear();
    m_store.recoverIfDamaged();
}

// A stamp to compare with a later one. ownChanges counts rows changed through this connection,
// while data_version moves when another connection commits, so both are needed. A closed store or
// an open transaction gives no mark.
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
