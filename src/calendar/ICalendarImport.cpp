// The iCalendar import: a file read whole into a plan, then written in one
// transaction.
#include "calendar/ICalendar.h"

#include "calendar/EventStore.h"
#include "calendar/ICalendarBytes.h"
#include "calendar/ICalendarLibrary.h"
#include "calendar/ICalendarRecurrence.h"
#include "calendar/ICalendar_p.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"
#include "common/TextCodec.h"
#include "holidays/HolidayStore.h"

#include <QFile>
#include <QHash>

#include <libical/ical.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

using ICalendarBytes::kIconProperty;
using ICalendarLibrary::Component;
using ICalendarLibrary::counted;
using ICalendarMapping::ComponentWalk;
using ICalendarMapping::RowTexts;
using ICalendarRecurrence::LocalTimes;
using ICalendarRecurrence::validTime;
using ICalendarRecurrence::zoneOf;

namespace {

// Titles and zone names the summary names at most.
constexpr int kNamedTitles = 5;

// These texts are both the keys of ImportSummary::leftOut and the wording for several entries. A
// new reason also needs its wording for one in reasonOfOne.
const QString kReasonCancelled = QStringLiteral("cancelled events");
const QString kReasonNoStart = QStringLiteral("events without a start date");
const QString kReasonNoTitle = QStringLiteral("events without a title");
const QString kReasonChangedOccurrence = QStringLiteral("changed single occurrences of repeating events");
const QString kReasonEnded = QStringLiteral("repeating events with no occurrence from today on");
const QString kReasonReminder =
    QStringLiteral("reminders at other times than a day, a week, two weeks or a month before");
const QString kReasonTooOften = QStringLiteral("events repeating more often than daily");
const QString kReasonNotEvent = QStringLiteral("entries that are not events (to-dos, journal entries)");
const QString kReasonNoRoom = QStringLiteral("events on a day with no free minute left");
const QString kReasonTooLong = QStringLiteral("repeating events with too many occurrences before today to follow");

// The reasons for one entry left out.
QString reasonOfOne(const QString& reason)
{
    static const QHash<QString, QString> one = {
        {kReasonCancelled, QStringLiteral("cancelled event")},
        {kReasonNoStart, QStringLiteral("event without a start date")},
        {kReasonNoTitle, QStringLiteral("event without a title")},
        {kReasonChangedOccurrence, QStringLiteral("changed single occurrence of a repeating event")},
        {kReasonEnded, QStringLiteral("repeating event with no occurrence from today on")},
        {kReasonReminder, QStringLiteral("reminder at another time than a day, a week, two weeks or a month before")},
        {kReasonTooOften, QStringLiteral("event repeating more often than daily")},
        {kReasonNotEvent, QStringLiteral("entry that is not an event (a to-do or a journal entry)")},
        {kReasonNoRoom, QStringLiteral("event on a day with no free minute left")},
        {kReasonTooLong, QStringLiteral("repeating event with too many occurrences before today to follow")},
    };
    // A reason without an entry comes back unchanged, in its plural wording.
    return one.value(reason, reason);
}

// 1 gives "1 cancelled event", 3 gives "3 cancelled events".
QString reasonCounted(int n, const QString& reason)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? reasonOfOne(reason) : reason);
}

// A few of the titles named, the rest counted.
QString titlesNamed(const QStringList& titles, int count)
{
    // The count may exceed the titles kept: 5 titles and a count of 8 end in "and 3 more".
    QStringList quoted;
    for (const QString& title : titles)
        quoted << QLatin1Char('"') + title + QLatin1Char('"');
    QString text = quoted.join(QStringLiteral(", "));
    if (count > titles.size())
        text += QStringLiteral(" and %1 more").arg(count - titles.size());
    return text;
}

// Sets the reason if the caller asked for one; error may be null.
QString fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return text;
}

// An empty value ("LOCATION:") is valid iCalendar, which the library reports
// too, having dropped the property: that is no damage. Neither is an
// unreadable end, which only alarms set from the end look at.
bool isDamage(const char* error)
{
    // The test goes by the library's own English wording. If a message were worded differently,
    // files with an empty value or an unreadable end would be refused as damaged.
    const QByteArrayView text(error);
    return !text.startsWith("No value for ") && !text.contains(" in DTEND property.")
        && !text.contains(" in DURATION property.");
}

