/*
 * Keeps the sync accounts, the sync interval and the result of each account's last round in the
 * settings store. Each account is one key below Sync\Accounts, named by its id, with its fields as
 * text values; fromValues() reads them and save() writes them. Ids become part of a key path, so
 * calls that take one check it with usableId() first. Changes that touch several values run in a
 * transaction and count only once commit() succeeds.
 */
#include "sync/SyncAccount.h"

#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "sync/SyncStatus.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kSync = QStringLiteral("Sync");
const QString kAccounts = QStringLiteral("Sync\\Accounts");
const QString kInterval = QStringLiteral("Interval");
constexpr int kDefaultInterval = 15;

const QString kServer = QStringLiteral("Server");
const QString kUser = QStringLiteral("User");
const QString kCalendar = QStringLiteral("Calendar");
const QString kCalendarName = QStringLiteral("Calendar Name");
const QString kCalendarColor = QStringLiteral("Calendar Color");
const QString kAllowUnencrypted = QStringLiteral("Allow Unencrypted");
const QString kSyncHolidays = QStringLiteral("Sync Holidays");
const QString kTrustedCertificate = QStringLiteral("Trusted Certificate");
const QString kLastSync = QStringLiteral("Last Sync");
const QString kLastSummary = QStringLiteral("Last Summary");
const QString kLastError = QStringLiteral("Last Error");

// For id "2" this is the store root followed by "Sync\Accounts\2". The id must have passed
// usableId(), or the path could point at another key.
QString accountPath(const QString& id)
{
    return kStoreRoot + kAccounts + QLatin1Char('\\') + id;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// An id is a key name: never empty, never holding the path separator.
bool usableId(const QString& id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('\\'));
}

// A value that is missing reads as empty text, and the switches are on only for exactly "Yes", so
// a missing or misspelled "Allow Unencrypted" leaves encryption required.
SyncAccount fromValues(const QString& id, const QList<QPair<QString, QString>>& values)
{
    // Names compare without regard to case, as the store keeps them.
    QHash<QString, QString> byName;
    // If two names differ only in case, the later one in the list wins.
    for (const auto& [name, text] : values)
        byName.insert(name.toCaseFolded(), text);
    auto value = [&byName](const QString& name) { return byName.value(name.toCaseFolded()); };
    SyncAccount account;
    account.id = id;
    account.server = QUrl(value(kServer));
    account.user = value(kUser);
    account.calendarHref = value(kCalendar);
    account.calendarName = value(kCalendarName);
    account.calendarColor = value(kCalendarColor);
    account.allowUnencrypted = value(kAllowUnencrypted) == QLatin1String("Yes");
    account.syncHolidays = value(kSyncHolidays) == QLatin1String("Yes");
    account.trustedCertificate = value(kTrustedCertificate);
    return account;
}

// Ids "1", "2" ... in number order; others (written by hand) after them.
bool idLess(const QString& a, const QString& b)
{
    bool aNumber = false, bNumber = false;
    const qlonglong na = a.toLongLong(&aNumber), nb = b.toLongLong(&bNumber);
    if (aNumber != bNumber)
        return aNumber;
    if (aNumber && na != nb)
        return na < nb;
    // Also settles ids with equal numbers, such as "1" and "01", so the sort order does not depend
    // on the order in which they were read.
    return a < b;
}

} // namespace

// Built from the id alone, so the key stays the same when the server, user or calendar of the
// account changes.
QString SyncAccount::secretKey() const
{
    return QStringLiteral("Sync Account %1").arg(id);
}

