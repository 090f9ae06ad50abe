// The user's edit of an event applied to the server's object, on the
// object's own content lines: what the calendar does not model (attendees,
// other alarms, exceptions, properties of other programs) and the folding of
// lines left alone stay byte for byte.
#include "calendar/ICalendarResource.h"

#include "calendar/ICalendarBytes.h"
#include "calendar/ICalendarLibrary.h"
#include "calendar/ICalendarRecurrence.h"
#include "calendar/ICalendarResource_p.h"
#include "calendar/ICalendar_p.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/TextCodec.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <climits>

using ICalendarRecurrence::LocalTimes;
using namespace ICalendarResourceLines;

namespace {

// The alarms the calendar shows, in EventStore::reminderKinds() order, as the export writes them.
const char* const kReminderTriggers[] = {"-P1D", "-P1W", "-P2W", "-P30D"};

// kind runs from 0 to 3, in the order of kReminderTriggers and of the numbers reminderKind()
// returns.
const QString& reminder(const EventRow& row, int kind)
{
    const QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
    return *flags[kind];
}

// Anything but exactly "Yes" counts as off, so a change from an empty flag to another such text is
// not an edit.
bool isSet(const QString& flag)
{
    return flag == QLatin1String("Yes");
}

// Splits at semicolons outside quotes: ;TZID="a;b";VALUE=DATE gives two parts. The loop runs one
// step past the end with a made-up semicolon, which closes the last part; the empty part before
// the leading semicolon is dropped.
QList<QByteArray> splitParameters(const QByteArray& parameters)
{
    QList<QByteArray> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= parameters.size(); ++i) {
        const char c = i < parameters.size() ? parameters.at(i) : ';';
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            if (i > start)
                parts << parameters.mid(start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

QByteArray parameterName(const QByteArray& parameter)
{
    return parameter.left(parameter.indexOf('=')).trimmed().toUpper();
}

// Each part that stays gets its semicolon back, so the result can stand directly behind a property
// name. Without VALUE, ;VALUE=DATE;X-A=1 becomes ;X-A=1.
QByteArray withoutParameters(const QByteArray& parameters, std::initializer_list<const char*> names)
{
    QByteArray out;
    for (const QByteArray& p : splitParameters(parameters)) {
        const QByteArray name = parameterName(p);
        if (std::none_of(names.begin(), names.end(), [&name](const char* n) { return name == n; }))
            out += ';' + p;
    }
    return out;
}

// The value comes back in upper case, to be compared with upper-case words; a missing parameter
// gives an empty one.
QByteArray parameterValue(const QByteArray& parameters, const char* name)
{
    for (const QByteArray& p : splitParameters(parameters)) {
        if (parameterName(p) == name)
            return p.mid(p.indexOf('=') + 1).trimmed().toUpper();
    }
    return {};
}

// The first date from near on (or near itself) that has the day key.
QDate dateNear(const ICalendarMapping::DayKeyMeaning& key, const QDate& near)
{
    switch (key.form) {
    case KeyForm::Day:
        return key.date;
    case KeyForm::Weekly:
        return ICalendarRecurrence::firstWeekdayFrom(near, key.weekday);
    case KeyForm::Monthly:
        // Months without that day are passed over: day 31 looked for from April gives 31 May.
        for (int m = 0; m < 13; ++m) {
            const QDate month = QDate(near.year(), near.month(), 1).addMonths(m);
            const QDate date(month.year(), month.month(), key.date.day());
            if (date.isValid())
                return date;
        }
        break;
    case KeyForm::Yearly:
        // Nine years reach over the longest gap between leap days: looked for from 2097, 29
        // February is found in 2104, because 2100 has none.
        for (int y = near.year(); y < near.year() + 9; ++y) {
            const QDate date(y, key.date.month(), key.date.day());
            if (date.isValid())
                return date;
        }
        break;
    }
    return {};
}

// T and Z are quoted because the format would otherwise take the T for a time zone field.
QByteArray stampNow()
{
    const QDateTime now = Clock::now().toUTC();
    return now.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// Replacements of the object's lines, put together at the end.
class LineEdit
{
public:
    // Every line number given to the edit is one of the unedited object, so earlier edits never
    // shift later ones. The object is held by reference and must outlive the edit.
    explicit LineEdit(const ObjectLines& object) : m_object(object), m_break(object.lineBreak()) {}

    const ObjectLines& object() const { return m_object; }
    const QByteArray& lineBreak() const { return m_break; }
    int changes() const { return m_changes; }

    // Takes the content unfolded and without a line break. A second replacement of the same line
    // takes the place of the first.
    void replace(int line, const QByteArray& content)
    {
        m_replaced.insert(line, fold(content, m_break));
        ++m_changes;
    }
    // An empty replacement stands for a removed line; text inserted before that line is still
    // written.
    void remove(int line)
    {
        m_replaced.insert(line, QByteArray());
        ++m_changes;
    }
    void insertBefore(int line, const QByteArray& content) { insertRawBefore(line, fold(content, m_break)); }
    // Insertions before the same line add up in the order of the calls, which setReminder() relies
    // on. Raw text has to bring its own folding and line breaks. The line must exist, as result()
    // only visits lines of the object.
    void insertRawBefore(int line, const QByteArray& raw)
    {
        m_inserted[line] += raw;
        ++m_changes;
    }

    QByteArray result() const
    {
        QByteArray out;
        out.reserve(m_object.bytes().size() + 1024);
        for (int i = 0; i < m_object.lines.size(); ++i) {
            out += m_inserted.value(i);
            // A lookup instead of value(), since a removed line has an empty entry and must not be
            // mistaken for an untouched one. Lines without an entry are copied with their original
            // bytes.
            const auto it = m_replaced.constFind(i);
            out += it != m_replaced.constEnd() ? *it : m_object.raw(i);
        }
        return out;
    }

private:
    const ObjectLines& m_object;
    QByteArray m_break;
    QHash<int, QByteArray> m_replaced;
    QHash<int, QByteArray> m_inserted;
    int m_changes = 0;
};

// A start or end as the component spells it.
struct TimeForm
{
    // -1 also stands for a property that is there but holds no valid time.
    int line = -1;
    QByteArray parameters;
    icaltimetype time = icaltime_null_time();
    const icaltimezone* zone = nullptr; // none: all day, floating, or a zone nobody knows (read as local)
};

// Takes the parameters from the object's line and the value from the library, both from the first
// property of that name. Unless both are there and the time is valid, the form comes back empty
// with line -1.
TimeForm timeForm(const ObjectLines& object, int component, icalcomponent* ical, const char* name,
                  icalproperty_kind kind)
{
    TimeForm form;
    form.line = object.property(component, name);
    icalproperty* p = icalcomponent_get_first_property(ical, kind);
    if (form.line < 0 || !p)
        return TimeForm();
    form.parameters = object.parameters(form.line);
    form.time = kind == ICAL_DTEND_PROPERTY ? icalproperty_get_dtend(p) : icalproperty_get_dtstart(p);
    if (!ICalendarRecurrence::validTime(form.time))
        return TimeForm();
    form.zone = ICalendarRecurrence::zoneOf(ical, p, form.time);
    return form;
}

struct Moved
{
    QByteArray start; // the DTSTART line
    QByteArray end;   // the DTEND line, when there is one
    // In the object's zone, not the local one; applyEdit() takes the day of a new repeat rule from
    // it.
    icaltimetype newStart = icaltime_null_time();
};

// The start moved to a local wall-clock time in its own form (a date stays
// a date at midnight; at any other time it becomes UTC), the end with it.
Moved moveTo(const TimeForm& start, const TimeForm& end, const QDateTime& wall)
{
    Moved moved;
    const qint64 newSecs = localSecs(wall);
    const QDate startDate(start.time.year, start.time.month, start.time.day);
    QByteArray parameters = start.parameters;
    // Only an all-day start moved to midnight remains a date. This one decision also settles which
    // form a date end gets below.
    const bool staysDate = start.time.is_date && wall.time() == QTime(0, 0);
    if (staysDate) {
        moved.newStart = icaltime_null_date();
        moved.newStart.year = wall.date().year();
        moved.newStart.month = wall.date().month();
        moved.newStart.day = wall.date().day();
    } else if (start.time.is_date) {
        // VALUE=DATE would contradict a date with a time, and a UTC value carries no TZID. An
        // all-day event moved to 10:00 in Berlin in January becomes 090000Z.
        parameters = withoutParameters(parameters, {"VALUE", "TZID"});
        moved.newStart = inZone(newSecs, nullptr, true);
    } else {
        // The parameters stay, so the time has to be spelled in the zone they name: 15:00 in
        // Berlin in January is written as 090000 for America/New_York.
        moved.newStart = inZone(newSecs, start.zone, icaltime_is_utc(start.time));
    }
    moved.start = "DTSTART" + parameters + ':' + spell(moved.newStart);
    // Without a DTEND line, moved.end stays empty and callers leave the end alone. A DURATION
    // counts from the start and so moves with it.
    if (end.line < 0)
        return moved;
    QByteArray endParameters = end.parameters;
    icaltimetype newEnd;
    if (end.time.is_date && staysDate) {
        newEnd = end.time;
        // Moved by whole days: with the start going from the 10th to the 15th, an end on the 12th
        // becomes the 17th.
        icaltime_adjust(&newEnd, int(startDate.daysTo(wall.date())), 0, 0, 0);
    } else if (end.time.is_date) {
        endParameters = withoutParameters(endParameters, {"VALUE", "TZID"});
        // The all-day length is kept as days of 86400 seconds: from the 10th to the 12th makes
        // 172800 seconds after the new start.
        const qint64 length = startDate.daysTo(QDate(end.time.year, end.time.month, end.time.day)) * 86400;
        newEnd = inZone(newSecs + length, nullptr, true);
    } else {
        // The length is elapsed time between two instants, each read in its own zone: 09:00 in
        // Berlin to 10:00 in London on one day is two hours. The new end is written in the end's
        // own zone.
        const qint64 length = secsOf(end.time, end.zone) - secsOf(start.time, start.zone);
        newEnd = inZone(newSecs + length, end.zone, icaltime_is_utc(end.time) || start.time.is_date);
    }
    moved.end = "DTEND" + endParameters + ':' + spell(newEnd);
    return moved;
}

// Which of the calendar's reminders an alarm is (-1: none), counted from the start.
int reminderKind(const ObjectLines& object, int alarm)
{
    // Judged by the trigger alone, whatever the alarm's action is. An absolute time, or one
    // counted from the end, is none of the calendar's reminders.
    const int line = object.property(alarm, "TRIGGER");
    if (line < 0)
        return -1;
    const QByteArray parameters = object.parameters(line);
    if (parameterValue(parameters, "VALUE") == "DATE-TIME" || parameterValue(parameters, "RELATED") == "END")
        return -1;
    const icaldurationtype d = icaldurationtype_from_string(object.value(line).trimmed().constData());
    if (icaldurationtype_is_bad_duration(d))
        return -1;
    // Triggers before the start are negative, so the sign is turned: -P1D is -86400 and gives
    // 86400. The spelling does not matter, -PT24H is the same reminder.
    const qint64 before = -qint64(icaldurationtype_as_int(d));
    if (before == 86400)
        return 0;
    if (before == 7 * 86400)
        return 1;
    if (before == 14 * 86400)
        return 2;
    // A month may be written as 28 to 31 days, so -P4W counts as well as the export's -P30D.
    if (before >= 28 * 86400 && before <= 31 * 86400)
        return 3;
    return -1;
}

bool isDisplayAlarm(const ObjectLines& object, int alarm)
{
    const int line = object.property(alarm, "ACTION");
    return line >= 0 && object.value(line).trimmed().toUpper() == "DISPLAY";
}

// Tells a missing property (nothing) from an empty one (an empty text).
std::optional<QString> textOf(const ObjectLines& object, int component, const QByteArray& name)
{
    const int line = object.property(component, name);
    if (line < 0)
        return std::nullopt;
    return unescapeText(object.value(line));
}

// A text property set to the value, or removed for an empty one.
void setText(LineEdit& edit, int component, const QByteArray& name, const QString& value)
{
    const ObjectLines& object = edit.object();
    const int line = object.property(component, name);
    // An empty value leaves no empty property behind, and adds none where there was none.
    if (value.isEmpty()) {
        if (line >= 0)
            edit.remove(line);
        return;
    }
    // An alternative text elsewhere would say what the old text said.
    const QByteArray parameters = line < 0 ? QByteArray() : withoutParameters(object.parameters(line), {"ALTREP"});
    // Other parameters, such as a LANGUAGE, stay with the new text.
    const QByteArray content = name + parameters + ':' + escapeText(value);
    if (line >= 0)
        edit.replace(line, content);
    else
        edit.insertBefore(object.firstChildLine(component), content);
}

// The event's text as a summary (its first line) and a description, in the
// way the object already splits them: the whole text, or the lines after the summary.
void setTexts(LineEdit& edit, int component, QString text)
{
    // Brings the text to plain \n first, since the split into lines and the comparisons below look
    // for that alone.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const ObjectLines& object = edit.object();
    const QString oldSummary = textOf(object, component, "SUMMARY").value_or(QString());
    const auto oldDescription = textOf(object, component, "DESCRIPTION");
    const QString summary = text.section(QLatin1Char('\n'), 0, 0);
    const bool lines = text.contains(QLatin1Char('\n'));
    // With SUMMARY "Lunch", a DESCRIPTION "Bring cake" stands apart, while "Lunch\nBring cake"
    // repeats the whole text. A blank description, one equal to the summary, or a blank summary
    // does not count as apart.
    const bool apart = oldDescription && !oldDescription->trimmed().isEmpty() && *oldDescription != oldSummary
        && !oldSummary.trimmed().isEmpty() && !oldDescription->startsWith(oldSummary + QLatin1Char('\n'));
    // Stays empty for a one-line text, which removes an old description unless that one just
    // repeated the summary.
    QString description;
    // Only the later lines are written if eventText() puts the two back together to the same text;
    // otherwise the description takes the whole text and nothing the user typed is lost.
    if (apart && lines && ICalendarMapping::eventText(summary, text.section(QLatin1Char('\n'), 1)) == text)
        description = text.section(QLatin1Char('\n'), 1);
    else if (lines)
        description = text;
    else if (oldDescription && *oldDescription == oldSummary)
        description = summary;
    // Compared in unescaped form, so a line that already says the same keeps its bytes and is not
    // counted as a change.
    if (summary != oldSummary)
        setText(edit, component, "SUMMARY", summary);
    if (description != oldDescription.value_or(QString()))
        setText(edit, component, "DESCRIPTION", description);
}

void setIcon(LineEdit& edit, int component, int icon)
{
    const ObjectLines& object = edit.object();
    const QByteArray name(ICalendarBytes::kIconProperty);
    const int line = object.property(component, name);
    // The same number leaves the line as it is. A value that is not a number reads as 0.
    if (line >= 0 && object.value(line).trimmed().toInt() == icon)
        return;
    // Zero or less stands for no icon, which is written as no property at all.
    if (icon <= 0) {
        if (line >= 0)
            edit.remove(line);
        return;
    }
    const QByteArray content =
        name + (line < 0 ? QByteArray() : object.parameters(line)) + ':' + QByteArray::number(icon);
    if (line >= 0)
        edit.replace(line, content);
    else
        edit.insertBefore(object.firstChildLine(component), content);
}

// Adds or removes the display alarms of the calendar's reminders; other alarms stay.
void setReminder(LineEdit& edit, int component, int kind, bool on, const QString& summary)
{
    // Finds alarms by their time before the start. Any alarm at that time, an e-mail one too,
    // makes the reminder present, so switching on adds no second one. Switching off removes every
    // matching display alarm and leaves alarms with other actions in place.
    const ObjectLines& object = edit.object();
    bool present = false;
    for (int child : object.components.at(component).children) {
        const ICalendarResourceLines::Component& alarm = object.components.at(child);
        if (alarm.kind != "VALARM" || reminderKind(object, child) != kind)
            continue;
        present = true;
        if (!on && isDisplayAlarm(object, child)) {
            // The whole block goes, BEGIN and END included, as a part of it left over would break
            // the nesting.
            for (int i = alarm.begin; i <= alarm.end; ++i)
                edit.remove(i);
        }
    }
    if (on && !present) {
        // All five lines go in before the event's END and keep their order, which puts the new
        // alarm behind those already there.
        const int end = object.components.at(component).end;
        edit.insertBefore(end, "BEGIN:VALARM");
        edit.insertBefore(end, "ACTION:DISPLAY");
        edit.insertBefore(end, QByteArray("TRIGGER:") + kReminderTriggers[kind]);
        edit.insertBefore(end, "DESCRIPTION:" + escapeText(summary));
        edit.insertBefore(end, "END:VALARM");
    }
}

// A changed component says so: its sequence goes up and its stamps are now.
void touch(LineEdit& edit, int component)
{
    // Changes only lines that exist; an object without SEQUENCE or LAST-MODIFIED gets none.
    const ObjectLines& object = edit.object();
    const int sequence = object.property(component, "SEQUENCE");
    bool ok = false;
    // ok stays false for a missing line and for an unreadable number, and the sequence is then
    // left alone. INT_MAX is left out because adding one would overflow.
    const int n = sequence < 0 ? 0 : object.value(sequence).trimmed().toInt(&ok);
    if (ok && n >= 0 && n < INT_MAX)
        edit.replace(sequence, "SEQUENCE" + object.parameters(sequence) + ':' + QByteArray::number(n + 1));
    for (const char* name : {"DTSTAMP", "LAST-MODIFIED"}) {
        const int line = object.property(component, name);
        // The stamp is written in UTC, so a TZID or VALUE from before would no longer fit it.
        if (line >= 0)
            edit.replace(line, name + withoutParameters(object.parameters(line), {"TZID", "VALUE"}) + ':' + stampNow());
    }
}

// The object as lines and as the library reads it, its events paired up.
struct Parsed
{
    // The line model needs the bytes as they came, the library gets them unfolded. If anything
    // fails, master stays -1, which applyEdit() takes as not editable.
    explicit Parsed(const QByteArray& bytes) : object(bytes)
    {
        if (!object.ok())
            return;
        root.reset(icalparser_parse_string(ICalendarBytes::unfold(bytes).constData()));
        // The parser can return the calendar itself or a root component around it; both are
        // accepted.
        icalcomponent* cal = root && icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT
            ? root.get()
            : (root ? icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT) : nullptr);
        QList<icalcomponent*> found;
        for (icalcomponent* c = cal ? icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT) : nullptr; c;
             c = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT))
            found << c;
        const QList<int> lines = object.events();
        // Lines and library events are paired by position alone. With different counts a pair
        // could join the wrong two, so none is made.
        if (found.size() != lines.size())
            return;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            events.insert(lines.at(i), found.at(i));
            // The first event without a RECURRENCE-ID is the master; read() has already refused
            // objects with two.
            if (!icalcomponent_get_first_property(found.at(i), ICAL_RECURRENCEID_PROPERTY) && master < 0)
                master = lines.at(i);
        }
    }
    // The changed occurrence of that start, or -1.
    int changedOf(const icaltimetype& occurrence) const
    {
        // The keys are component indexes of the line model, as LineEdit's helpers take them.
        for (auto it = events.constBegin(); it != events.constEnd(); ++it) {
            if (it.key() != master && sameOccurrence(it.value(), occurrence))
                return it.key();
        }
        return -1;
    }
    TimeForm start(int event) const
    {
        return timeForm(object, event, events.value(event), "DTSTART", ICAL_DTSTART_PROPERTY);
    }
    TimeForm end(int event) const { return timeForm(object, event, events.value(event), "DTEND", ICAL_DTEND_PROPERTY); }