// The library marks what it could not parse with X-LIC-ERROR properties.
QString firstError(icalcomponent* component)
{
    // Gives the first real damage in this component or those below it, or an empty text. An error
    // mark without a text counts as damage.
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        const char* text = icalproperty_get_xlicerror(p);
        if (text && !isDamage(text))
            continue;
        return QString::fromUtf8(text ? text : "unreadable content");
    }
    // Only the kinds the import reads are searched, so damage inside a to-do does not refuse the
    // file. The library keeps the position of a walk in the component walked, so the recursion
    // into a child does not disturb this loop.
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VALARM_COMPONENT && kind != ICAL_VTIMEZONE_COMPONENT
            && kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT)
            continue;
        const QString inner = firstError(c);
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}

// The text of the first property of this kind, empty if there is none. The generic call gives the
// value as iCalendar writes it, with commas and line breaks escaped, so the three kinds shown to
// the user are read with their own calls, which give the plain text.
QString propertyText(icalcomponent* c, icalproperty_kind kind)
{
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return {};
    const char* text = icalproperty_get_value_as_string(p);
    if (kind == ICAL_SUMMARY_PROPERTY)
        text = icalproperty_get_summary(p);
    else if (kind == ICAL_DESCRIPTION_PROPERTY)
        text = icalproperty_get_description(p);
    else if (kind == ICAL_LOCATION_PROPERTY)
        text = icalproperty_get_location(p);
    return QString::fromUtf8(text ? text : "");
}

// An event may have several CATEGORIES lines, and one line may list several names, so both are
// walked. "Work, holidays" matches "Holidays", as spaces around a name and case do not count.
bool inCategory(icalcomponent* event, const QString& category)
{
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_CATEGORIES_PROPERTY)) {
        const char* text = icalproperty_get_categories(p);
        for (const QString& c : QString::fromUtf8(text ? text : "").split(QLatin1Char(','))) {
            if (c.trimmed().compare(category, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// The first icon property decides, even if its value is no use. 1 to 9999 are taken; other numbers
// and text give 0, which means no icon.
int iconIndex(icalcomponent* event)
{
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        if (!name || qstricmp(name, kIconProperty) != 0)
            continue;
        const char* value = icalproperty_get_x(p);
        bool ok = false;
        const int n = QByteArray(value ? value : "").trimmed().toInt(&ok);
        return ok && n > 0 && n < 10000 ? n : 0;
    }
    return 0;
}

// The count starts at 0 when a reason is first met. Only reasons with an entry appear in the
// summary's text.
void leaveOut(ICalendar::ImportPlan* plan, const QString& reason)
{
    plan->summary.leftOut[reason] += 1;
}

// The event's length in seconds, for alarms set from its end: DTEND less
// DTSTART, or DURATION; a day for an all-day event with neither.
qint64 eventLength(icalcomponent* event, const icaltimetype& start, const icaltimezone* zone, LocalTimes& times)
{
    // DURATION goes first. One that is bad or negative is passed over, and the end is tried
    // instead.
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype d = icalproperty_get_duration(p);
        if (!icaldurationtype_is_bad_duration(d) && !d.is_neg)
            return icaldurationtype_as_int(d);
    }
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype end = icalproperty_get_dtend(p);
        // An end counts only if it is valid and of the same kind as the start, a date with a date
        // or a time with a time. An end before the start is ignored as well, which leaves the
        // default below.
        if (validTime(end) && bool(end.is_date) == bool(start.is_date)) {
            // Both on the local clock: each zone is worked out as a start's would be.
            const qint64 length = times.toLocal(start, zone).secsTo(times.toLocal(end, zoneOf(event, p, end)));
            if (length >= 0)
                return length;
        }
    }
    return start.is_date ? 86400 : 0;
}

// Turns the alarms into the four reminder flags a row has. An alarm that fits none, has no trigger
// or is set to a fixed moment is counted as a left-out reminder, while the event itself is still
// imported. Two alarms for the same flag make one reminder.
void readReminders(icalcomponent* event, const icaltimetype& start, const icaltimezone* zone, LocalTimes& times,
                   EventRow& row, ICalendar::ImportPlan* plan)
{
    // The order matches the kinds 0 to 3 assigned below, which index this array.
    QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
    std::optional<qint64> length;
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        int kind = -1;
        if (p) {
            const icaltriggertype trigger = icalproperty_get_trigger(p);
            if (icaltime_is_null_time(trigger.time)) {
                // Despite its name this holds seconds before the start: -P1D is -86400 and becomes
                // 86400. A trigger after the start turns negative and fits no reminder.
                qint64 days = -icaldurationtype_as_int(trigger.duration);
                icalparameter* related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
                if (related && icalparameter_get_related(related) == ICAL_RELATED_END) {
                    // The length is worked out at most once, and only if an alarm counts from the
                    // end. For an event of an hour, 25 hours before the end is 90000 - 3600 =
                    // 86400 seconds, a day before the start.
                    if (!length)
                        length = eventLength(event, start, zone, times);
                    days -= *length;
                }
                if (days == 86400)
                    kind = 0;
                else if (days == 7 * 86400)
                    kind = 1;
                else if (days == 14 * 86400)
                    kind = 2;
                else if (days >= 28 * 86400 && days <= 31 * 86400)
                    kind = 3;
            }
        }
        if (kind < 0)
            leaveOut(plan, kReasonReminder);
        else
            *flags[kind] = QStringLiteral("Yes");
    }
}

