/*
 * Stores what each sync round agreed with the server, and defines the text forms by which events
 * and holidays are recognised again. The instance methods read and write below one account's path;
 * the static ones turn a row into an identity, a match key or a content hash. Identities keep the
 * spelling of their parts and are compared through matchKey, which folds case. Hashes and
 * identities are kept in the store, so a change to either format makes the rows already written
 * stop matching.
 */
#include "sync/SyncStatus.h"

#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

namespace {

const QString kStatus = QStringLiteral("Sync\\Status");
const QString kToken = QStringLiteral("Token");
const QString kUid = QStringLiteral("UID");
const QString kHref = QStringLiteral("Href");
const QString kEtag = QStringLiteral("ETag");
const QString kHash = QStringLiteral("Hash");
const QString kLocal = QStringLiteral("Local");
const QString kObject = QStringLiteral("Object");
const QString kPartial = QStringLiteral("Partial");
const QString kHoliday = QStringLiteral("holiday");

QByteArray sha1Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QString fold(const QString& text)
{
    return text.toCaseFolded();
}

} // namespace

SyncStatus::SyncStatus(const QString& accountId) : m_path(kStoreRoot + kStatus + QLatin1Char('\\') + accountId) {}

// Values arrive one by one, so a row is put together under its key number; byKey holds the row's
// position in the list.
QList<SyncStatus::Entry> SyncStatus::entries() const
{
    QList<Entry> list;
    QHash<int, qsizetype> byKey;
    const QString uid = fold(kUid), href = fold(kHref), etag = fold(kEtag), hash = fold(kHash), local = fold(kLocal),
                  partial = fold(kPartial);
    SettingsStore::instance().visitValues(m_path, SettingsStore::Reach::Below, [&](const SettingsStore::ValueRow& row) {
        // A backslash means a key deeper than the rows themselves.
        if (row.keyFold().contains(QLatin1Char('\\')))
            return;
        const QString name = row.nameFold();
        // The objects are read one at a time, when a round needs one.
        if (name != uid && name != href && name != etag && name != hash && name != local && name != partial)
            return;
        auto at = byKey.constFind(row.keyNumber());
        if (at == byKey.cend()) {
            at = byKey.insert(row.keyNumber(), list.size());
            // The folded key name serves as the key: keyOf gives lower-case hex, which folding
            // leaves alone.
            list.append(Entry{row.keyFold(), {}, {}, {}, {}, {}, false});
        }
        // Taken after the append, which may move the list's elements.
        Entry& e = list[*at];
        const QString text = row.text();
        if (name == uid)
            e.uid = text;
        else if (name == href)
            e.href = text;
        else if (name == etag)
            e.etag = text.toUtf8();
        else if (name == hash)
            e.hash = text.toLatin1();
        else if (name == local)
            e.local = text;
        else
            e.partial = text == QLatin1String("Yes");
    });
    // A row with no server object is no row.
    list.removeIf([](const Entry& e) { return e.href.isEmpty(); });
    return list;
}

QByteArray SyncStatus::object(const QString& key) const
{
    return SettingsStore::instance().read(m_path + QLatin1Char('\\') + key, kObject).toUtf8();
}

QByteArray SyncStatus::token() const
{
    return SettingsStore::instance().read(m_path, kToken).toUtf8();
}

// Stops at the first value that fails. The values before it are already written, so a caller that
// needs all or nothing holds a transaction.
bool SyncStatus::write(const Entry& entry, const std::optional<QByteArray>& object)
{
    SettingsStore& store = SettingsStore::instance();
    const SettingsStore::Key key = store.openKey(m_path + QLatin1Char('\\') + entry.key, true);
    if (!key.isValid())
        return false;
    // An empty text removes the value, and entries() then reads the field as empty. A partial of
    // false is stored this way, as no value.
    auto set = [&](const QString& name, const QString& text) {
        return text.isEmpty() ? store.removeValue(key, name) : store.writeValue(key, name, text);
    };
    bool ok = set(kUid, entry.uid) && set(kHref, entry.href) && set(kEtag, QString::fromUtf8(entry.etag))
        && set(kHash, QString::fromLatin1(entry.hash)) && set(kLocal, entry.local)
        && set(kPartial, entry.partial ? QStringLiteral("Yes") : QString());
    // No object keeps the stored one, while an object that is present but empty removes it.
    if (ok && object)
        ok = set(kObject, QString::fromUtf8(*object));
    return ok;
}

bool SyncStatus::remove(const QString& key)
{
    return SettingsStore::instance().removeKeyTree(m_path + QLatin1Char('\\') + key);
}

bool SyncStatus::removeAll()
{
    return SettingsStore::instance().removeKeyTree(m_path);
}

