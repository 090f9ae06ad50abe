#pragma once

#include "calendar/EventStore.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// iCalendar (RFC 5545) files of the whole calendar, for other calendar
// programs. The format logic only: the Events Calendar's menu and the
// command line both call it.
//
// Export: every event is a VEVENT whose UID is made from its key form, day
// and time and a random part kept for the calendar ("iCalendar Id" in
// "Preferences"), so a second export gives the same UIDs. DTSTART is in the local
// time zone, whose VTIMEZONE the file carries; weekly, monthly and yearly
// events repeat by RRULE from their first date in 2000. Each "Yes" reminder
// is a display VALARM (a day, a week, two weeks before; "Month Before" is 30
// days). The event's icon rides along as X-CHRONVALE-ICON. Holidays are
// all-day events in the category "Holidays".
namespace ICalendar {

// The category that marks holidays, written and recognised on import.
QString holidayCategory();

// The UIDs the export gives a stored event (empty when its day key or time
// does not read back under the current formats) and a holiday.
QString eventUid(const QString& dayKey, const QString& timeName);
QString holidayUid(const QDate& date);

struct ExportSummary
{
    int events = 0;
    int holidays = 0;
    // Day keys or time names the current date and time formats do not read
    // (a store written under other regional settings).
    int skipped = 0;
    // The store could not be read whole (it is damaged): nothing was written.
    bool storeUnreadable = false;
    QString text(const QString& fileName) const;
};

// The whole calendar as iCalendar text (CR LF lines, folded at 75 octets);
// empty, with a reason, when the store could not be read whole.
QByteArray exportText(ExportSummary* summary, QString* error = nullptr);
// Writes it to the file, replacing a file of that name only once the new one
// is complete. False, with a reason, when the calendar cannot be read whole
// (an existing file is then left as it is) or the file cannot be written.
bool exportFile(const QString& fileName, ExportSummary* summary, QString* error);

// Import: a VEVENT whose repeat the calendar can hold (none; weekly on
// plain weekdays; monthly on one day; yearly on one month and day; no end,
// count or exceptions) becomes an event of that key form, at its start
// converted to the local zone. Any other repeat is imported as its next
// occurrence from now. All-day events go in at 12:00 AM; all-day events in the
// holiday category without a repeat become holidays. Reminders come from
// VALARMs a day, a week, two weeks or 28 to 31 days before the start. An
// event whose day key and time another event of the file took goes to the
// next free minute of that day.
struct ImportSummary
{
    int imported = 0;       // events written
    int replaced = 0;       // of them, those that took the place of a stored event at the same day key and time
    int moved = 0;          // of them, those moved to a free minute: another event of the file took their time
    int holidays = 0;
    int nextOccurrence = 0; // repeating events imported as their next occurrence only
    QStringList nextOccurrenceTitles; // the first few of them, in the file's order
    int unknownZone = 0;              // events read as local time: their zone is not known
    QStringList unknownZoneNames;     // those zones, the first few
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

// Longest content line taken, unfolded, the largest file, and the deepest
// nesting of components (a calendar's alarms and zone rules are three deep).
constexpr qsizetype kMaxLineLength = 1024 * 1024;
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;
constexpr int kMaxNesting = 10;

// Reads iCalendar text into a plan without touching the store. False, with
// a reason, for a file that is not iCalendar or is damaged (bad dates, broken
// lines, cut short): such a file is not imported at all.
bool read(const QByteArray& bytes, ImportPlan* plan, QString* error);
// Reads the whole file first, then writes what it holds in one store
// transaction, all of it or nothing. Only a regular file is read, and only
// into a store that keeps what is written.
bool importFile(const QString& fileName, ImportSummary* summary, QString* error);

} // namespace ICalendar