// Dates the rest of the reading relies on: a start that is not a date is a
// damaged file, not an event to leave out.
QString checkDates(icalcomponent* event)
{
    // Gives a finished message for the first bad date, or an empty text. parseCalendars calls it
    // before a part is walked, so readEvent can work with these dates without checking them again.
    for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_RDATE_PROPERTY}) {
        for (icalproperty* p = icalcomponent_get_first_property(event, kind); p;
             p = icalcomponent_get_next_property(event, kind)) {
            icaltimetype t = kind == ICAL_DTSTART_PROPERTY ? icalproperty_get_dtstart(p)
                : kind == ICAL_EXDATE_PROPERTY             ? icalproperty_get_exdate(p)
                                                           : icalproperty_get_rdate(p).time;
            if (kind == ICAL_RDATE_PROPERTY && icaltime_is_null_time(t))
                continue; // a period's start is checked with the period
            if (!validTime(t))
                return QStringLiteral("the event \"%1\" has a date that is not valid: %2")
                    .arg(propertyText(event, ICAL_SUMMARY_PROPERTY),
                         QString::fromUtf8(icalproperty_get_value_as_string(p)));
        }
    }
    return {};
}

} // namespace

namespace ICalendarMapping {

// Joins title and description into the one text an event has here, the reverse of the split in
// eventComponent. A description that already begins with the title line is taken alone, so nothing
// doubles; "Dentist" with "Bring the card" becomes two lines. If one of them is blank the other is
// used.
QString eventText(const QString& summary, QString description)
{
    description.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (description.trimmed().isEmpty() || description == summary)
        return summary;
    if (summary.trimmed().isEmpty() || description.startsWith(summary + QLatin1Char('\n')))
        return description;
    return summary + QLatin1Char('\n') + description;
}

// Texts are kept because many rows share a date. The reference points into the cache, so copy the
// text before the next call, which may move it.
const QString& RowTexts::dayKey(const QDate& date, KeyForm form)
{
    // One number for date and form: 1 January 2000 is Julian day 2451545, so form value 1 gives
    // 9806181. Forms of neighbouring dates stay apart as long as the form values lie from 0 to 3.
    const qint64 id = date.toJulianDay() * 4 + int(form);
    auto it = m_dayKeys.constFind(id);
    if (it == m_dayKeys.constEnd())
        it = m_dayKeys.insert(id, EventStore::dayKey(date, form));
    return *it;
}

const QString& RowTexts::dateText(const QDate& date)
{
    auto it = m_dates.constFind(date);
    if (it == m_dates.constEnd())
        it = m_dates.insert(date, DateFormats::format(QStringLiteral("ddddd"), date));
    return *it;
}

// Kept by the time of day alone. The fixed date is there because the formatter wants a date and
// time; it does not show in the result.
const QString& RowTexts::timeName(const QTime& time)
{
    auto it = m_times.constFind(time.msecsSinceStartOfDay());
    if (it == m_times.constEnd())
        it = m_times.insert(time.msecsSinceStartOfDay(),
                            DateFormats::format(QStringLiteral("t"), LocalTimes::wall(QDate(2000, 1, 1), time)));
    return *it;
}

// Turns one VEVENT into rows of the plan, a holiday, or a count under a left-out reason. The
// checks that leave an event out come before its rows are made, so one event does not end up both
// imported and left out. Nothing is written to the store here.
void readEvent(icalcomponent* event, const ComponentWalk& walk)
{
    ICalendar::ImportPlan* plan = walk.plan;
    // A component with a RECURRENCE-ID replaces one occurrence of a series that stands elsewhere
    // in the calendar. Read as an event of its own it would add to that series instead of changing
    // it.
    if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
        return leaveOut(plan, kReasonChangedOccurrence);
    if (icalproperty* status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) {
        if (icalproperty_get_status(status) == ICAL_STATUS_CANCELLED)
            return leaveOut(plan, kReasonCancelled);
    }
    icalproperty* startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return leaveOut(plan, kReasonNoStart);
    const QString text =
        eventText(propertyText(event, ICAL_SUMMARY_PROPERTY), propertyText(event, ICAL_DESCRIPTION_PROPERTY));
    if (text.trimmed().isEmpty())
        return leaveOut(plan, kReasonNoTitle);
    icaltimetype start = icalproperty_get_dtstart(startProperty);
    QByteArray unknownZone;
    const icaltimezone* zone = zoneOf(event, startProperty, start, &unknownZone);
    // The conversion can make LocalTimes refuse the file. The plain return counts nothing;
    // readPart finds the refusal right after this call and stops.
    const QDateTime local = walk.times->toLocal(start, zone);
    if (!walk.times->refusal().isEmpty())
        return;

    const bool repeats = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
    // Only a single all-day event in the category becomes a holiday. One with a time or a rule
    // goes on as an ordinary event. A holiday keeps just its title, without the description.
    if (start.is_date && !repeats && inCategory(event, ICalendar::holidayCategory())) {
        plan->holidays.append({local.date(), propertyText(event, ICAL_SUMMARY_PROPERTY).trimmed()});
        return;
    }

    EventRow row;
    row.description = text;
    row.location = propertyText(event, ICAL_LOCATION_PROPERTY);
    row.iconIndex = iconIndex(event);
    QTime time = local.time();
    QList<QPair<KeyForm, QDate>> keys;
    if (!repeats) {
        keys << qMakePair(KeyForm::Day, local.date());
    } else {
        // How the start's time of day lands in the local zone today.
        int dayShift = 0;
        // A repeating event is kept under a local time of day, so today's offset between the zones
        // counts, not that of the first occurrence, which may lie years back. For 23:30 in a zone
        // one hour behind, the probe gives 0:30 on the next day: time becomes 0:30 and dayShift 1,
        // as the local day is one later than the rule's own. Without a zone the time stays as
        // written.
        if (zone) {
            icaltimetype probe = start;
            probe.year = walk.now.date().year();
            probe.month = walk.now.date().month();
            probe.day = walk.now.date().day();
            const QDateTime moved = walk.times->toLocal(probe, zone);
            dayShift = int(walk.now.date().daysTo(moved.date()));
            time = moved.time();
        }
        icalproperty* ruleProperty = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        // Plain means exactly one rule, with no added or excluded dates. The search for a second
        // rule goes on from the position the search for the first one left, so these two calls
        // have to keep their order.
        const bool plain = ruleProperty && !icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)
            && !icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY)
            && !icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
        // The start's date as written in its own zone, moved by the shift found for today: 4 March
        // with a shift of 1 gives 5 March.
        const QDate startDay = QDate(start.year, start.month, start.day).addDays(dayShift);
        auto held = plain ? ICalendarRecurrence::holdable(icalproperty_get_rrule(ruleProperty), startDay, dayShift)
                          : std::nullopt;
        // A walk that wants one row for an event cannot use a rule that needs several keys, so
        // such a rule falls back to its next occurrence.
        if (held && walk.oneRow && held->size() > 1)
            held.reset();
        // Tested only when the rule could not be held, and before the search below, which would
        // otherwise import a single occurrence of an hourly event.
        if (!held && ruleProperty) {
            const icalrecurrencetype_frequency freq = icalproperty_get_rrule(ruleProperty).freq;
            if (freq == ICAL_SECONDLY_RECURRENCE || freq == ICAL_MINUTELY_RECURRENCE || freq == ICAL_HOURLY_RECURRENCE)
                return leaveOut(plan, kReasonTooOften);
        }
        if (held) {
            keys = *held;
        } else {
            // The search stops when the steps run out. cutShort then tells a series too long to
            // follow from one that has ended, so that the summary gives the right reason. The step
            // budget is shared by the whole file, so many long series cannot each use it in full.
            bool cutShort = false;
            const auto next = ICalendarRecurrence::nextOccurrence(event, start, zone, walk.now, *walk.times,
                                                                  walk.repeatSteps, &cutShort, walk.occurrence);
            if (!next)
                return leaveOut(plan, cutShort ? kReasonTooLong : kReasonEnded);
            // The occurrence found has its own local time, which replaces the one worked out with
            // today's offset.
            keys << qMakePair(KeyForm::Day, next->date());
            time = next->time();
            // The count goes on past the limit while the titles stop, and titlesNamed gives the
            // difference as "more".
            if (++plan->summary.nextOccurrence <= kNamedTitles)
                plan->summary.nextOccurrenceTitles << text.section(QLatin1Char('\n'), 0, 0).trimmed();
        }
    }
    // Counted only here, past the last return, so the summary speaks of events that were in fact
    // read in local time and not of those left out. A name is listed once, and the list ends at
    // the limit.
    if (!unknownZone.isEmpty()) {
        ICalendar::ImportSummary& summary = plan->summary;
        const QString name = QString::fromUtf8(unknownZone);
        ++summary.unknownZone;
        if (summary.unknownZoneNames.size() < kNamedTitles && !summary.unknownZoneNames.contains(name))
            summary.unknownZoneNames << name;
    }
    // Read once for the event before its row is copied, so an alarm that fits no reminder counts
    // once, however many keys the rule needs.
    readReminders(event, start, zone, *walk.times, row, plan);
    // One row for each key: a rule held as two weekdays gives two rows that differ only in their
    // day.
    for (const auto& [form, date] : keys) {
        EventRow r = row;
        r.keyForm = keyFormText(form);
        r.dayKey = walk.texts->dayKey(date, form);
        r.dateText = walk.texts->dateText(date);
        r.timeName = walk.texts->timeName(time);
        plan->events.append(std::move(r));
    }
}

