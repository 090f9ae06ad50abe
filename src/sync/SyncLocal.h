#pragma once

#include "calendar/EventStore.h"
#include "sync/SyncStatus.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The local side of a sync round: the events and holidays as the round sees
// them, and the changes it decides, applied in the round's one transaction.
namespace SyncLocal {

struct Item
{
    bool holiday = false;
    // A holiday's row: its date as a one-day key at midnight, its text as the description.
    EventRow row;
    QDate date; // a holiday's
    QString identity;
    QString match; // SyncStatus::matchKey of the identity
    QByteArray hash;
};
Item eventItem(const EventRow& row);
Item holidayItem(const QDate& date, const QString& text);

// The store's events, and its holidays when asked for.
QList<Item> readAll(bool withHolidays);
// What the store holds at an identity now.
std::optional<Item> readNow(const QString& identity);

// One decision of a round: local events removed and written, and the status
// rows that go with them. All of it lands, or none of it.
struct Change
{
    struct Write
    {
        Item item;
        int status = -1; // the row of statuses that records where the item landed
    };
    // Removed only while the store holds them as the round read them.
    QList<Item> removes;
    // Written at their place or, where that is taken, the next free minute.
    QList<Write> writes;
    QList<std::pair<SyncStatus::Entry, std::optional<QByteArray>>> statuses;
    QStringList dropped; // status rows to remove
};

// Applies a change inside the caller's transaction. applied is false when a
// local event changed since the round read it: nothing of the change is
// kept, and the next round sees it afresh. False when the store refused.
bool apply(SyncStatus& status, Change change, bool* applied);

// A holiday as one iCalendar object, as the export writes holidays.
QByteArray holidayObject(const QDate& date, const QString& text, const QString& uid);

} // namespace SyncLocal
