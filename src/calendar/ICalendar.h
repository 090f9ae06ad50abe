#pragma once

#include "calendar/EventStore.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// iCalendar (RFC 5545) files of the whole calendar, for other calendar
// programs. The format logic only: the Events Calendar's menu and the
// command line both call it.
//
// Export: every event is a VEVENT whose UID is made from its key form, day
// and time, so a second export gives the same UIDs. DTSTART is in the local
// time zone, whose VTIMEZONE the file carries; weekly, monthly and yearly
// events repeat by RRULE from their first date in 2000. Each "Yes" reminder
// is a display VALARM (a day, a week, two weeks before; "Month Before" is 30
// days). The event's icon rides along as X-CHRONVALE-ICON. Holidays are
// all-day events in the category "Holidays".
namespace ICalendar {

// The category that marks holidays, written and recognised on import.
QString holidayCategory();

struct ExportSummary
{
    int events = 0;
    int holidays = 0;
    // Day keys or time names the current date and time formats do not read
    // (a store written under other regional settings).
    int skipped = 0;
    QString text(const QString& fileName) const;
};

// The whole calendar as iCalendar text (CR LF lines, folded at 75 octets).
QByteArray exportText(ExportSummary* summary);
// Writes it to the file, replacing a file of that name only once the new one
// is complete. False, with a reason, when the file cannot be written.
bool exportFile(const QString& fileName, ExportSummary* summary, QString* error);

// Import: a VEVENT whose repeat the calendar can hold (none; weekly on
// plain weekdays; monthly on one day; yearly on one month and day; no end,
// count or exceptions) becomes an event of that key form, at its start
// converted to the local zone. Any other repeat is imported as its next
// occurrence from now. All-day events go in at 12:00 AM; all-day events in the
// holiday category without a repeat become holidays. Reminders come from
// VALARMs a day, a week, two weeks or 28 to 31 days before the start.
struct ImportSummary
{
    int imported = 0;       // events written
    int replaced = 0;       // of them, those that took the place of an event at the same day key and time
    int holidays = 0;
    int nextOccurrence = 0; // repeating events imported as their next occurrence only
    QMap<QString, int> leftOut; // what was left out, and how often
    QString text(const QString& fileName) const;
};

// What an import writes: rows as the editor writes them, and holidays.
struct ImportPlan
{
    QList<EventRow> events;
    QList<QPair<QDate, QString>> holidays;
    ImportSummary summary;
};

// Longest content line taken, unfolded, and the largest file.
constexpr qsizetype kMaxLineLength = 1024 * 1024;
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

// Reads iCalendar text into a plan without touching the store. False, with
// a reason, for a file that is not iCalendar or is damaged (bad dates, broken
// lines, cut short): such a file is not imported at all.
bool read(const QByteArray& bytes, ImportPlan* plan, QString* error);
// Reads the file and writes what it holds in one store transaction, all of
// it or nothing: a large file part by part, each part written once read.
bool importFile(const QString& fileName, ImportSummary* summary, QString* error);

} // namespace ICalendar
