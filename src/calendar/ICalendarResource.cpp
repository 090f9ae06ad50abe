// One event as one iCalendar object: made as the export makes it, read as
// the import reads it. The edit of a server's object is in
// ICalendarResourceEdit.cpp.
#include "calendar/ICalendarResource.h"

#include "calendar/ICalendarBytes.h"
#include "calendar/ICalendarLibrary.h"
#include "calendar/ICalendarRecurrence.h"
#include "calendar/ICalendarResource_p.h"
#include "calendar/ICalendar_p.h"
#include "common/Clock.h"
#include "common/DateFormats.h"

#include <QTimeZone>

#include <cstdio>

using ICalendarRecurrence::LocalTimes;

namespace ICalendarResourceLines {

namespace {

// libical can put this in front of a tz name in the TZID of its built-in zones; isLocalZone() cuts
// it off before comparing with the system's zone name. The array's sizeof counts the closing zero
// byte, hence the -1 there.
const char kFreeAssociationPrefix[] = "/freeassociation.sourceforge.net/";

// Reads up to the first semicolon or colon, so "dtstart;TZID=X:2024" gives DTSTART. Callers
// compare with upper-case names only.
QByteArray nameOf(const QByteArray& text)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != ';' && text.at(end) != ':')
        ++end;
    return text.left(end).trimmed().toUpper();
}

bool isContinuation(QByteArrayView piece)
{
    return !piece.isEmpty() && (piece.front() == ' ' || piece.front() == '\t');
}

} // namespace

// Finds the colon that ends the name and parameters. One inside a quoted parameter value does not
// count: in DTSTART;TZID="a:b":2024 the answer is 18, not 15.
qsizetype valueColon(const QByteArray& text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

// Works in two passes: first the bytes are cut into unfolded lines, then a stack of open
// components gives each line its owner. The from/to ranges follow each other without gaps, so
// raw() of all lines in order gives the input back. A return before the end skips the line that
// sets m_ok, and events() then finds nothing.
ObjectLines::ObjectLines(const QByteArray& bytes) : m_bytes(bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype nl = bytes.indexOf('\n', at);
        const qsizetype next = nl < 0 ? bytes.size() : nl + 1;
        qsizetype contentEnd = nl < 0 ? bytes.size() : nl;
        // The carriage return leaves the text only; the range up to next still holds it, so raw()
        // keeps the original line ending.
        if (contentEnd > at && bytes.at(contentEnd - 1) == '\r')
            --contentEnd;
        const QByteArrayView piece(bytes.constData() + at, contentEnd - at);
        // Only the one fold character goes, as further blanks belong to the value. After a blank
        // line there is nothing to continue, so the piece becomes a line of its own.
        if (isContinuation(piece) && !lines.isEmpty() && !lines.last().text.trimmed().isEmpty()) {
            lines.last().text += piece.sliced(1);
            lines.last().to = next;
        } else {
            Line line;
            line.from = at;
            line.to = next;
            line.text = piece.toByteArray();
            lines << line;
        }
        at = next;
    }
    QList<int> open;
    owner.resize(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        // Blank lines get an empty name, by which properties() passes over them.
        line.name = line.text.trimmed().isEmpty() ? QByteArray() : nameOf(line.text);
        const qsizetype colon = valueColon(line.text);
        const QByteArray what = colon < 0 ? QByteArray() : line.text.mid(colon + 1).trimmed().toUpper();
        if (line.name == "BEGIN") {
            Component c;
            c.kind = what;
            c.begin = i;
            // The new component's index is the present size of the list, so it is noted with the
            // parent before the component is appended.
            c.parent = open.isEmpty() ? -1 : open.last();
            if (c.parent >= 0)
                components[c.parent].children << int(components.size());
            else if (!components.isEmpty())
                return; // a second calendar
            open << int(components.size());
            components << c;
        }
        // Set after a BEGIN is pushed and before an END is popped, so both lines belong to the
        // component they enclose.
        owner[i] = open.isEmpty() ? -1 : open.last();
        if (line.name == "END") {
            // An END has to close the innermost open component; anything else ends the reading
            // with the object not ok.
            if (open.isEmpty() || components.at(open.last()).kind != what)
                return;
            components[open.takeLast()].end = i;
        }
    }
    m_ok = open.isEmpty() && !components.isEmpty() && components.first().kind == "VCALENDAR";
}

QByteArray ObjectLines::raw(int line) const
{
    return m_bytes.mid(lines.at(line).from, lines.at(line).to - lines.at(line).from);
}

