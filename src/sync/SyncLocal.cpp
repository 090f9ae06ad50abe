/*
 * Turns stored events and holidays into items that carry an identity, a match key and a content
 * hash, and applies a round's decisions to the store. Both kinds take the same shape, so the round
 * can compare them with its status entries by hash alone. readAll gives the round its picture at
 * the start; apply later uses readNow to check that each item to be removed still has the hash
 * from that picture. Because apply fills in where a write landed before it stores the status
 * entries, the removes, writes and statuses must run in that order. holidayObject goes the other
 * way and builds the iCalendar bytes for a holiday.
 */
#include "sync/SyncLocal.h"

#include "calendar/ICalendar.h"
#include "calendar/ICalendarLibrary.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "holidays/HolidayStore.h"

#include <QTime>

#include <libical/ical.h>

namespace SyncLocal {

Item eventItem(const EventRow& row)
{
    Item item;
    item.row = row;
    item.identity = SyncStatus::identity(row);
    item.match = SyncStatus::matchKey(item.identity);
    item.hash = SyncStatus::contentHash(row);
    return item;
}

Item holidayItem(const QDate& date, const QString& text)
{
    Item item;
    item.holiday = true;
    item.date = date;
    item.row.keyForm = keyFormText(KeyForm::Day);
    item.row.dayKey = EventStore::dayKey(date, KeyForm::Day);
    item.row.dateText = item.row.dayKey;
    item.row.timeName = EventStore::timeNameOf(0);
    item.row.description = text;
    item.identity = SyncStatus::holidayIdentity(date);
    item.match = SyncStatus::matchKey(item.identity);
    item.hash = SyncStatus::holidayHash(date, text);
    return item;
}

QList<Item> readAll(bool withHolidays)
{
    QList<Item> items;
    for (const EventRow& row : EventStore::allEvents())
        items << eventItem(row);
    if (withHolidays)
        HolidayStore::visitAll([&items](const HolidayStore::Holiday& h) { items << holidayItem(h.date, h.text); });
    return items;
}

// The identity is tried as a holiday's first and as an event's place only when it gives no valid
// date. A date whose holiday text is empty counts as having no holiday.
std::optional<Item> readNow(const QString& identity)
{
    const QDate date = SyncStatus::holidayDate(identity);
    if (date.isValid()) {
        const QString text = HolidayStore::text(date);
        return text.isEmpty() ? std::nullopt : std::optional(holidayItem(date, text));
    }
    const auto place = SyncStatus::identityRow(identity);
    if (!place)
        return std::nullopt;
    // Time names are compared case-folded, so a difference in case alone does not make an event
    // look gone.
    const QString time = place->timeName.toCaseFolded();
    for (const EventRow& row : EventStore::eventsOfKey(place->dayKey)) {
        if (row.timeName.toCaseFolded() == time)
            return eventItem(row);
    }
    return std::nullopt;
}

// The change is taken by value because the loop over the writes fills in its status entries. A
// true result with *applied still false means the change was put off, not that the store failed.
bool apply(SyncStatus& status, Change change, bool* applied)
{
    *applied = false;
    SettingsStore::Transaction tx(SettingsStore::instance());
    for (const Item& item : std::as_const(change.removes)) {
        const auto now = readNow(item.identity);
        if (!now || now->hash != item.hash)
            return true; // changed or gone since the round read it: the next round decides
        const bool ok = item.holiday ? HolidayStore::remove({item.date, item.row.description})
                                     : EventStore::removeEvent(item.row.dayKey, item.row.timeName);
        if (!ok)
            return false;
    }
    for (const Change::Write& write : std::as_const(change.writes)) {
        std::optional<Item> placed;
        if (write.item.holiday) {
            // One holiday per date: another one there stays, and the
            // server's is kept on the server only.
            const QString had = HolidayStore::text(write.item.date);
            if (had.isEmpty() && !HolidayStore::write(write.item.date, write.item.row.description))
                return false;
            // The same text already on the date counts as placed although nothing is written, so
            // the entry is linked to it. With a different text placed stays empty, and so does the
            // entry's local identity.
            if (had.isEmpty() || had == write.item.row.description)
                placed = write.item;
        } else {
            const QString time = EventStore::writeEventWhereFree(write.item.row);
            if (time.isEmpty())
                return true; // refused, or a day with no free minute: left for the next round
            // The item is rebuilt from the time actually given: if 09:00 is taken and the event
            // lands at 09:01, the entry must name 09:01, or the next round would look for it in
            // the wrong place.
            EventRow row = write.item.row;
            row.timeName = time;
            placed = eventItem(row);
        }
        if (write.status >= 0) {
            SyncStatus::Entry& entry = change.statuses[write.status].first;
            entry.local = placed ? placed->identity : QString();
            entry.hash = placed ? placed->hash : QByteArray();
        }
    }
    for (const auto& [entry, object] : std::as_const(change.statuses)) {
        if (!status.write(entry, object))
            return false;
    }
    for (const QString& key : std::as_const(change.dropped)) {
        if (!status.remove(key))
            return false;
    }
    *applied = tx.commit();
    return *applied;
}

QByteArray holidayObject(const QDate& date, const QString& text, const QString& uid)
{
    ICalendarLibrary::setUpLibrary();
    auto day = [](const QDate& d) {
        icaltimetype t = icaltime_null_date();
        t.year = d.year();
        t.month = d.month();
        t.day = d.day();
        return t;
    };
    const QDateTime now = Clock::now().toUTC();
    icaltimetype stamp = icaltime_null_time();
    stamp.year = now.date().year();
    stamp.month = now.date().month();
    stamp.day = now.date().day();
    stamp.hour = now.time().hour();
    stamp.minute = now.time().minute();
    stamp.second = now.time().second();
    stamp.zone = icaltimezone_get_utc_timezone();

    ICalendarLibrary::Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Keldmark//Chronvale//EN"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(event, icalproperty_new_dtstart(day(date)));
    // DTEND is exclusive, so a one-day holiday on 31 December ends on 1 January.
    icalcomponent_add_property(event, icalproperty_new_dtend(day(date.addDays(1))));
    icalcomponent_add_property(event, icalproperty_new_summary(text.toUtf8().constData()));
    icalcomponent_add_property(event, icalproperty_new_categories(ICalendar::holidayCategory().toUtf8().constData()));
    icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    // The calendar owns the event from here on and frees it with itself.
    icalcomponent_add_component(calendar.get(), event);
    // The _r variant returns a buffer the caller must free; the QByteArray copies it first.
    char* raw = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray bytes(raw);
    icalmemory_free_buffer(raw);
    return bytes;
}

} // namespace SyncLocal
