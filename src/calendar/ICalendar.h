#pragma once

#include <QByteArray>
#include <QMap>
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

} // namespace ICalendar