// Judged by the first line alone. Without any line break the answer is CRLF, as iCalendar
// prescribes.
QByteArray ObjectLines::lineBreak() const
{
    const qsizetype nl = m_bytes.indexOf('\n');
    return nl > 0 && m_bytes.at(nl - 1) != '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

// Gives component indexes, not line numbers, in the order of the object. Parsed relies on that
// order to pair them with the library's events.
QList<int> ObjectLines::events() const
{
    QList<int> found;
    if (!m_ok)
        return found;
    for (int c : components.first().children) {
        if (components.at(c).kind == "VEVENT")
            found << c;
    }
    return found;
}

// The owner check leaves out the lines of nested components, so the DESCRIPTION of an alarm is not
// taken for the event's.
QList<int> ObjectLines::properties(int component) const
{
    QList<int> found;
    const Component& c = components.at(component);
    for (int i = c.begin + 1; i < c.end; ++i) {
        if (owner.at(i) == component && !lines.at(i).name.isEmpty())
            found << i;
    }
    return found;
}

// The first line of that name wins; the name must be given in upper case.
int ObjectLines::property(int component, const QByteArray& name) const
{
    for (int i : properties(component)) {
        if (lines.at(i).name == name)
            return i;
    }
    return -1;
}

// The value is unfolded but still escaped and untrimmed; texts go through unescapeText()
// afterwards.
QByteArray ObjectLines::value(int line) const
{
    const QByteArray& text = lines.at(line).text;
    const qsizetype colon = valueColon(text);
    return colon < 0 ? QByteArray() : text.mid(colon + 1);
}

// Keeps the leading semicolon, so name + parameters + ':' + value makes a whole line again.
// DTSTART;TZID=Europe/Berlin:20240101T090000 gives ;TZID=Europe/Berlin, while in
// RRULE:FREQ=WEEKLY;COUNT=3 the semicolon comes after the colon and belongs to the value.
QByteArray ObjectLines::parameters(int line) const
{
    const QByteArray& text = lines.at(line).text;
    const qsizetype colon = valueColon(text);
    const qsizetype semicolon = text.indexOf(';');
    return semicolon < 0 || (colon >= 0 && semicolon > colon) ? QByteArray() : text.mid(semicolon, colon - semicolon);
}

// New properties are inserted before this line: ahead of the first nested component, or ahead of
// END when there is none.
int ObjectLines::firstChildLine(int component) const
{
    const Component& c = components.at(component);
    return c.children.isEmpty() ? c.end : components.at(c.children.first()).begin;
}

// A line holds at most 75 bytes without its break. Continuations take 74 of the content because
// their leading space counts too: 200 ASCII bytes become pieces of 75, 74 and 51.
QByteArray fold(const QByteArray& content, const QByteArray& lineBreak)
{
    QByteArray out;
    qsizetype at = 0;
    qsizetype room = 75;
    while (content.size() - at > room) {
        qsizetype cut = at + room;
        // Steps back over UTF-8 continuation bytes (10xxxxxx). The lower bound keeps at least one
        // byte per line, so the loop ends even on bytes that are not UTF-8.
        while (cut > at + 1 && (uchar(content.at(cut)) & 0xc0) == 0x80)
            --cut; // not inside a character
        out += content.mid(at, cut - at) + lineBreak + ' ';
        at = cut;
        room = 74;
    }
    return out + content.mid(at) + lineBreak;
}

// Working on single bytes is enough, since no byte of a multi-byte UTF-8 character equals one of
// the ASCII characters tested. Carriage returns are dropped, so a CRLF becomes one \n.
QByteArray escapeText(const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == ';' || c == ',')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// One pass from left to right, so an escaped backslash followed by n gives a backslash and an n,
// not a line break. A lone backslash at the end stays.
QString unescapeText(const QByteArray& value)
{
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        char c = value.at(i);
        if (c == '\\' && i + 1 < value.size()) {
            c = value.at(++i);
            if (c == 'n' || c == 'N')
                c = '\n';
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

// Gives 20240305 for a date, 20240305T090000 for a time and a final Z for UTC. Any other zone is
// not in the text: it has to be named by the TZID among the parameters the caller writes.
QByteArray spell(const icaltimetype& t)
{
    char text[32];
    if (t.is_date)
        std::snprintf(text, sizeof text, "%04d%02d%02d", t.year, t.month, t.day);
    else
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%s", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, icaltime_is_utc(t) ? "Z" : "");
    return text;
}

// UTC is recognised by the library's zone object, others by location name or, failing that, by
// TZID. Different names for UTC count as the same zone. Callers check for a null zone first.
bool isLocalZone(const icaltimezone* zone)
{
    auto* z = const_cast<icaltimezone*>(zone);
    if (z == icaltimezone_get_utc_timezone())
        return ICalendarLibrary::isUtcName(QTimeZone::systemTimeZoneId());
    const char* location = icaltimezone_get_location(z);
    QByteArray name(location ? location : icaltimezone_get_tzid(z));
    if (name.startsWith(kFreeAssociationPrefix))
        name = name.mid(int(sizeof kFreeAssociationPrefix) - 1);
    const QByteArray local = QTimeZone::systemTimeZoneId();
    return !local.isEmpty()
        && (name == local || (ICalendarLibrary::isUtcName(name) && ICalendarLibrary::isUtcName(local)));
}

// Wall times are carried as QDateTimes marked UTC, so their own seconds would be off by the local
// offset. Only date and time are taken and read again in the system's zone: 09:00 in Berlin in
// January is 08:00 UTC.
qint64 localSecs(const QDateTime& wall)
{
    return QDateTime(wall.date(), wall.time(), QTimeZone::systemTimeZone()).toSecsSinceEpoch();
}

// The library converts for UTC and for foreign zones; a missing zone or the local one goes through
// Qt's system zone. secsOf() divides the cases the same way, so that a time put into seconds and
// back stays the same.
icaltimetype inZone(qint64 secs, const icaltimezone* zone, bool utc)
{
    if (utc)
        return icaltime_from_timet_with_zone(time_t(secs), 0, icaltimezone_get_utc_timezone());
    if (zone && !isLocalZone(zone)) {
        icaltimetype t = icaltime_from_timet_with_zone(time_t(secs), 0, const_cast<icaltimezone*>(zone));
        t.zone = zone;
        return t;
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::systemTimeZone());
    icaltimetype t = icaltime_null_time();
    t.year = local.date().year();
    t.month = local.date().month();
    t.day = local.date().day();
    t.hour = local.time().hour();
    t.minute = local.time().minute();
    t.second = local.time().second();
    t.zone = zone;
    return t;
}

// A date without a time counts as midnight in the system's zone, and so does a floating time as
// local.
qint64 secsOf(const icaltimetype& t, const icaltimezone* zone)
{
    if (icaltime_is_utc(t) || zone == icaltimezone_get_utc_timezone())
        return icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone());
    if (!t.is_date && zone && !isLocalZone(zone))
        return icaltime_as_timet_with_zone(t, const_cast<icaltimezone*>(zone));
    const QTime time = t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second);
    return QDateTime(QDate(t.year, t.month, t.day), time, QTimeZone::systemTimeZone()).toSecsSinceEpoch();
}

// An override without a RECURRENCE-ID, or with one that is not a real date, matches nothing. How
// the rest is compared depends on how precisely both sides are given.
bool sameOccurrence(icalcomponent* override, const icaltimetype& occurrence)
{
    icalproperty* p = icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
    if (!p)
        return false;
    const icaltimetype t = icalproperty_get_recurrenceid(p);
    if (!ICalendarRecurrence::validTime(t))
        return false;
    // A date on either side leaves only the day to compare.
    if (t.is_date || occurrence.is_date)
        return t.year == occurrence.year && t.month == occurrence.month && t.day == occurrence.day;
    const icaltimezone* zone = ICalendarRecurrence::zoneOf(override, p, t);
    // With a known zone or UTC on both sides the instants count, so 10:00 in Berlin in January
    // equals 09:00Z. If one side floats, the digits are compared as written.
    const bool placed = zone || icaltime_is_utc(t);
    const bool occurrencePlaced = occurrence.zone || icaltime_is_utc(occurrence);
    if (placed && occurrencePlaced)
        return secsOf(t, zone) == secsOf(occurrence, occurrence.zone);
    return t.year == occurrence.year && t.month == occurrence.month && t.day == occurrence.day
        && t.hour == occurrence.hour && t.minute == occurrence.minute && t.second == occurrence.second;
}

// The digits are taken over without conversion, because asSpelled() made the occurrence in the
// object's own terms. The series' start decides only whether it is a date or a time.
icaltimetype occurrenceTime(const QDateTime& occurrence, const icaltimetype& start, const icaltimezone* zone)
{
    icaltimetype t = start.is_date ? icaltime_null_date() : icaltime_null_time();
    t.year = occurrence.date().year();
    t.month = occurrence.date().month();
    t.day = occurrence.date().day();
    if (!start.is_date) {
        t.hour = occurrence.time().hour();
        t.minute = occurrence.time().minute();
        t.second = occurrence.time().second();
    }
    t.zone = occurrence.timeSpec() == Qt::UTC ? icaltimezone_get_utc_timezone() : zone;
    return t;
}

} // namespace ICalendarResourceLines