// The returned root owns the tree, and the pointers in found lead into it, so they last as long as
// root does. On failure the result is null and the tree is gone; found may still hold pointers
// then and must not be used.
Component parseCalendars(const QByteArray& bytes, QList<icalcomponent*>* found, QString* error)
{
    Component root(icalparser_parse_string(bytes.constData()));
    if (!root) {
        fail(error, QStringLiteral("it could not be read as iCalendar."));
        return nullptr;
    }
    QList<icalcomponent*>& calendars = *found;
    calendars.clear();
    // A text with several calendars comes back from the library as a root component around them; a
    // single one is the root itself.
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars << root.get();
    } else {
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars << c;
    }
    if (calendars.isEmpty()) {
        fail(error, QStringLiteral("it holds no calendar."));
        return nullptr;
    }
    // Damage and bad dates are looked for in all calendars of the text before the caller walks any
    // of them.
    for (icalcomponent* cal : calendars) {
        const QString damage = firstError(cal);
        if (!damage.isEmpty()) {
            fail(error, QStringLiteral("it is damaged: %1.").arg(damage));
            return nullptr;
        }
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
            const QString bad = checkDates(c);
            if (!bad.isEmpty()) {
                fail(error, bad + QLatin1Char('.'));
                return nullptr;
            }
        }
    }
    return root;
}