    ObjectLines object;
    // Owns the tree the pointers in events lead into, so it has to live as long as they are used.
    ICalendarLibrary::Component root;
    QHash<int, icalcomponent*> events;
    int master = -1;
};

// The series' master copied as the changed occurrence: no repeat of its
// own, the occurrence's original start as its RECURRENCE-ID, the new start.
QByteArray changedOccurrence(const Parsed& parsed, const QDateTime& occurrence, const QDateTime& wall)
{
    // Walks the master's lines from BEGIN to END and copies them, changing just those that make it
    // a single occurrence. Texts, attendees and alarms come along as they stand in the master.
    const ObjectLines& object = parsed.object;
    const int master = parsed.master;
    const TimeForm start = parsed.start(master);
    // The length is taken from the master's start and end, which is the length of every unchanged
    // occurrence.
    const Moved moved = moveTo(start, parsed.end(master), wall);
    const icaltimetype original = occurrenceTime(occurrence, start.time, start.zone);
    const QByteArray lineBreak = object.lineBreak();
    QByteArray out;
    for (int i = object.components.at(master).begin; i <= object.components.at(master).end; ++i) {
        const QByteArray& name = object.lines.at(i).name;
        // The owner check copies alarms untouched, even where their properties share a name with
        // one handled below.
        if (object.owner.at(i) != master || i == object.components.at(master).begin
            || i == object.components.at(master).end) {
            out += object.raw(i);
        } else if (name == "RRULE" || name == "RDATE" || name == "EXDATE" || name == "EXRULE") {
            // With a rule or dates of its own the copy would be a second series instead of one
            // occurrence.
            continue;
        } else if (i == start.line) {
            out += fold(moved.start, lineBreak);
            // Uses the parameters of the old DTSTART, so both agree in zone and value type. Moving
            // 12 March 09:00 to 13 March 11:00 gives DTSTART 20240313T110000 and RECURRENCE-ID
            // 20240312T090000, each with the series' TZID.
            out += fold("RECURRENCE-ID" + start.parameters + ':' + spell(original), lineBreak);
        } else if (name == "DTEND" && !moved.end.isEmpty()) {
            out += fold(moved.end, lineBreak);
        } else if (name == "DTSTAMP" || name == "LAST-MODIFIED") {
            out +=
                fold(name + withoutParameters(object.parameters(i), {"TZID", "VALUE"}) + ':' + stampNow(), lineBreak);
        } else {
            out += object.raw(i);
        }
    }
    return out;
}

} // namespace