using namespace ICalendarResourceLines;

namespace {

// The place for the reason may be null: applyEdit() calls read() just to learn whether the object
// can be read.
QString fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return text;
}

// An occurrence as the object spells it: in UTC, in its zone, or on the wall clock.
QDateTime asSpelled(const icaltimetype& t)
{
    const QDate date(t.year, t.month, t.day);
    const QTime time = t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second);
    if (icaltime_is_utc(t))
        return QDateTime(date, time, Qt::UTC);
    if (t.zone) {
        auto* z = const_cast<icaltimezone*>(t.zone);
        const char* location = icaltimezone_get_location(z);
        QByteArray name(location ? location : icaltimezone_get_tzid(z));
        // Qt knows zones by their bare tz name, without the library's prefix.
        name.replace("/freeassociation.sourceforge.net/", "");
        const QTimeZone zone(name);
        if (zone.isValid())
            return QDateTime(date, time, zone);
    }
    // Floating times and zones Qt does not know end here. occurrenceTime() then gives them the
    // series' zone back, since it asks the QDateTime only whether it is UTC.
    return QDateTime(date, time);
}

// The one event UID of the object, or why there is none.
std::optional<QString> eventUid(const QByteArray& text, QString* error)
{
    const ObjectLines object(text);
    QStringList uids;
    // Changed occurrences carry the UID of their series, so a repeated UID counts once: a master
    // with two overrides has one UID.
    for (int event : object.events()) {
        const int line = object.property(event, "UID");
        const QString uid = line < 0 ? QString() : QString::fromUtf8(object.value(line)).trimmed();
        if (uid.isEmpty()) {
            fail(error, QStringLiteral("it holds an event without a UID."));
            return std::nullopt;
        }
        if (!uids.contains(uid))
            uids << uid;
    }
    if (uids.isEmpty()) {
        fail(error, QStringLiteral("it holds no event."));
        return std::nullopt;
    }
    if (uids.size() > 1) {
        fail(error, QStringLiteral("it holds %1 different events, not one.").arg(uids.size()));
        return std::nullopt;
    }
    return uids.first();
}

} // namespace

