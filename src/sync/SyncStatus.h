#pragma once

#include "calendar/EventStore.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// What the last sync rounds of one account agreed with its server calendar:
// one row per server object, below "Sync\Status\<account id>\<SHA-1 of the
// UID>", and the calendar's sync token. Nothing else spells these keys.
//
// A local event is known by its identity: key form, day key and time name
// (the store keeps one event per day key and time), compared case-folded;
// a holiday by its date.
class SyncStatus
{
public:
    struct Entry
    {
        QString key; // the row's key name
        QString uid; // empty for an object that does not read as an event
        QString href;
        QByteArray etag;
        QByteArray hash; // the local content hash when last synced
        QString local;   // the local identity; empty: kept on the server only
        bool partial = false;
    };

    explicit SyncStatus(const QString& accountId);

    // Every row, without its object (read those one at a time).
    QList<Entry> entries() const;
    // The server's object as last synced; empty when none is kept.
    QByteArray object(const QString& key) const;
    QByteArray token() const;

    // Writes, inside the caller's transaction when it holds one. An object
    // left out keeps the stored one.
    bool write(const Entry& entry, const std::optional<QByteArray>& object = std::nullopt);
    bool remove(const QString& key);
    // Every row and the token, as when the account goes.
    bool removeAll();
    bool setToken(const QByteArray& token);

    // The key name of a UID's row.
    static QString keyOf(const QString& uid);

    static QString identity(const EventRow& row);
    static QString holidayIdentity(const QDate& date);
    // The form identities are compared in.
    static QString matchKey(const QString& identity);
    // The parts of an event's identity (key form, day key, time name); nothing for a holiday's.
    static std::optional<EventRow> identityRow(const QString& identity);
    // The date of a holiday's identity; invalid for an event's.
    static QDate holidayDate(const QString& identity);
    // SHA-1 of what the server sees of an event or holiday.
    static QByteArray contentHash(const EventRow& row);
    static QByteArray holidayHash(const QDate& date, const QString& text);

    // For the event editor: whether a stored event is synced with a
    // calendar, and shown there in part (a repeat the store cannot hold).
    struct LocalState
    {
        bool synced = false;
        bool partial = false;
    };
    static LocalState stateOf(const QString& dayKey, const QString& timeName);

private:
    QString m_path;
};