namespace SyncAccounts {

QList<SyncAccount> all()
{
    QList<SyncAccount> accounts;
    for (const SettingsStore::TreeKey& key : SettingsStore::instance().readTree(kStoreRoot + kAccounts)) {
        // The accounts are the keys right below; their own subkeys are not.
        if (key.relativePath.isEmpty() || key.relativePath.contains(QLatin1Char('\\')))
            continue;
        accounts.append(fromValues(key.relativePath, key.values));
    }
    std::sort(accounts.begin(), accounts.end(),
              [](const SyncAccount& a, const SyncAccount& b) { return idLess(a.id, b.id); });
    return accounts;
}

// Nothing is returned for an unusable id or an account that does not exist.
std::optional<SyncAccount> find(const QString& id)
{
    if (!usableId(id))
        return std::nullopt;
    SettingsStore& store = SettingsStore::instance();
    const SettingsStore::Key key = store.openKey(accountPath(id), false);
    if (!key.isValid())
        return std::nullopt;
    return fromValues(id, store.values(key.path()));
}

// One above the highest number in use: with keys "1", "3" and "home" it is "4", and with no
// accounts "1". Gaps are not filled, but the number of a removed last account is given out again.
QString newId()
{
    qlonglong highest = 0;
    const SettingsStore::Key key = SettingsStore::instance().openKey(kStoreRoot + kAccounts, false);
    for (const QString& name : SettingsStore::instance().subkeyNames(key)) {
        bool ok = false;
        const qlonglong number = name.toLongLong(&ok);
        if (ok)
            highest = std::max(highest, number);
    }
    return QString::number(highest + 1);
}

// Returns the id the account is stored under, or an empty string on failure. An account without an
// id is new and gets one; otherwise its stored values are overwritten. The results of its last
// round are not among them and stay as they are.
QString save(const SyncAccount& account)
{
    SettingsStore& store = SettingsStore::instance();
    SettingsStore::Transaction tx(store);
    // newId() runs inside the transaction, together with the creation of the key it names.
    const QString id = account.id.isEmpty() ? newId() : account.id;
    if (!usableId(id))
        return QString();
    const SettingsStore::Key key = store.openKey(accountPath(id), true);
    if (!key.isValid())
        return QString();
    // A password typed into the address stays out of the store.
    const QString server = account.server.adjusted(QUrl::RemovePassword).toString();
    const QList<QPair<QString, QString>> values = {
        {kServer, server},
        {kUser, account.user},
        {kCalendar, account.calendarHref},
        {kCalendarName, account.calendarName},
        {kCalendarColor, account.calendarColor},
        {kAllowUnencrypted, yesNo(account.allowUnencrypted)},
        {kSyncHolidays, yesNo(account.syncHolidays)},
        {kTrustedCertificate, account.trustedCertificate},
    };
    for (const auto& [name, text] : values) {
        if (!store.writeValue(key, name, text))
            return QString();
    }
    return tx.commit() ? id : QString();
}

// Removes the account's key and its sync status together. As newId() may give the number out
// again, status left behind would be taken for that of the next account with this id.
bool remove(const QString& id)
{
    if (!usableId(id))
        return false;
    SettingsStore& store = SettingsStore::instance();
    SettingsStore::Transaction tx(store);
    if (!store.removeKeyTree(accountPath(id)) || !SyncStatus(id).removeAll())
        return false;
    return tx.commit();
}

int intervalMinutes()
{
    const int minutes = ReadSettingNumber(kSync, kInterval, kDefaultInterval);
    // A negative number, perhaps written by hand, falls back to 15; zero is passed on as it is,
    // and setIntervalMinutes() accepts it too.
    return minutes < 0 ? kDefaultInterval : minutes;
}

bool setIntervalMinutes(int minutes)
{
    if (minutes < 0)
        return false;
    return WriteSetting(kSync, kInterval, QString::number(minutes));
}

// An unusable id gives an empty LastRound, not an error.
LastRound lastRound(const QString& id)
{
    LastRound round;
    if (!usableId(id))
        return round;
    SettingsStore& store = SettingsStore::instance();
    round.finishedAt = store.read(accountPath(id), kLastSync);
    round.summary = store.read(accountPath(id), kLastSummary);
    round.error = store.read(accountPath(id), kLastError);
    return round;
}

// The three values are committed together, so a time is not stored with the summary or error of
// another round. False means nothing was committed.
bool setLastRound(const QString& id, const LastRound& round)
{
    if (!usableId(id))
        return false;
    SettingsStore& store = SettingsStore::instance();
    SettingsStore::Transaction tx(store);
    // A round that ends after its account was removed does not bring it back.
    const SettingsStore::Key key = store.openKey(accountPath(id), false);
    if (!key.isValid())
        return false;
    if (!store.writeValue(key, kLastSync, round.finishedAt) || !store.writeValue(key, kLastSummary, round.summary)
        || !store.writeValue(key, kLastError, round.error))
        return false;
    return tx.commit();
}

} // namespace SyncAccounts
