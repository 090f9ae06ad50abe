#pragma once

// How one event maps to one VEVENT and back, shared by the whole-calendar
// export and import and by the single objects of a calendar server
// (ICalendarResource).
#include "calendar/EventStore.h"
#include "calendar/ICalendar.h"
#include "calendar/ICalendarLibrary.h"
#include "calendar/ICalendarRecurrence.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <libical/ical.h>

#include <optional>

namespace ICalendarMapping {

// Export ---------------------------------------------------------------

inline constexpr char kProductId[] = "-//Keldmark//Chronvale//EN";

// The local zone as the file names it, with its VTIMEZONE; no zone (floating
// times) when the tz database does not know the system's zone.
struct LocalZone
{
    QByteArray tzid;
    icalcomponent* vtimezone = nullptr; // a clone, owned by the calendar once added
    bool utc = false;
};
LocalZone localZone();

struct DayKeyMeaning
{
    KeyForm form = KeyForm::Day;
    QDate date;      // Day: the date; Yearly: in 2000; Monthly: January 2000
    int weekday = 0; // Weekly: 1 (Monday) to 7
};
// Reads a day key back under the current formats: weekly, monthly, yearly or
// one day, each only when formatting gives the same text again.
std::optional<DayKeyMeaning> readDayKey(const QString& key);

icaltimetype toIcalDateTime(const QDate& date, const QTime& time);
// The repeat rule of a key form (none for one day).
icalrecurrencetype repeatRule(const DayKeyMeaning& meaning);

// A VCALENDAR head (product, version, scale) with the zone's VTIMEZONE, which
// it then owns; the events go below it.
ICalendarLibrary::Component newCalendar(const LocalZone& zone);
// The DTSTAMP of what is written now: the clock's UTC time to the second.
icaltimetype stampNow();

// One VEVENT for a stored event at its time.
icalcomponent* eventComponent(const DayKeyMeaning& meaning, const EventStore::StoredDay& day,
                              const QString& timeName, const QTime& time, const QString& storedText,
                              const LocalZone& zone, const icaltimetype& stamp, const char* uidPart);

// Import ---------------------------------------------------------------

// The rows' date and time texts, each made once: a calendar repeats them.
class RowTexts
{
public:
    const QString& dayKey(const QDate& date, KeyForm form);
    const QString& dateText(const QDate& date);
    const QString& timeName(const QTime& time);

private:
    QHash<qint64, QString> m_dayKeys;
    QHash<QDate, QString> m_dates;
    QHash<int, QString> m_times;
};

struct ComponentWalk
{
    ICalendar::ImportPlan* plan;
    QDateTime now; // local, as LocalTimes carries it
    ICalendarRecurrence::LocalTimes* times;
    RowTexts* texts;
    qint64* repeatSteps; // left for walks of counted repeats from their start
    // One event, one row: a weekly repeat on several days is taken as its
    // next occurrence, like any other repeat the calendar cannot hold.
    bool oneRow = false;
    // Where the next occurrence taken lands, as the file spells it.
    icaltimetype* occurrence = nullptr;
};

// The iCalendar text as the library is to read it: unfolded, decoded and
// its lines checked. False, with a reason, otherwise.
bool unfoldedText(const QByteArray& input, QByteArray* text, QString* error);
// Parses the text and checks its calendars for damage; null, with a reason,
// when it is damaged or holds no calendar.
ICalendarLibrary::Component parseCalendars(const QByteArray& bytes, QList<icalcomponent*>* calendars,
                                           QString* error);
// One VEVENT into the walk's plan: its rows or holiday, or why it was left out.
void readEvent(icalcomponent* event, const ComponentWalk& walk);
// The event's text made of a summary and a description: the summary, and
// the description below it unless it already begins with the summary (as
// ours do).
QString eventText(const QString& summary, QString description);
// Why an entry was left out, said of one entry.
QString reasonForOne(const QString& reason);
// The reason given for reminders at times the calendar does not show.
QString otherReminderReason();

} // namespace ICalendarMapping
