#pragma once

#include "calendar/EventStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// One event as one iCalendar object, the unit a CalDAV server keeps.
namespace ICalendarResource {

// A new object for an event of the store (VCALENDAR with the local
// VTIMEZONE and one VEVENT), mapped as the whole-calendar export maps it.
// Empty when the event's day key or time does not read back.
QByteArray fromRow(const EventRow& row, const QString& uid);

// A server's object as the store can hold it.
struct ReadEvent
{
    QString uid;
    EventRow row;          // as the import would write it (keyForm, dayKey, timeName, texts, reminders, icon)
    bool holiday = false;  // an all-day event in the holiday category, no repeat
    // Shown in part: a repeat the store cannot hold, shown as its next
    // occurrence (occurrence gives its start as the object spells it).
    bool partial = false;
    QDateTime occurrence;
};
// Nothing, with a reason, when the object is not one readable event.
std::optional<ReadEvent> read(const QByteArray& data, QString* error);

// The server's object with the user's edit applied: before is the event as
// last synced, after as the user left it. Only what the store models
// (summary, description, location, start and the reminders it shows) changes;
// every other property, parameter, component and the folding of untouched
// lines stay byte for byte. For a partial event an edit of the start changes
// only that occurrence (a RECURRENCE-ID override); text edits apply to the
// whole series.
QByteArray applyEdit(const QByteArray& original, const ReadEvent& before, const EventRow& after);

} // namespace ICalendarResource
