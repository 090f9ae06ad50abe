// The iCalendar export: every stored event and holiday as a VEVENT.
#include "calendar/ICalendar.h"

#include "calendar/EventStore.h"
#include "calendar/ICalendarBytes.h"
#include "calendar/ICalendarLibrary.h"
#include "calendar/ICalendarRecurrence.h"
#include "calendar/ICalendar_p.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/SaveFile.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "holidays/HolidayStore.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimeZone>

#include <libical/ical.h>

#include <array>
#include <cstdio>
#include <optional>

using ICalendarBytes::kIconProperty;
using ICalendarLibrary::Component;
using ICalendarLibrary::counted;
using ICalendarRecurrence::firstWeekdayFrom;
using ICalendarRecurrence::kRepeatAnchor;
using ICalendarMapping::DayKeyMeaning;
using ICalendarMapping::LocalZone;
using ICalendarMapping::eventComponent;
using ICalendarMapping::localZone;
using ICalendarMapping::newCalendar;
using ICalendarMapping::readDayKey;
using ICalendarMapping::stampNow;
using ICalendarMapping::toIcalDateTime;

namespace {

// Monday first, indexed by DayKeyMeaning::weekday less one, which runs from 1 for Monday to 7 for
// Sunday. The codes go into the UIDs of weekly events, so changing one would give those events new
// identities in programs that already hold them.
const char* const kWeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// Reminder offsets in days, in EventStore::reminderKinds() order. iCalendar
// has no months; a month before goes out as 30 days.
constexpr std::array<int, 4> kReminderDays = {1, 7, 14, 30};

// The _r form of the call hands over a buffer that the caller owns. Its text is copied first, then
// it is freed with the library's own function. The component itself stays with the caller.
QByteArray asText(icalcomponent* component)
{
    char* raw = icalcomponent_as_ical_string_r(component);
    const QByteArray text(raw);
    icalmemory_free_buffer(raw);
    return text;
}

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// The null date already carries is_date, so the library writes a bare date without a time, as
// all-day events need.
icaltimetype toIcalDate(const QDate& date)
{
    icaltimetype t = icaltime_null_date();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    return t;
}

} // namespace