bool unfoldedText(const QByteArray& input, QByteArray* text, QString* error)
{
    // The size is checked first, before unfolding and decoding make further copies of the input.
    if (input.size() > ICalendar::kMaxFileSize) {
        fail(error, QStringLiteral("it is larger than %1 MB.").arg(ICalendar::kMaxFileSize / (1024 * 1024)));
        return false;
    }
    // Folding may split a character, so the text is unfolded before it is decoded.
    *text = TextCodec::toUtf8(ICalendarBytes::unfold(input));
    return ICalendarBytes::checkLines(*text, error);
}

QString reasonForOne(const QString& reason)
{
    return reasonOfOne(reason);
}

// The key under which readReminders counts, for callers that look that count up in leftOut.
QString otherReminderReason()
{
    return kReasonReminder;
}

} // namespace ICalendarMapping

namespace {

// One part: parsed, checked, then walked into the plan.
bool readPart(const QByteArray& bytes, const ComponentWalk& walk, QString* error)
{
    QList<icalcomponent*> calendars;
    // Root has to stay in scope for the loop below, as the calendars it walks are parts of its
    // tree.
    const Component root = ICalendarMapping::parseCalendars(bytes, &calendars, error);
    if (!root)
        return false;
    for (icalcomponent* cal : calendars) {
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT)) {
            // Components of other kinds, such as a VTIMEZONE, are passed over without a count.
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VEVENT_COMPONENT)
                ICalendarMapping::readEvent(c, walk);
            else if (kind == ICAL_VTODO_COMPONENT || kind == ICAL_VJOURNAL_COMPONENT)
                leaveOut(walk.plan, kReasonNotEvent);
            // Looked at after each component, so that the first refusal ends the reading with its
            // own reason.
            if (!walk.times->refusal().isEmpty()) {
                fail(error, walk.times->refusal());
                return false;
            }
        }
    }
    return true;
}