namespace ICalendarResource {

// Finds out what the user changed, edits the texts and reminders first, then the start, then the
// stamps, and reads the result back. An empty result means the edit could not be made; the caller
// must not take it for an object.
QByteArray applyEdit(const QByteArray& original, const ReadEvent& before, const EventRow& after)
{
    using ICalendarMapping::readDayKey;
    ICalendarLibrary::setUpLibrary();
    const EventRow& was = before.row;
    const bool textChanged = after.description != was.description;
    const bool locationChanged = after.location != was.location;
    const bool iconChanged = after.iconIndex != was.iconIndex;
    std::array<bool, 4> reminderChanged{};
    bool anyReminder = false;
    // Compared as on or off, one kind at a time, so only reminders the user switched are touched.
    for (int k = 0; k < 4; ++k)
        anyReminder |= reminderChanged[size_t(k)] = isSet(reminder(after, k)) != isSet(reminder(was, k));
    // The day key is compared without regard to case and the time by its minutes, so another
    // spelling of the same start is no edit.
    const bool startChanged = after.keyForm != was.keyForm || after.dayKey.compare(was.dayKey, Qt::CaseInsensitive) != 0
        || EventStore::minutesOf(after.timeName) != EventStore::minutesOf(was.timeName);
    // Returned before the conversion to UTF-8 below, so an unchanged event keeps every byte.
    if (!textChanged && !locationChanged && !iconChanged && !anyReminder && !startChanged)
        return original;

    const QByteArray bytes = TextCodec::toUtf8(original);
    if (!read(bytes, nullptr))
        return {};
    const auto key = readDayKey(after.dayKey);
    const auto time = DateFormats::parseTime(after.timeName);
    const auto form = keyFormFromText(after.keyForm);
    // A key or time that does not read stops only an edit of the start; changes to texts alone
    // need neither.
    if (startChanged && (!key || !time || (form && *form != key->form)))
        return {};
    const Parsed parsed(bytes);
    if (parsed.master < 0)
        return {};
    const TimeForm masterStart = parsed.start(parsed.master);
    if (masterStart.line < 0)
        return {};
    LocalTimes times;
    // Has a meaning for partial events only, as read() sets before.occurrence for no others; each
    // use below is behind that condition.
    const icaltimetype occurrence = occurrenceTime(before.occurrence, masterStart.time, masterStart.zone);
    const int changed = before.partial ? parsed.changedOf(occurrence) : -1;

    LineEdit edit(parsed.object);
    // Texts go to the master and, if the occurrence shown has an override, to that as well, since
    // the override is what the user sees. Other overrides keep their texts.
    QList<int> targets{parsed.master};
    if (changed >= 0)
        targets << changed;
    const QString summary = after.description.section(QLatin1Char('\n'), 0, 0);
    QSet<int> touched;
    for (int target : std::as_const(targets)) {
        // The count before the edits tells afterwards whether this component changed at all, and
        // only then does it get a new sequence and stamps.
        const int changes = edit.changes();
        if (textChanged)
            setTexts(edit, target, after.description);
        // Compared with each target's own location, because an override may already have the new
        // one.
        if (locationChanged && textOf(parsed.object, target, "LOCATION").value_or(QString()) != after.location)
            setText(edit, target, "LOCATION", after.location);
        if (iconChanged)
            setIcon(edit, target, after.iconIndex);
        for (int k = 0; k < 4; ++k) {
            if (reminderChanged[size_t(k)])
                setReminder(edit, target, k, isSet(reminder(after, k)), summary);
        }
        if (edit.changes() != changes)
            touched << target;
    }

    QDateTime wall;
    bool newOccurrence = false;
    if (startChanged) {
        const TimeForm& start = masterStart;
        if (before.partial) {
            // The search for the new date starts from the occurrence's local day, not from the
            // start of the series, which may lie years back.
            const QDate near = times.toLocal(occurrence, occurrence.zone).date();
            wall = LocalTimes::wall(dateNear(*key, near), *time);
            if (changed >= 0) {
                // The override exists already, so its start and end move in place and its
                // RECURRENCE-ID goes on naming the original start.
                const Moved moved = moveTo(parsed.start(changed), parsed.end(changed), wall);
                edit.replace(parsed.start(changed).line, moved.start);
                if (!moved.end.isEmpty())
                    edit.replace(parsed.end(changed).line, moved.end);
                touched << changed;
            } else {
                // Put off until the other edits are in the bytes, because the override is copied
                // from the master and has to carry the new texts.
                newOccurrence = true;
            }
        } else {
            // Searching from the old start keeps the series near where it began: one from Monday 4
            // March 2024 changed to Wednesdays starts on 6 March.
            const QDate near = times.toLocal(start.time, start.zone).date();
            wall = LocalTimes::wall(dateNear(*key, near), *time);
            const TimeForm end = parsed.end(parsed.master);
            const Moved moved = moveTo(start, end, wall);
            edit.replace(start.line, moved.start);
            if (!moved.end.isEmpty())
                edit.replace(end.line, moved.end);
            // The repeat follows the key form and the day the start now falls on.
            const int rule = parsed.object.property(parsed.master, "RRULE");
            const auto wasForm = keyFormFromText(was.keyForm);
            // A single day has no repeat, so an old rule goes.
            if (key->form == KeyForm::Day) {
                if (rule >= 0)
                    edit.remove(rule);
            } else if (rule < 0 || wasForm != key->form || after.dayKey.compare(was.dayKey, Qt::CaseInsensitive) != 0) {
                // The rule has to name the day DTSTART is written with, which may not be the local
                // one: Monday 00:30 in Berlin in January is Sunday 23:30 in UTC, so a weekly rule
                // there says Sunday. A change of the time alone does not come here and keeps the
                // old rule with its count or interval.
                const QDate day(moved.newStart.year, moved.newStart.month, moved.newStart.day);
                icalrecurrencetype repeat = ICalendarMapping::repeatRule({key->form, day, day.dayOfWeek()});
                char* text = icalrecurrencetype_as_string_r(&repeat);
                const QByteArray content = QByteArray("RRULE:") + text;
                icalmemory_free_buffer(text);
                if (rule >= 0)
                    edit.replace(rule, content);
                else
                    edit.insertBefore(start.line + 1, content);
            }
            touched << parsed.master;
        }
    }
    // Runs after all other edits and once per component, as touched is a set, so an edit of
    // several fields raises the sequence by one.
    for (int component : std::as_const(touched))
        touch(edit, component);
    QByteArray result = edit.result();

    if (newOccurrence) {
        // Made from the master as edited above, after it.
        const Parsed edited(result);
        if (edited.master < 0)
            return {};
        LineEdit add(edited.object);
        // There is a line behind the master's END, as at least the calendar's END follows. The
        // copy is inserted raw because its lines are folded already.
        add.insertRawBefore(edited.object.components.at(edited.master).end + 1,
                            changedOccurrence(edited, before.occurrence, wall));
        result = add.result();
    }
    // The result is given out only if it still reads as one event.
    return read(result, nullptr) ? result : QByteArray();
}

} // namespace ICalendarResource
