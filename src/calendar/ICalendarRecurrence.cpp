/*
 * Turns libical times into local wall times, and repeat rules into either simple keys or the next
 * date due. zoneOf picks the zone of a property, LocalTimes::toLocal converts with it once
 * ZoneCosts has agreed to the work, and nextOccurrence uses both for the start, the date lists and
 * the rule. holdable stands apart and converts no times. LocalTimes and ZoneCosts remember zones
 * by address, so forgetZones has to run before the components that own them are freed: a new zone
 * at an old address would get the old one's answers.
 */
#include "calendar/ICalendarRecurrence.h"

#include "calendar/ICalendarLibrary.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

using ICalendarLibrary::isUtcName;

namespace ICalendarRecurrence {

namespace {

const char kFreeAssociationPrefix[] = "/freeassociation.sourceforge.net/";

bool emptyList(const short* list)
{
    return list[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// Stops at the capacity too, as a list filled to its last place may hold no end mark.
int listSize(const short* list, int capacity)
{
    int n = 0;
    while (n < capacity && list[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

// Whether the rule's days can come at all: the library looks for a day that
// never comes (the 30th of February) for a second or more before it gives up.
bool daysCanCome(const icalrecurrencetype& r)
{
    const int months = listSize(r.by_month, ICAL_BY_MONTH_SIZE);
    const int monthDays = listSize(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    if (monthDays > 0) {
        bool exists = false;
        for (int m = 0; m < (months > 0 ? months : 12) && !exists; ++m) {
            const int month = months > 0 ? r.by_month[m] : m + 1;
            // February counts as 29 days, since a leap year comes in the end. A month outside 1 to
            // 12 gets length 0, so no day fits it. The 30th in month 2 alone fails (30 > 29), but
            // with months 2 and 3 March lets it pass.
            const int longest = month == 2 ? 29 : month >= 1 && month <= 12 ? QDate(2001, month, 1).daysInMonth() : 0;
            // Negative days count back from the month's end, so only their size matters: -31 needs
            // a month of 31 days.
            for (int d = 0; d < monthDays && !exists; ++d)
                exists = r.by_month_day[d] != 0 && std::abs(r.by_month_day[d]) <= longest;
        }
        if (!exists)
            return false;
    }
    // A weekday comes at most 5 times in a month and 53 times in a year. One position beyond that
    // refuses the whole rule, even beside others that could come.
    const bool inMonth = r.freq == ICAL_MONTHLY_RECURRENCE || (r.freq == ICAL_YEARLY_RECURRENCE && months > 0);
    for (int i = 0; i < listSize(r.by_day, ICAL_BY_DAY_SIZE); ++i) {
        if (std::abs(icalrecurrencetype_day_position(r.by_day[i])) > (inMonth ? 5 : 53))
            return false;
    }
    return true;
}

// A wall time the zone's clocks pass twice, as they go back, is its first
// one (RFC 5545 3.3.5); the library gives the second.
qint64 firstOccurrence(qint64 secs, const icaltimezone* zone)
{
    auto* z = const_cast<icaltimezone*>(zone);
    auto offsetAt = [z](qint64 at) {
        icaltimetype utc = icaltime_from_timet_with_zone(time_t(at), 0, icaltimezone_get_utc_timezone());
        int daylight = 0;
        return icaltimezone_get_utc_offset_of_utc_time(z, &utc, &daylight);
    };
    // For 02:30 in Berlin on 25 October 2026 the library gives 01:30 UTC, offset 3600. Twelve
    // hours earlier the offset was 7200, and it still is at 00:30 UTC, so that is the first 02:30
    // and is returned. For 04:30 the same step back lands at 02:30 UTC, where the offset is
    // already 3600, and the time stays as it was.
    const int after = offsetAt(secs);
    const int before = offsetAt(secs - 12 * 3600);
    if (before > after && offsetAt(secs - (before - after)) == before)
        return secs - (before - after);
    return secs;
}

} // namespace

// What working out a zone of the file costs the library: it walks each of
// the zone's rules from their first date to five years past the year asked
// for, and again from the start whenever a later year is asked for. A real
// place changes its clocks a few times a year at most; a rule of every hour
// (or of a day that never comes) since 1601 would hold the import for
// minutes. So a zone's rules are to repeat yearly, on days that exist, and
// the changes worked out are counted.
class ZoneCosts
{
public:
    // False, with a reason, when a time of that year in the zone costs too much.
    bool afford(const icaltimezone* zone, int year)
    {
        // A refusal is final for this object: each later call fails at once, and the first reason
        // is kept.
        if (!m_refusal.isEmpty())
            return false;
        auto it = m_zones.find(zone);
        if (it == m_zones.end())
            it = m_zones.insert(zone, shapeOf(zone));
        Zone& z = *it;
        // workedOutTo begins at INT_MIN, so the first request for a zone always goes on to the
        // checks below.
        if (year <= z.workedOutTo)
            return true;
        if (!z.sound) {
            auto* tz = const_cast<icaltimezone*>(zone);
            const char* tzid = icaltimezone_get_tzid(tz);
            m_refusal = QStringLiteral("its time zone \"%1\" changes too often to be worked out.")
                            .arg(QString::fromUtf8(tzid ? tzid : ""));
            return false;
        }
        // Charged from the rules' first dates each time, as the library starts over. Before 2040,
        // asking for 2040 pays up to 2045, 2043 is then free, and 2050 pays for the whole stretch
        // up to 2055.
        const int end = std::max(year, QDate::currentDate().year()) + 5;
        m_spent += changesTo(z, end);
        if (m_spent > kMaxWork) {
            m_refusal = QStringLiteral("its time zones take too long to work out.");
            return false;
        }
        z.workedOutTo = end;
        return true;
    }

    // A part's zones go with it; what they cost stays counted.
    void forget() { m_zones.clear(); }
    const QString& refusal() const { return m_refusal; }

private:
    // validTime lets years up to 9999 through, and afford adds five to the year asked for.
    static constexpr int kLastYear = 9999 + 5;
    static constexpr qint64 kMaxZoneChanges = 200000; // one zone out to the last year
    static constexpr qint64 kMaxWork = 1000000;       // all zones of one file, each time worked out

    // Years are inclusive, and until is INT_MAX for a rule without an end. The interval is at
    // least 1, which the division in changesTo depends on.
    struct Rule
    {
        int from;
        int until;
        int interval;
        qint64 perYear;
        qint64 count; // 0: no count
    };
    struct Zone
    {
        bool sound = true;
        qint64 single = 0; // changes without a rule
        QList<Rule> rules;
        int workedOutTo = INT_MIN;
    };

    static qint64 changesTo(const Zone& z, int end)
    {
        qint64 n = z.single;
        for (const Rule& r : z.rules) {
            // Counts the years both ends included, then rounds up by the interval. From 2000 until
            // 2010 every 2 years is 11 years, so (11 + 1) / 2 = 6 changes, with one more added for
            // the rule itself. A rule that starts after the end costs nothing.
            const qint64 years = qint64(std::min(end, r.until)) - r.from + 1;
            if (years <= 0)
                continue;
            qint64 k = (years + r.interval - 1) / r.interval * r.perYear;
            if (r.count > 0)
                k = std::min(k, r.count);
            n += k + 1;
        }
        return n;
    }

    // Changes a year of a rule the way zones repeat, or -1 for any other rule.
    static qint64 perYear(const icalrecurrencetype& r)
    {
        const int months = listSize(r.by_month, ICAL_BY_MONTH_SIZE);
        const int days = listSize(r.by_day, ICAL_BY_DAY_SIZE);
        const int monthDays = listSize(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
        const int positions = listSize(r.by_set_pos, ICAL_BY_SETPOS_SIZE);
        // Weekdays or month days without a month are refused as well, as they would come round all
        // through the year.
        if (r.freq != ICAL_YEARLY_RECURRENCE || (r.rscale && *r.rscale)
            || listSize(r.by_second, ICAL_BY_SECOND_SIZE) > 1 || listSize(r.by_minute, ICAL_BY_MINUTE_SIZE) > 1
            || listSize(r.by_hour, ICAL_BY_HOUR_SIZE) > 1 || listSize(r.by_year_day, ICAL_BY_YEARDAY_SIZE) > 0
            || listSize(r.by_week_no, ICAL_BY_WEEKNO_SIZE) > 0 || ((days > 0 || monthDays > 0) && months == 0))
            return -1;
        if (!daysCanCome(r))
            return -1;
        int dayCount = 0;
        // A weekday without a position may come five times in a month, one with a position once.
        // The result is an upper bound, not an exact count.
        for (int i = 0; i < days; ++i)
            dayCount += icalrecurrencetype_day_position(r.by_day[i]) == 0 ? 5 : 1;
        // A day has to meet both lists, so the shorter bound holds: Sundays (5) among the 8th to
        // the 14th (7 days) count as 5.
        if (monthDays > 0)
            dayCount = dayCount > 0 ? std::min(dayCount, monthDays) : monthDays;
        for (int i = 0; i < positions; ++i) {
            if (std::abs(r.by_set_pos[i]) != 1)
                return -1;
        }
        // Every Sunday of March and October is 2 * 5 = 10 changes a year. With the set position -1
        // only one of them is left.
        const qint64 n = qint64(std::max(months, 1)) * std::max(dayCount, 1);
        return positions > 0 ? std::min<qint64>(n, positions) : n;
    }

    static Zone shapeOf(const icaltimezone* zone)
    {
        // Returned untouched for the library's own zones: sound, with no changes, so they cost
        // nothing in afford.
        Zone z;
        icalcomponent* vtimezone = icaltimezone_get_component(const_cast<icaltimezone*>(zone));
        // The tz database's zones are the library's own.
        if (!vtimezone || !icalcomponent_get_parent(vtimezone))
            return z;
        for (icalcomponent* c = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT)
                continue;
            icalproperty* start = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
            // Without a DTSTART the year is 0, and the rule is counted from there, which can only
            // make it dearer.
            const icaltimetype from = start ? icalproperty_get_dtstart(start) : icaltime_null_time();
            z.single += 1 + icalcomponent_count_properties(c, ICAL_RDATE_PROPERTY);
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
                 p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
                const icalrecurrencetype rule = icalproperty_get_rrule(p);
                const qint64 n = perYear(rule);
                // One rule of another shape condemns the whole zone, whatever its other rules are.
                if (n < 0) {
                    z.sound = false;
                    return z;
                }
                const int until = icaltime_is_null_time(rule.until) ? INT_MAX : rule.until.year;
                z.rules.append(Rule{from.year, until, std::max(rule.interval, short(1)), n, rule.count});
            }
        }
        // Measured out to the last year whatever year is asked for, so the verdict holds for good.
        // Ten changes a year from 1601 make 8404 * 10 = 84040 by 10004, well under the limit.
        z.sound = changesTo(z, kLastYear) <= kMaxZoneChanges;
        return z;
    }

    QHash<const icaltimezone*, Zone> m_zones;
    qint64 m_spent = 0;
    QString m_refusal;
};

// The system's zone is read once here; a later change of it is not noticed by this object.
LocalTimes::LocalTimes()
    : m_name(QTimeZone::systemTimeZoneId()), m_zone(QTimeZone::systemTimeZone()), m_costs(std::make_unique<ZoneCosts>())
{
}

// Defined here because the unique_ptr can delete ZoneCosts only where that class is complete.
LocalTimes::~LocalTimes() = default;

QDateTime LocalTimes::toLocal(const icaltimetype& t, const icaltimezone* zone)
{
    const QDate date(t.year, t.month, t.day);
    // A date without a time keeps its day and is not moved by any zone.
    if (t.is_date)
        return wall(date, QTime(0, 0));
    // The local zone is asked about before the cost, so its times are never charged. When afford
    // refuses, the time comes back as the file spells it, and only refusal() tells that it was not
    // converted.
    if (!zone || isLocal(zone) || !m_costs->afford(zone, t.year))
        return wall(date, QTime(t.hour, t.minute));
    const qint64 secs = firstOccurrence(icaltime_as_timet_with_zone(t, zone), zone);
    const QDateTime local = m_zone.isValid() ? QDateTime::fromSecsSinceEpoch(secs, m_zone)
                                             : QDateTime::fromSecsSinceEpoch(secs);
    return wall(local.date(), QTime(local.time().hour(), local.time().minute()));
}

// Work already spent and any refusal outlast this call.
void LocalTimes::forgetZones()
{
    m_local.clear();
    m_costs->forget();
}

const QString& LocalTimes::refusal() const
{
    return m_costs->refusal();
}

bool LocalTimes::isLocal(const icaltimezone* zone)
{
    auto it = m_local.constFind(zone);
    if (it != m_local.constEnd())
        return *it;
    auto* z = const_cast<icaltimezone*>(zone);
    const char* location = icaltimezone_get_location(z);
    // The location is preferred to the identifier. Only names are compared, so a zone that the
    // file defines itself under the local zone's name counts as local, and its rules are not
    // consulted.
    QByteArray name(location ? location : icaltimezone_get_tzid(z));
    if (name.startsWith(kFreeAssociationPrefix))
        name = name.mid(int(sizeof kFreeAssociationPrefix) - 1);
    const bool local = !m_name.isEmpty() && (name == m_name || (isUtcName(name) && isUtcName(m_name)));
    m_local.insert(zone, local);
    return local;
}

QDate firstWeekdayFrom(const QDate& from, int weekday)
{
    // Gives the date itself when the weekday already matches. From a Wednesday (3) to Monday (1)
    // it is (1 - 3 + 7) % 7 = 5 days; the 7 keeps the remainder from going negative.
    return from.addDays((weekday - from.dayOfWeek() + 7) % 7);
}

bool validTime(const icaltimetype& t)
{
    // The remainder lets a leap second, 60, pass as 0.
    return !icaltime_is_null_time(t) && t.year >= 1 && t.year <= 9999 && QDate(t.year, t.month, t.day).isValid()
        && (t.is_date || QTime(t.hour, t.minute, t.second % 60).isValid());
}

// Null means that the time is to be taken as wall time: it is a bare date, names no zone, or names
// one that nothing here knows. Only in the last case is unknown written. The zone returned is not
// the caller's to free.
const icaltimezone* zoneOf(icalcomponent* event, icalproperty* property, const icaltimetype& time,
                           QByteArray* unknown)
{
    if (time.is_date)
        return nullptr;
    if (time.zone)
        return time.zone;
    icalparameter* tzidParameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* tzid = tzidParameter ? icalparameter_get_tzid(tzidParameter) : nullptr;
    if (!tzid)
        return nullptr;
    // The calendar's own definition comes before the library's zone of the same name. The event
    // must therefore still sit inside its calendar.
    if (icaltimezone* own = icalcomponent_get_timezone(icalcomponent_get_parent(event), tzid))
        return own;
    QByteArray name(tzid);
    if (name.startsWith(kFreeAssociationPrefix))
        name = name.mid(int(sizeof kFreeAssociationPrefix) - 1);
    if (icaltimezone* known = icaltimezone_get_builtin_timezone(name.constData()))
        return known;
    // Some programs write Windows names, such as "W. Europe Standard Time", which becomes
    // Europe/Berlin.
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name);
    if (icaltimezone* windows = iana.isEmpty() ? nullptr : icaltimezone_get_builtin_timezone(iana.constData()))
        return windows;
    if (unknown)
        *unknown = name;
    return nullptr;
}

// Gives the keys that stand for an endless plain repeat, or nothing when the rule says more than
// keys can. start is the local date, and dayShift is how many days it lies after the date in the
// event's own zone.
std::optional<QList<QPair<KeyForm, QDate>>> holdable(const icalrecurrencetype& rule, const QDate& start, int dayShift)
{
    if (rule.interval > 1 || rule.count > 0 || !icaltime_is_null_time(rule.until) || rule.rscale
        || !emptyList(rule.by_second) || !emptyList(rule.by_minute) || !emptyList(rule.by_hour)
        || !emptyList(rule.by_year_day) || !emptyList(rule.by_week_no) || !emptyList(rule.by_set_pos))
        return std::nullopt;
    QList<QPair<KeyForm, QDate>> keys;
    switch (rule.freq) {
    case ICAL_WEEKLY_RECURRENCE: {
        if (!emptyList(rule.by_month) || !emptyList(rule.by_month_day))
            return std::nullopt;
        QList<int> weekdays; // 1 Monday to 7 Sunday
        for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            if (icalrecurrencetype_day_position(rule.by_day[i]) != 0)
                return std::nullopt;
            const int ical = int(icalrecurrencetype_day_day_of_week(rule.by_day[i])); // Sunday 1
            if (ical < 1 || ical > 7)
                return std::nullopt;
            // The library counts Sunday as 1 and Qt counts it as 7, so Tuesday goes from 3 to 2.
            weekdays << (ical == 1 ? 7 : ical - 1);
        }
        // The start is already local, so the shift is taken off here and put back in the loop
        // below.
        if (weekdays.isEmpty())
            weekdays << start.addDays(-dayShift).dayOfWeek();
        for (int w : weekdays) {
            // Monday (1) with a shift of -1 gives -1, then 6, then 7: Sunday. Adding 7 is needed
            // because the remainder of a negative number is negative.
            const int shifted = ((w - 1 + dayShift) % 7 + 7) % 7 + 1;
            const QDate key = firstWeekdayFrom(kRepeatAnchor, shifted);
            if (!keys.contains(qMakePair(KeyForm::Weekly, key)))
                keys << qMakePair(KeyForm::Weekly, key);
        }
        return keys;
    }
    case ICAL_MONTHLY_RECURRENCE: {
        // A shifted day has no fixed number: the day before the 1st is the 28th, 29th, 30th or
        // 31st, depending on the month.
        if (dayShift != 0 || !emptyList(rule.by_day) || !emptyList(rule.by_month)
            || listSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE) > 1)
            return std::nullopt;
        const int day = emptyList(rule.by_month_day) ? start.day() : rule.by_month_day[0];
        if (day < 1 || day > 31)
            return std::nullopt;
        // January has 31 days, so each day allowed above makes a valid date.
        keys << qMakePair(KeyForm::Monthly, QDate(2000, 1, day));
        return keys;
    }
    case ICAL_YEARLY_RECURRENCE: {
        if (dayShift != 0 || !emptyList(rule.by_day) || listSize(rule.by_month, ICAL_BY_MONTH_SIZE) > 1
            || listSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE) > 1)
            return std::nullopt;
        // What the rule leaves out comes from the start: month 3 alone with a start on 15 June
        // means 15 March.
        const int day = emptyList(rule.by_month_day) ? start.day() : rule.by_month_day[0];
        if (emptyList(rule.by_month) && !emptyList(rule.by_month_day)) {
            // A day of the month in every month of the year: monthly.
            if (day < 1 || day > 31)
                return std::nullopt;
            keys << qMakePair(KeyForm::Monthly, QDate(2000, 1, day));
            return keys;
        }
        const int month = emptyList(rule.by_month) ? start.month() : rule.by_month[0];
        // 2000 is a leap year, so 29 February is held, while 30 February is turned down.
        const QDate key(2000, month, day);
        if (!key.isValid())
            return std::nullopt;
        keys << qMakePair(KeyForm::Yearly, key);
        return keys;
    }
    default:
        return std::nullopt;
    }
}

namespace {

// The dates of the event's date-list properties (RDATE, EXDATE), local; as
// spelled, with their zones, in spelled when given.
QList<QDateTime> dateList(icalcomponent* event, icalproperty_kind kind, LocalTimes& times,
                          QList<icaltimetype>* spelled = nullptr)
{
    QList<QDateTime> list;
    for (icalproperty* p = icalcomponent_get_first_property(event, kind); p;
         p = icalcomponent_get_next_property(event, kind)) {
        // An RDATE given as a period has a null time here and is passed over by validTime.
        icaltimetype t = kind == ICAL_EXDATE_PROPERTY ? icalproperty_get_exdate(p) : icalproperty_get_rdate(p).time;
        if (validTime(t)) {
            const icaltimezone* zone = zoneOf(event, p, t);
            list << times.toLocal(t, zone);
            // Both lists grow together; nextOccurrence pairs them by index.
            if (spelled) {
                t.zone = zone;
                *spelled << t;
            }
        }
    }
    return list;
}

} // namespace

// Gathers candidates from the start, the RDATEs and the first RRULE, and returns the earliest that
// is not before now and not excluded. budget and cutShort must point to something; spelled may be
// null and is written only when a date is found.
std::optional<QDateTime> nextOccurrence(icalcomponent* event, const icaltimetype& start, const icaltimezone* zone,
                                        const QDateTime& now, LocalTimes& times, qint64* budget, bool* cutShort,
                                        icaltimetype* spelled)
{
    const QList<QDateTime> excluded = dateList(event, ICAL_EXDATE_PROPERTY, times);
    std::optional<QDateTime> best;
    icaltimetype bestSpelled = icaltime_null_time();
    auto consider = [&](const QDateTime& local, icaltimetype t, const icaltimezone* z) {
        // Exclusions are compared as local times, so an EXDATE written in another zone still
        // strikes its occurrence.
        if (local >= now && !excluded.contains(local) && (!best || local < *best)) {
            best = local;
            bestSpelled = t;
            bestSpelled.zone = z;
        }
    };
    auto done = [&] {
        if (spelled && best)
            *spelled = bestSpelled;
        return best;
    };
    consider(times.toLocal(start, zone), start, zone);
    QList<icaltimetype> extraSpelled;
    const QList<QDateTime> extras = dateList(event, ICAL_RDATE_PROPERTY, times, &extraSpelled);
    for (qsizetype i = 0; i < extras.size(); ++i)
        consider(extras.at(i), extraSpelled.at(i), extraSpelled.at(i).zone);
    icalproperty* ruleProperty = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (!ruleProperty)
        return done();
    // The start and the extra dates still count when the rule's own days can never come.
    if (!daysCanCome(icalproperty_get_rrule(ruleProperty)))
        return done();
    icaltimetype from = start;
    from.zone = zone;
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(ruleProperty), from);
    if (!it)
        return done();
    // Without a count the walk may begin near today rather than at the start.
    const icalrecurrencetype rule = icalproperty_get_rrule(ruleProperty);
    // A counted rule has to be walked from its start, or the count would begin at the wrong
    // occurrence. The jump stops two days short of today because the date in the event's zone may
    // differ from the local one.
    if (rule.count == 0) {
        const QDate jump = now.date().addDays(-2);
        if (QDate(start.year, start.month, start.day) < jump) {
            icaltimetype near = start;
            near.year = jump.year();
            near.month = jump.month();
            near.day = jump.day();
            near.zone = zone;
            icalrecur_iterator_set_start(it, near);
        }
    }
    qint64 limit = kMaxRepeatSteps;
    // A rule with a large count may take more steps than usual, but only as many as the shared
    // budget still has. What is used beyond the usual limit is deducted after the walk, leaving
    // less for later calls.
    if (rule.count > 0)
        limit = std::max(limit, std::min(qint64(rule.count), kMaxRepeatSteps + *budget));
    // Days well before today are passed over in the file's own terms, whatever the zones.
    const QDate early = now.date().addDays(-2);
    bool ended = false;
    qint64 step = 0;
    for (; step < limit && !ended; ++step) {
        const icaltimetype o = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(o)) {
            ended = true;
        } else if (!validTime(o)) {
            continue; // the library's February 29 of a year before 1583
        } else if (QDate(o.year, o.month, o.day) >= early) {
            // Only dates this close are converted, so the long walk before them costs no zone
            // work.
            const QDateTime local = times.toLocal(o, zone);
            if (local >= now && !excluded.contains(local)) {
                consider(local, o, zone);
                // Occurrences come in order, so the first usable one is the rule's earliest;
                // consider still lets an earlier start or extra date win. An excluded one does not
                // end the walk.
                ended = true;
            }
        }
    }
    // Nothing between creating the iterator and this line may return, or it would leak.
    icalrecur_iterator_free(it);
    if (step > kMaxRepeatSteps)
        *budget -= step - kMaxRepeatSteps;
    // Set only when the steps ran out with nothing found. It is never cleared here, so the caller
    // has to start it as false.
    if (!ended && !best)
        *cutShort = true;
    return done();
}

} // namespace ICalendarRecurrence