namespace ICalendarMapping {

// The result has no zone, which iCalendar reads as floating local time. The caller adds UTC or a
// TZID parameter where it has one. Seconds are cleared because event times are kept to the minute;
// stampNow puts them back for its own use.
icaltimetype toIcalDateTime(const QDate& date, const QTime& time)
{
    icaltimetype t = icaltime_null_time();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.hour = time.hour();
    t.minute = time.minute();
    t.second = 0;
    t.is_date = 0;
    return t;
}

// Ends in one of three ways: UTC, a zone the library knows with its id and VTIMEZONE, or an empty
// zone. With the empty one eventComponent writes floating times, so the export still works on a
// system whose zone has no name or is unknown to the library.
LocalZone localZone()
{
    LocalZone zone;
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty())
        return zone;
    if (ICalendarLibrary::isUtcName(id)) {
        zone.utc = true;
        return zone;
    }
    icaltimezone* builtin = icaltimezone_get_builtin_timezone(id.constData());
    icalcomponent* source = builtin ? icaltimezone_get_component(builtin) : nullptr;
    if (!source)
        return zone;
    zone.tzid = id;
    // A copy, because the original belongs to the library's zone table: the TZID is changed below,
    // and newCalendar hands the component to a calendar that will free it.
    zone.vtimezone = icalcomponent_new_clone(source);
    // The library's own prefix would hide the well-known name from other programs.
    if (icalproperty* p = icalcomponent_get_first_property(zone.vtimezone, ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(p, id.constData());
    return zone;
}

// Gives an empty calendar that holds just the head. The calendar takes zone.vtimezone over and
// frees it with itself, so one LocalZone with a VTIMEZONE serves one calendar.
ICalendarLibrary::Component newCalendar(const LocalZone& zone)
{
    ICalendarLibrary::Component calendar(icalcomponent_new_vcalendar());
    icalcomponent* cal = calendar.get();
    icalcomponent_add_property(cal, icalproperty_new_prodid(kProductId));
    icalcomponent_add_property(cal, icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal, icalproperty_new_calscale("GREGORIAN"));
    if (zone.vtimezone)
        icalcomponent_add_component(cal, zone.vtimezone);
    return calendar;
}

// The current moment in UTC, the form iCalendar asks of DTSTAMP. The export takes it once, so that
// its events and holidays share one stamp.
icaltimetype stampNow()
{
    const QDateTime now = Clock::now().toUTC();
    icaltimetype stamp = toIcalDateTime(now.date(), now.time());
    stamp.second = now.time().second();
    stamp.zone = icaltimezone_get_utc_timezone();
    return stamp;
}

// Reads a stored day key back into its form and date, trying weekday name, day of the month, month
// and day, then full date. Apart from the weekday names, a key counts only if writing the result
// again gives the key back, so a key written under other regional settings is mostly turned down
// instead of being read as another day. Without a match the result is empty, and the export counts
// the events as skipped.
std::optional<DayKeyMeaning> readDayKey(const QString& key)
{
    const FormatSettings& fs = DateFormats::current();
    for (int i = 0; i < fs.shortDayNames.size() && i < 7; ++i) {
        // The names start with Sunday, while weekdays here count from Monday: index 0 becomes 7,
        // and index 3 stays 3, Wednesday.
        if (key.compare(fs.shortDayNames.at(i), Qt::CaseInsensitive) == 0)
            return DayKeyMeaning{KeyForm::Weekly, {}, i == 0 ? 7 : i};
    }
    bool ok = false;
    const int day = key.toInt(&ok);
    // The comparison with the number written afresh turns down "07" or "+7", which toInt would
    // take. January 2000 serves as the month because it has all 31 days.
    if (ok && day >= 1 && day <= 31 && key == QString::number(day))
        return DayKeyMeaning{KeyForm::Monthly, QDate(2000, 1, day), 0};
    const QStringList parts = key.split(fs.dateSeparator);
    if (parts.size() == 2) {
        bool okMonth = false;
        bool okDay = false;
        const int m = parts.at(0).toInt(&okMonth);
        const int d = parts.at(1).toInt(&okDay);
        // 2000 is a leap year, so a key for 29 February is a valid date. A part that is not a
        // number becomes 0, which makes the date invalid and lets the key fall through to the full
        // date below.
        const QDate date(2000, okMonth ? m : 0, okDay ? d : 0);
        if (date.isValid() && EventStore::dayKey(date, KeyForm::Yearly) == key)
            return DayKeyMeaning{KeyForm::Yearly, date, 0};
    }
    if (const auto date = DateFormats::parseDate(key)) {
        if (EventStore::dayKey(*date, KeyForm::Day).compare(key, Qt::CaseInsensitive) == 0)
            return DayKeyMeaning{KeyForm::Day, *date, 0};
    }
    return std::nullopt;
}

} // namespace ICalendarMapping

namespace {

// The event owns the property from here on and frees it with itself.
void addText(icalcomponent* event, icalproperty* property)
{
    icalcomponent_add_property(event, property);
}

// Adds a display alarm a number of days before the start, the point a trigger counts from when it
// names no other. Whole weeks go out as weeks: 14 days become -P2W, while 1 and 30 become -P1D and
// -P30D.
void addAlarm(icalcomponent* event, int days, const QByteArray& summary)
{
    icalcomponent* alarm = icalcomponent_new_valarm();
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger;
    // A null time tells the library that the trigger is a duration. readReminders uses the same
    // test on the way back in.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    trigger.duration.is_neg = 1;
    if (days % 7 == 0)
        trigger.duration.weeks = unsigned(days / 7);
    else
        trigger.duration.days = unsigned(days);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_property(alarm, icalproperty_new_description(summary.constData()));
    icalcomponent_add_component(event, alarm);
}

// The UID of a stored event: its key form, day and time and the calendar's own part.
QByteArray eventUidText(const DayKeyMeaning& meaning, const QTime& time, const char* uidPart)
{
    const QDate start = meaning.date;
    // The longest form is the yearly one: 17 characters up to the last hyphen, 16 of uidPart and
    // 10 of "@chronvale" make 43. A longer uidPart or prefix has to keep within 63, since snprintf
    // cuts off the rest and different events could then share a UID.
    char uid[64];
    switch (meaning.form) {
    case KeyForm::Day:
        // An event on 5 March 2024 at 9:30 starts with "20240305T0930-". The event's text is not
        // part of the UID, so an event keeps its UID when only its text changes.
        std::snprintf(uid, sizeof uid, "%04d%02d%02dT%02d%02d-%s@chronvale", start.year(), start.month(), start.day(),
                      time.hour(), time.minute(), uidPart);
        break;
    case KeyForm::Weekly:
        std::snprintf(uid, sizeof uid, "weekly-%s-%02d%02d-%s@chronvale", kWeekdayCodes[meaning.weekday - 1],
                      time.hour(), time.minute(), uidPart);
        break;
    case KeyForm::Monthly:
        std::snprintf(uid, sizeof uid, "monthly-%d-%02d%02d-%s@chronvale", start.day(), time.hour(), time.minute(),
                      uidPart);
        break;
    case KeyForm::Yearly:
        std::snprintf(uid, sizeof uid, "yearly-%02d%02d-%02d%02d-%s@chronvale", start.month(), start.day(), time.hour(),
                      time.minute(), uidPart);
        break;
    }
    return QByteArray(uid);
}

// The prefix keeps a holiday's UID apart from that of an event on the same day: 1 May 2024 gives
// "holiday-20240501-" and then the calendar's own part.
QString holidayUidText(const QDate& date, const char* uidPart)
{
    return QStringLiteral("holiday-") + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
        + QLatin1String(uidPart) + QStringLiteral("@chronvale");
}

} // namespace

namespace ICalendarMapping {

// The rule for a repeating key form, without a count or an end, so it repeats for ever. Clearing
// fills the BY lists with end marks, so setting the first entry makes a list of one. The Day form
// leaves the rule without a frequency; eventComponent does not ask for one there.
icalrecurrencetype repeatRule(const DayKeyMeaning& meaning)
{
    struct icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    switch (meaning.form) {
    case KeyForm::Day:
        break;
    case KeyForm::Weekly:
        // The weekday turns from Monday first to Sunday first: Monday is 1 % 7 + 1 = 2, Sunday 7 %
        // 7 + 1 = 1.
        rule.freq = ICAL_WEEKLY_RECURRENCE;
        // With no position, a BYDAY entry is the weekday itself (Sunday 1).
        rule.by_day[0] = short(meaning.weekday % 7 + 1);
        break;
    case KeyForm::Monthly:
        rule.freq = ICAL_MONTHLY_RECURRENCE;
        // For a day such as 31 the rule skips the months that lack it, as iCalendar defines
        // BYMONTHDAY.
        rule.by_month_day[0] = short(meaning.date.day());
        break;
    case KeyForm::Yearly:
        rule.freq = ICAL_YEARLY_RECURRENCE;
        rule.by_month[0] = short(meaning.date.month());
        rule.by_month_day[0] = short(meaning.date.day());
        break;
    }
    return rule;
}

// Builds the VEVENT of one stored event. The caller owns the result and has to free it or add it
// to a calendar. The zone has to be the one the calendar's head was made from, or the TZID named
// here would have no VTIMEZONE to refer to.
icalcomponent* eventComponent(const DayKeyMeaning& meaning, const EventStore::StoredDay& day,
                              const QString& timeName, const QTime& time, const QString& storedText,
                              const LocalZone& zone, const icaltimetype& stamp, const char* uidPart)
{
    // A weekly key has no date of its own, so its series starts on the first such weekday from the
    // fixed anchor. Monthly and yearly keys start in 2000, where readDayKey put them. In this way
    // DTSTART is itself an occurrence of the rule, and repeated exports give the same start.
    QDate start = meaning.date;
    if (meaning.form == KeyForm::Weekly)
        start = firstWeekdayFrom(kRepeatAnchor, meaning.weekday);

    icalcomponent* event = icalcomponent_new_vevent();
    addText(event, icalproperty_new_uid(eventUidText(meaning, time, uidPart).constData()));
    addText(event, icalproperty_new_dtstamp(stamp));
    icaltimetype dtstart = toIcalDateTime(start, time);
    if (zone.utc)
        dtstart.zone = icaltimezone_get_utc_timezone();
    icalproperty* startProperty = icalproperty_new_dtstart(dtstart);
    if (!zone.tzid.isEmpty())
        icalproperty_add_parameter(startProperty, icalparameter_new_tzid(zone.tzid.constData()));
    addText(event, startProperty);
    if (meaning.form != KeyForm::Day)
        addText(event, icalproperty_new_rrule(repeatRule(meaning)));

    QString text = storedText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The first line is the title. The description, written only when there is more than that
    // line, holds the whole text with the title again, which eventText recognises on import:
    // "Dentist" and "Dentist\nBring the card" come back as two lines, not three.
    const QString summary = text.section(QLatin1Char('\n'), 0, 0);
    const QByteArray summaryBytes = utf8(summary);
    addText(event, icalproperty_new_summary(summaryBytes.constData()));
    if (summary != text)
        addText(event, icalproperty_new_description(utf8(text).constData()));
    // Locations, icons and reminders are looked up under the case-folded time name, not the name
    // as stored with the event.
    const QString fold = timeName.toCaseFolded();
    const QString location = day.locations.value(fold);
    if (!location.isEmpty())
        addText(event, icalproperty_new_location(utf8(location).constData()));
    bool iconOk = false;
    const int icon = day.icons.value(fold).toInt(&iconOk);
    // A missing or non-numeric icon fails the conversion, and 0 stands for no icon; neither writes
    // a property.
    if (iconOk && icon > 0) {
        icalproperty* p = icalproperty_new_x(QByteArray::number(icon).constData());
        icalproperty_set_x_name(p, kIconProperty);
        addText(event, p);
    }
    // The reminder tables and kReminderDays run side by side, so both have to keep the same order.
    for (size_t i = 0; i < kReminderDays.size(); ++i) {
        if (day.reminders[i].value(fold) == QLatin1String("Yes"))
            addAlarm(event, kReminderDays[i], summaryBytes);
    }
    return event;
}

} // namespace ICalendarMapping

namespace {

// A holiday as an all-day event. iCalendar's DTEND is the first day no longer covered, so 1 May
// ends on 2 May. The category is what readEvent looks for to make it a holiday again, and the
// transparent setting keeps the day free in other programs' busy times. The caller frees the
// result.
icalcomponent* holidayComponent(const QDate& date, const QString& text, const icaltimetype& stamp,
                                const char* uidPart)
{
    icalcomponent* event = icalcomponent_new_vevent();
    addText(event, icalproperty_new_uid(utf8(holidayUidText(date, uidPart)).constData()));
    addText(event, icalproperty_new_dtstamp(stamp));
    addText(event, icalproperty_new_dtstart(toIcalDate(date)));
    addText(event, icalproperty_new_dtend(toIcalDate(date.addDays(1))));
    addText(event, icalproperty_new_summary(utf8(text).constData()));
    addText(event, icalproperty_new_categories(utf8(ICalendar::holidayCategory()).constData()));
    addText(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    return event;
}

// A part of every UID, made once for this calendar and kept, so that the
// same date and time in two people's calendars are two events elsewhere.
// A store that cannot keep it gets one made from the machine and the store;
// the failures of that write are counted in ownFailures.
QByteArray uidPart(quint64* ownFailures)
{
    static const QString kKey = QStringLiteral("Preferences");
    static const QString kName = QStringLiteral("iCalendar Id");
    const QByteArray kept = ReadSetting(kKey, kName).toLatin1();
    bool hex = false;
    // Only a value of exactly 16 hexadecimal digits is used again; an empty or altered one is
    // replaced by a new one below. The early return leaves ownFailures alone, so callers set it to
    // 0 first.
    kept.toULongLong(&hex, 16);
    if (hex && kept.size() == 16)
        return kept;
    // A number with leading zeros comes out shorter than 16 digits. Without the padding the check
    // above would turn it down on the next call, and the UIDs would change.
    QByteArray made = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    const quint64 before = SettingsStore::failureCount();
    SettingsStore& store = SettingsStore::instance();
    const bool keptNow = !store.isReadOnly() && store.fileName() != QLatin1String(":memory:")
        && WriteSetting(kKey, kName, QString::fromLatin1(made));
    *ownFailures = SettingsStore::failureCount() - before;
    if (!keptNow) {
        // The same machine and store file give the same hash, so repeated exports keep their UIDs
        // even though nothing could be stored.
        const QByteArray seed = QSysInfo::machineUniqueId() + store.fileName().toUtf8();
        made = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16);
    }
    return made;
}

} // namespace

namespace ICalendar {

QString holidayCategory()
{
    return QStringLiteral("Holidays");
}

// The UID that the export gives the event at this key and time, as both use eventUidText. It is
// empty when the key or the time cannot be read. The first call may make the calendar's id and
// store it.
QString eventUid(const QString& dayKey, const QString& timeName)
{
    const auto meaning = readDayKey(dayKey);
    const auto time = DateFormats::parseTime(timeName);
    if (!meaning || !time)
        return {};
    quint64 ownFailures = 0;
    return QString::fromLatin1(eventUidText(*meaning, *time, uidPart(&ownFailures).constData()));
}

QString holidayUid(const QDate& date)
{
    quint64 ownFailures = 0;
    return holidayUidText(date, uidPart(&ownFailures).constData());
}

QString ExportSummary::text(const QString& fileName) const
{
    // The three texts are filled in by one call, so a "%1" within a file name is left as it is.
    QString message = QStringLiteral("Exported %1 and %2 to %3.")
                          .arg(counted(events, "event", "events"), counted(holidays, "holiday", "holidays"), fileName);
    if (skipped > 0)
        message += QStringLiteral(" Left out %1: the date or time is not written in the current regional settings.")
                       .arg(counted(skipped, "event", "events"));
    return message;
}

// Writes the head, then the events, the holidays and the end. An empty result means failure, as a
// finished text holds at least its closing line. Both pointers may be null.
QByteArray exportText(ExportSummary* summary, QString* error)
{
    ICalendarLibrary::setUpLibrary();
    ExportSummary counts;
    // A read cut short by damage looks like a smaller calendar.
    const quint64 failures = SettingsStore::failureCount();
    quint64 ownFailures = 0;
    // Called after the failure count was taken, so a failed write of the id falls within the
    // counted span and can be taken out again by ownFailures.
    const QByteArray uid = uidPart(&ownFailures);
    const LocalZone zone = localZone();
    const Component calendar = newCalendar(zone);
    icalcomponent* cal = calendar.get();
    const icaltimetype stamp = stampNow();

    // The library writes each event as it is made, into the calendar's text
    // between its head and its end: no tree of the whole calendar to build,
    // write out and free.
    QByteArray bytes = asText(cal);
    // The closing line is cut off here, so that components can be added behind the head, and is
    // put back once the store proves readable.
    const QByteArray end("END:VCALENDAR\r\n");
    bytes.truncate(bytes.lastIndexOf(end));
    auto append = [&bytes](icalcomponent* component) {
        bytes += asText(component);
        icalcomponent_free(component);
    };
    // Times that cannot be read are kept too, as empty values, so each spelling is parsed once.
    QHash<QString, std::optional<QTime>> times; // a calendar has few distinct times
    EventStore::visitAllDays(
        [&](const EventStore::StoredDay& day) {
            // The key is read once for the day. If it has no meaning, each of the day's events
            // counts as skipped.
            const auto meaning = readDayKey(day.key);
            for (const auto& [timeName, text] : day.events) {
                auto time = times.constFind(timeName);
                if (time == times.constEnd())
                    time = times.insert(timeName, DateFormats::parseTime(timeName));
                if (!meaning || !*time) {
                    ++counts.skipped;
                    continue;
                }
                append(eventComponent(*meaning, day, timeName, **time, text, zone, stamp, uid.constData()));
                ++counts.events;
            }
        },
        [&bytes](qsizetype eventCount) {
            bytes.reserve(bytes.size() + eventCount * 256); // about an event's length
        });
    HolidayStore::visitAll([&](const HolidayStore::Holiday& holiday) {
        append(holidayComponent(holiday.date, holiday.text, stamp, uid.constData()));
        ++counts.holidays;
    });
    // Failures other than that of storing the id mean an incomplete read. With 3 before and a
    // failed id write, the count is 4, and 4 - 1 = 3 lets the export go on; one failed read more
    // gives 5 - 1 = 4, and the text is dropped.
    if (SettingsStore::failureCount() - ownFailures != failures) {
        // The counts so far belong to a text that is thrown away, so the summary starts afresh
        // with only the mark set.
        counts = ExportSummary();
        counts.storeUnreadable = true;
        if (summary)
            *summary = counts;
        if (error)
            *error = QStringLiteral("the settings store could not be read whole (it is damaged)");
        return {};
    }
    bytes += end;
    if (summary)
        *summary = counts;
    return bytes;
}

// The whole text is made before the file is touched, so a store that cannot be read leaves an
// existing file as it was.
bool exportFile(const QString& fileName, ExportSummary* summary, QString* error)
{
    QString why;
    const QByteArray bytes = exportText(summary, &why);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 was not written: %2. A file of that name is left as it was.").arg(fileName, why);
        return false;
    }
    return SaveFile::write(fileName, bytes, error);
}

} // namespace ICalendar