// Reads the file a part at a time into the plan.
bool readInParts(const QByteArray& input, ICalendar::ImportPlan* plan, QString* error)
{
    // The whole way from bytes to plan: unfold and check, drop the unread properties, cut, then
    // parse and walk part by part, so that only one part's tree is in memory at a time. On false
    // the plan may hold rows of earlier parts, so the caller has to discard it.
    ICalendarLibrary::setUpLibrary();
    *plan = ICalendar::ImportPlan();
    QByteArray text;
    if (!ICalendarMapping::unfoldedText(input, &text, error))
        return false;
    // Works on whole content lines, so it comes after the unfolding and the check.
    const QByteArray bytes = ICalendarBytes::dropUnreadProperties(text);
    LocalTimes times;
    // Taken once, so that all parts agree on what is today even if the reading runs past midnight.
    const QDateTime now = Clock::now();
    RowTexts texts;
    qint64 repeatSteps = ICalendarRecurrence::kMaxFileRepeatSteps;
    // Shared by all parts: the caches, the steps left for repeating events and the plan go on from
    // one part to the next. The walk itself is constant, but what its pointers lead to changes.
    const ComponentWalk walk{plan, LocalTimes::wall(now.date(), now.time()), &times, &texts, &repeatSteps};
    for (const QByteArray& part : ICalendarBytes::cutIntoParts(bytes, ICalendarBytes::kPartSize)) {
        const bool read = readPart(part, walk, error);
        // The part's tree, with the VTIMEZONEs in it, was freed when readPart returned. Zones
        // remembered from it have to go before the next part is read, so this comes ahead of the
        // test of the result.
        times.forgetZones();
        if (!read)
            return false;
    }
    return true;
}

const QString kStoreRefused = QStringLiteral("The settings store did not take the calendar; nothing was changed.");

} // namespace