bool SyncStatus::setToken(const QByteArray& token)
{
    SettingsStore& store = SettingsStore::instance();
    if (token.isEmpty()) {
        // Opened without creating it: clearing the token of an account that has no key succeeds
        // and leaves no empty key behind.
        const SettingsStore::Key key = store.openKey(m_path, false);
        return !key.isValid() || store.readValue(key, kToken).isEmpty() || store.removeValue(key, kToken);
    }
    const SettingsStore::Key key = store.openKey(m_path, true);
    return key.isValid() && store.writeValue(key, kToken, QString::fromUtf8(token));
}

// Hashing turns whatever a UID contains, backslashes included, into 40 hex digits that fit a key
// name. Case counts: UIDs that differ in case get separate rows.
QString SyncStatus::keyOf(const QString& uid)
{
    return QString::fromLatin1(sha1Hex(uid.toUtf8()));
}

QString SyncStatus::identity(const EventRow& row)
{
    return row.keyForm + QLatin1Char('\\') + row.dayKey + QLatin1Char('\\') + row.timeName;
}

QString SyncStatus::holidayIdentity(const QDate& date)
{
    return kHoliday + QLatin1Char('\\') + date.toString(Qt::ISODate);
}

// The key form is left out, so F\D\T and G\d\t both give d\t. An identity that reads as neither
// holiday nor event gives an empty string.
QString SyncStatus::matchKey(const QString& identity)
{
    const QDate date = holidayDate(identity);
    if (date.isValid())
        return QLatin1Char('\\') + holidayIdentity(date); // never a day key's: those are not empty
    const auto row = identityRow(identity);
    return row ? fold(row->dayKey) + QLatin1Char('\\') + fold(row->timeName) : QString();
}

// Splits at the first two backslashes. For F\D\T they are at 1 and 3, so the day key is mid(2, 1)
// = D and the time name is mid(4) = T; further backslashes would stay in the time name.
std::optional<EventRow> SyncStatus::identityRow(const QString& identity)
{
    const qsizetype first = identity.indexOf(QLatin1Char('\\'));
    const qsizetype second = first < 0 ? -1 : identity.indexOf(QLatin1Char('\\'), first + 1);
    if (second < 0 || identity.left(first) == kHoliday)
        return std::nullopt;
    EventRow row;
    row.keyForm = identity.left(first);
    row.dayKey = identity.mid(first + 1, second - first - 1);
    row.timeName = identity.mid(second + 1);
    // Only in this form is the day key the date text as well; otherwise dateText stays empty.
    if (row.keyForm == keyFormText(KeyForm::Day))
        row.dateText = row.dayKey;
    return row;
}

QDate SyncStatus::holidayDate(const QString& identity)
{
    const QString prefix = kHoliday + QLatin1Char('\\');
    if (!identity.startsWith(prefix))
        return {};
    return QDate::fromString(identity.mid(prefix.size()), Qt::ISODate);
}

// Case is folded in the day key and time name but not in the description or location, where a
// change of case is an edit.
QByteArray SyncStatus::contentHash(const EventRow& row)
{
    QString description = row.description;
    // A description that comes back with other line ends must not look changed.
    description.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString flags[] = {row.dayBefore, row.weekBefore, row.twoWeeksBefore, row.monthBefore};
    QStringList parts = {row.keyForm, fold(row.dayKey), fold(row.timeName), description, row.location,
                         QString::number(row.iconIndex)};
    // Anything but an exact "Yes" counts as off, so an empty flag and a "No" hash alike.
    for (const QString& flag : flags)
        parts << (flag == QLatin1String("Yes") ? QStringLiteral("1") : QStringLiteral("0"));
    // The null character keeps neighbours apart: "ab", "c" and "a", "bc" would otherwise join to
    // the same text.
    return sha1Hex(parts.join(QChar(0)).toUtf8());
}

QByteArray SyncStatus::holidayHash(const QDate& date, const QString& text)
{
    return sha1Hex((holidayIdentity(date) + QChar(0) + text).toUtf8());
}

// Searches the rows of all accounts, as the editor knows only the event.
SyncStatus::LocalState SyncStatus::stateOf(const QString& dayKey, const QString& timeName)
{
    const QString wanted = fold(dayKey) + QLatin1Char('\\') + fold(timeName);
    const QString local = fold(kLocal), partial = fold(kPartial);
    // Local and Partial are separate values of a row, and either may be visited first. Both are
    // collected by key number and brought together after the visit.
    QSet<int> synced, shownInPart;
    SettingsStore::instance().visitValues(kStoreRoot + kStatus, SettingsStore::Reach::Below,
                                          [&](const SettingsStore::ValueRow& row) {
                                              const QString name = row.nameFold();
                                              if (name == local && matchKey(row.text()) == wanted)
                                                  synced.insert(row.keyNumber());
                                              else if (name == partial && row.text() == QLatin1String("Yes"))
                                                  shownInPart.insert(row.keyNumber());
                                          });
    LocalState state;
    state.synced = !synced.isEmpty();
    // The same row has to carry both marks; another event shown in part does not count.
    state.partial = synced.intersects(shownInPart);
    return state;
}