namespace ICalendarResource {

// Puts the row into a one-event StoredDay, so that the export's own eventComponent() can build the
// VEVENT. The result is also empty for a blank UID and for a key form that contradicts the day
// key.
QByteArray fromRow(const EventRow& row, const QString& uid)
{
    using namespace ICalendarMapping;
    ICalendarLibrary::setUpLibrary();
    const auto meaning = readDayKey(row.dayKey);
    const auto time = DateFormats::parseTime(row.timeName);
    const auto form = keyFormFromText(row.keyForm);
    if (!meaning || !time || (form && *form != meaning->form) || uid.trimmed().isEmpty())
        return {};
    // The event as the whole-calendar export finds it in the store.
    EventStore::StoredDay day;
    day.key = row.dayKey;
    const QString fold = row.timeName.toCaseFolded();
    day.locations.insert(fold, row.location);
    day.icons.insert(fold, QString::number(row.iconIndex));
    // The place in this array is the reminder's index; reminder() in the edit uses the same order.
    const QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
    for (int i = 0; i < 4; ++i)
        day.reminders[size_t(i)].insert(fold, *flags[i]);

    const LocalZone zone = localZone();
    const ICalendarLibrary::Component calendar = newCalendar(zone);
    icalcomponent* cal = calendar.get();
    const icaltimetype stamp = stampNow();
    icalcomponent* event = eventComponent(*meaning, day, row.timeName, *time, row.description, zone, stamp, "");
    // Replaces the value of the UID property the component already has, so there is still only
    // one.
    icalproperty_set_uid(icalcomponent_get_first_property(event, ICAL_UID_PROPERTY),
                         uid.trimmed().toUtf8().constData());
    // From here on the calendar owns the event and frees it along with itself.
    icalcomponent_add_component(cal, event);
    // The _r variant leaves the buffer to the caller, so it is copied before it is freed.
    char* raw = icalcomponent_as_ical_string_r(cal);
    const QByteArray text(raw);
    icalmemory_free_buffer(raw);
    return text;
}

std::optional<ReadEvent> read(const QByteArray& data, QString* error)
{
    using namespace ICalendarMapping;
    ICalendarLibrary::setUpLibrary();
    QByteArray text;
    if (!unfoldedText(data, &text, error))
        return std::nullopt;
    // Looks at the lines alone, so an object with several different events is turned away before
    // the library parses it.
    const auto uid = eventUid(text, error);
    if (!uid)
        return std::nullopt;
    QList<icalcomponent*> calendars;
    const ICalendarLibrary::Component root =
        parseCalendars(ICalendarBytes::dropUnreadProperties(text), &calendars, error);
    if (!root)
        return std::nullopt;
    if (calendars.size() != 1) {
        fail(error, QStringLiteral("it holds %1 calendars, not one.").arg(calendars.size()));
        return std::nullopt;
    }
    // The master is the VEVENT without a RECURRENCE-ID, wherever it stands among the others. There
    // must be exactly one.
    icalcomponent* master = nullptr;
    QList<icalcomponent*> overrides;
    for (icalcomponent* c = icalcomponent_get_first_component(calendars.first(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendars.first(), ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
            overrides << c;
        } else if (master) {
            fail(error, QStringLiteral("it holds the event twice."));
            return std::nullopt;
        } else {
            master = c;
        }
    }
    if (!master) {
        fail(error, QStringLiteral("it holds only changed occurrences of an event, not the event itself."));
        return std::nullopt;
    }

    LocalTimes times;
    const QDateTime now = Clock::now();
    RowTexts texts;
    qint64 repeatSteps = ICalendarRecurrence::kMaxFileRepeatSteps;
    icaltimetype occurrence = icaltime_null_time();
    ICalendar::ImportPlan plan;
    // The walk holds pointers to the locals above: the plan takes what was read, and occurrence
    // the start of a next occurrence.
    const ComponentWalk walk{&plan, LocalTimes::wall(now.date(), now.time()), &times, &texts, &repeatSteps, true,
                             &occurrence};
    readEvent(master, walk);
    if (!times.refusal().isEmpty()) {
        fail(error, times.refusal());
        return std::nullopt;
    }
    ReadEvent result;
    result.uid = *uid;
    // A holiday comes as date and text only, so the fields of its row are filled in here, with
    // midnight as the time.
    if (!plan.holidays.isEmpty()) {
        const QDate date = plan.holidays.first().first;
        result.holiday = true;
        result.row.description = plan.holidays.first().second;
        result.row.keyForm = keyFormText(KeyForm::Day);
        result.row.dayKey = texts.dayKey(date, KeyForm::Day);
        result.row.dateText = texts.dateText(date);
        result.row.timeName = texts.timeName(QTime(0, 0));
        return result;
    }
    if (plan.events.size() != 1) {
        // Stays unless the plan counted a reason other than otherReminderReason(); of several, the
        // last in the map's order is given.
        QString reason = QStringLiteral("it could not be read");
        for (auto it = plan.summary.leftOut.constBegin(); it != plan.summary.leftOut.constEnd(); ++it) {
            if (it.key() != otherReminderReason())
                reason = reasonForOne(it.key());
        }
        fail(error, QStringLiteral("it holds no event the calendar can show (%1).").arg(reason));
        return std::nullopt;
    }
    result.row = plan.events.first();
    // Zero means the store holds the event with its whole repeat; otherwise the row shows just one
    // occurrence.
    if (plan.summary.nextOccurrence == 0)
        return result;

    result.partial = true;
    icalproperty* startProperty = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    const icaltimetype start = icalproperty_get_dtstart(startProperty);
    const icaltimezone* zone = ICalendarRecurrence::zoneOf(master, startProperty, start);
    // An extra date in another zone is named in the series' own terms.
    if (zone && occurrence.zone && occurrence.zone != zone && !occurrence.is_date)
        occurrence = icaltime_convert_to_zone(occurrence, const_cast<icaltimezone*>(zone));
    result.occurrence = asSpelled(occurrence);
    // An occurrence changed on its own shows as changed.
    for (icalcomponent* override : std::as_const(overrides)) {
        if (!sameOccurrence(override, occurrence))
            continue;
        // Without its RECURRENCE-ID the override is read like a plain event. Removing a property
        // hands it to the caller, so it is freed here. Only the parsed tree changes, not the data.
        icalproperty* id = icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
        icalcomponent_remove_property(override, id);
        icalproperty_free(id);
        ICalendar::ImportPlan own;
        const ComponentWalk ownWalk{&own, walk.now, &times, &texts, &repeatSteps, true, nullptr};
        readEvent(override, ownWalk);
        // If the override does not read as one plain event, the row made from the master stays.
        // result.occurrence keeps the original start in either case, as applyEdit() finds the
        // override by it.
        if (own.events.size() == 1 && own.summary.nextOccurrence == 0)
            result.row = own.events.first();
        break;
    }
    return result;
}

} // namespace ICalendarResource
