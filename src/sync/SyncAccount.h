#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A CalDAV account: where the calendar lives and how to reach it. Kept in the
// settings store below "Sync\Accounts\<id>"; the password never is (it lives
// in the desktop's secret store, see SecretStore).
struct SyncAccount
{
    QString id;              // key name below "Sync\Accounts" ("1", "2", ...)
    QUrl server;             // as the user typed it (discovery starts there)
    QString user;
    QString calendarHref;    // the chosen calendar collection, a path on the server
    QString calendarName;    // its display name
    QString calendarColor;   // "#rrggbb" or empty
    bool allowUnencrypted = false; // plain HTTP to a host other than loopback
    bool syncHolidays = false;
    // SHA-256 of a server certificate the user chose to trust although it
    // did not verify (hex, lower case); only that certificate is taken.
    QString trustedCertificate;

    // The secret store's key for this account's password.
    QString secretKey() const;
};

namespace SyncAccounts {

QList<SyncAccount> all();
std::optional<SyncAccount> find(const QString& id);
// Adds (empty id: a new id is given) or replaces an account; returns its id,
// empty when the store refused it.
QString save(const SyncAccount& account);
// The id the next new account gets, so that its password can be stored
// under its secret key before the account itself is saved.
QString newId();
// Removes the account and its sync status.
bool remove(const QString& id);

// Minutes between rounds (15 unless set); 0 turns the timer off.
int intervalMinutes();
bool setIntervalMinutes(int minutes);

// What the last round of an account left for the tray tooltip and the sync
// page: when it ended, and its error (empty after a good round).
struct LastRound
{
    QString finishedAt; // ISO 8601 local time, empty before the first round
    QString summary;    // the round's summary line
    QString error;
};
LastRound lastRound(const QString& id);
bool setLastRound(const QString& id, const LastRound& round);

} // namespace SyncAccounts