namespace ICalendar {

// Clauses other than the counts at the start appear only if there is something to tell.
QString ImportSummary::text(const QString& fileName) const
{
    QString message = QStringLiteral("Imported %1 and %2 from %3")
                          .arg(counted(imported, "event", "events"), counted(holidays, "holiday", "holidays"), fileName);
    if (replaced > 0)
        message += QStringLiteral("; %1 at the same date and time")
                       .arg(counted(replaced, "replaced event", "replaced events"));
    // The full stop waits until here because the clause on replaced events continues the first
    // sentence.
    message += QLatin1Char('.');
    if (moved > 0)
        message += QStringLiteral(" %1 to the next free minute of the day: another event of the file had the same "
                                  "date and time.")
                       .arg(counted(moved, "event was moved", "events were moved"));
    if (nextOccurrence > 0)
        message += QStringLiteral(" %1 imported as the next occurrence only (%2): the calendar repeats events only "
                                  "every week, month or year, without an end, a count or exceptions.")
                       .arg(counted(nextOccurrence, "repeating event was", "repeating events were"),
                            titlesNamed(nextOccurrenceTitles, nextOccurrence));
    // The wording follows the number of zone names, not of events: three events in one unknown
    // zone give "3 events were read" with "the time zone".
    if (unknownZone > 0)
        message += (unknownZoneNames.size() == 1 ? QStringLiteral(" %1 in local time: the time zone (%2) is not known.")
                                                 : QStringLiteral(" %1 in local time: the time zones (%2) are not known."))
                       .arg(counted(unknownZone, "event was read", "events were read"),
                            unknownZoneNames.join(QStringLiteral(", ")));
    if (!leftOut.isEmpty()) {
        QStringList parts;
        for (auto it = leftOut.constBegin(); it != leftOut.constEnd(); ++it)
            parts << reasonCounted(it.value(), it.key());
        message += QStringLiteral(" Left out: ") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    return message;
}

// Makes the plan without touching the store. The reasons set in this file end in a full stop,
// since importFile puts "Nothing was changed." right behind them.
bool read(const QByteArray& input, ImportPlan* plan, QString* error)
{
    return readInParts(input, plan, error);
}

// Reads the file into a plan and then writes the plan in one transaction. False means that the
// store was left as it was. The summary is filled only on success, and both pointers may be null.
bool importFile(const QString& fileName, ImportSummary* summary, QString* error)
{
    SettingsStore& store = SettingsStore::instance();
    // Tested before the file is opened: a store in memory or one opened read only would lose the
    // import, so the user is told at once. For a store in memory the message names the file that
    // would normally be used.
    if (!store.isOpen() || store.isReadOnly() || store.fileName() == QLatin1String(":memory:")) {
        fail(error, QStringLiteral("%1 was not imported: the settings store %2 cannot be written, so nothing imported "
                                   "would be kept.")
                        .arg(fileName, store.fileName() == QLatin1String(":memory:") ? AppPaths::storeFile()
                                                                                      : store.fileName()));
        return false;
    }
    // Opened without waiting (a pipe would wait for a writer) and read only
    // when it is a file: a device or a pipe may never end.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(error, QStringLiteral("%1 could not be opened: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    QFile file;
    // From here on the file object owns the descriptor and closes it on every return below.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info;
    // The open descriptor is asked, not the path, so the answer is about the very file that is
    // read, even if the name comes to mean another one meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(error, QStringLiteral("%1 was not imported: it is not a file but a folder, a device or a pipe. Nothing was "
                                   "changed.")
                        .arg(fileName));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const QString tooLarge = QStringLiteral("%1 is not an iCalendar file: it is larger than %2 MB.")
                                 .arg(fileName)
                                 .arg(kMaxFileSize / (1024 * 1024));
    // Spares reading a file that is known to be too large. The size can still grow, so the bytes
    // read are measured again below.
    if (info.st_size > kMaxFileSize) {
        fail(error, tooLarge);
        return false;
    }
    ImportPlan plan;
    {
        // No more than the limit, however much the file grows while it is read.
        const QByteArray bytes = file.read(kMaxFileSize + 1);
        // A read that broke off gives fewer bytes, which could pass for a shorter calendar, so the
        // error is looked at before the content.
        if (file.error() != QFile::NoError) {
            fail(error, QStringLiteral("%1 could not be read: %2").arg(fileName, file.errorString()));
            return false;
        }
        // The read asks for one byte above the limit: a file of exactly the limit passes, and that
        // one extra byte shows that there is more.
        if (bytes.size() > kMaxFileSize) {
            fail(error, tooLarge);
            return false;
        }
        file.close();
        QString why;
        if (!read(bytes, &plan, &why)) {
            fail(error, QStringLiteral("%1 was not imported: %2 Nothing was changed.").arg(fileName, why));
            return false;
        }
    }
    // The file is read whole before the store is locked for writing, so
    // that other programs' writes wait only while its rows are written; all
    // of them land in one transaction, or none.
    SettingsStore::Transaction tx(store);
    EventStore::BatchWriter writer;
    for (const EventRow& row : std::as_const(plan.events)) {
        // Returning here destroys the transaction without a commit, so the rows written before
        // this one are undone with it.
        if (!writer.write(row)) {
            fail(error, kStoreRefused);
            return false;
        }
    }
    QList<HolidayStore::Holiday> holidays;
    holidays.reserve(plan.holidays.size());
    for (const auto& [date, text] : std::as_const(plan.holidays))
        holidays.append({date, text});
    // The commit is reached only if the holidays went in. Until it succeeds, neither events nor
    // holidays are kept.
    if (!HolidayStore::writeAll(holidays) || !tx.commit()) {
        fail(error, kStoreRefused);
        return false;
    }
    // These counts come from the writer, not the plan, as only the writing shows which rows
    // replaced an event, were moved to another minute or found no room.
    plan.summary.imported = writer.written();
    plan.summary.holidays = int(plan.holidays.size());
    plan.summary.replaced = writer.replaced();
    plan.summary.moved = writer.moved();
    // Added only when above 0, since an entry of 0 would show up in the text as "0 events on a day
    // with no free minute left".
    if (writer.noRoom() > 0)
        plan.summary.leftOut[kReasonNoRoom] += writer.noRoom();
    if (summary)
        *summary = plan.summary;
    return true;
}

} // namespace ICalendar
