#pragma once

// The times and repeats of an iCalendar file as the calendar holds them:
// date-times converted to the local wall clock, repeat rules mapped to key
// forms where the calendar can hold them, and the next occurrence of those
// it cannot. The work the library is given is bounded, for files of any kind.
#include "calendar/EventStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTimeZone>

#include <libical/ical.h>

#include <memory>
#include <optional>

namespace ICalendarRecurrence {

// Repeating events start on their first date from here on.
inline const QDate kRepeatAnchor(2000, 1, 1);
// Next occurrences are looked for this many repeats from the start at most.
constexpr qint64 kMaxRepeatSteps = 5000;
// Steps beyond those for rules with a count (COUNT=20000 from 1990), in all
// of a file: about two seconds of the library's walking.
constexpr qint64 kMaxFileRepeatSteps = 600000;

// The first date from the given one that falls on the weekday (1 Monday to 7 Sunday).
QDate firstWeekdayFrom(const QDate& from, int weekday);

// A time the calendar can hold: a real date of the years 1 to 9999.
bool validTime(const icaltimetype& t);

// The zone of a date-time property: the file's VTIMEZONE of its TZID, or the
// tz database's zone of that name (or of that Windows name); none for
// floating and all-day times, and for a name nobody knows (given in unknown).
const icaltimezone* zoneOf(icalcomponent* event, icalproperty* property, const icaltimetype& time,
                           QByteArray* unknown = nullptr);

class ZoneCosts;

// The file's date-times as local wall-clock times. These are carried as
// QDateTimes in UTC, so that they compare and format without a look at the
// system's zone (a tzset() and a stat() each) per event; times in the local
// zone itself are taken as written.
class LocalTimes
{
public:
    LocalTimes();
    ~LocalTimes();
    LocalTimes(const LocalTimes&) = delete;
    LocalTimes& operator=(const LocalTimes&) = delete;

    static QDateTime wall(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

    QDateTime toLocal(const icaltimetype& t, const icaltimezone* zone);

    // The zones of a part of the file go with it, and their addresses may
    // come back for other zones.
    void forgetZones();
    // Why a time could not be converted; the file is not to be read on.
    const QString& refusal() const;

private:
    bool isLocal(const icaltimezone* zone);

    QByteArray m_name;
    QTimeZone m_zone;
    QHash<const icaltimezone*, bool> m_local;
    std::unique_ptr<ZoneCosts> m_costs;
};

// The key forms and dates (in 2000) the rule becomes, when the calendar can
// hold it; dayShift moves the days the way the start moved into the local zone.
std::optional<QList<QPair<KeyForm, QDate>>> holdable(const icalrecurrencetype& rule, const QDate& start, int dayShift);

// The first occurrence from now on, local; nothing when there is none, or
// when the walk to it was cut short (then said in cutShort). A rule with a
// count is walked from its start: the steps past the usual ones come out of
// the file's budget. spelled, when given, is told the occurrence as the file
// spells it (with its zone).
std::optional<QDateTime> nextOccurrence(icalcomponent* event, const icaltimetype& start, const icaltimezone* zone,
                                        const QDateTime& now, LocalTimes& times, qint64* budget, bool* cutShort,
                                        icaltimetype* spelled = nullptr);

} // namespace ICalendarRecurrence
