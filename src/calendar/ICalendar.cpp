#include "calendar/ICalendar.h"

#include "calendar/EventStore.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/SaveFile.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "common/TextCodec.h"
#include "holidays/HolidayStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimeZone>

#include <libical/ical.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <memory>
#include <numeric>

namespace {

const QString kEventsKey = QStringLiteral("Events");
const QString kHolidaysKey = QStringLiteral("Holidays");
const char kProductId[] = "-//Keldmark//Chronvale//EN";
const char kIconProperty[] = "X-CHRONVALE-ICON";
// Repeating events start on their first date from here on.
const QDate kRepeatAnchor(2000, 1, 1);
const char* const kWeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// Reminder offsets in days, in EventStore::reminderKinds() order. iCalendar
// has no months; a month before goes out as 30 days.
constexpr std::array<int, 4> kReminderDays = {1, 7, 14, 30};

struct ComponentDeleter
{
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

void setUpLibrary()
{
    static const bool done = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)done;
}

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

icaltimetype toIcalDate(const QDate& date)
{
    icaltimetype t = icaltime_null_date();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    return t;
}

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

bool isUtcName(const QByteArray& name)
{
    return name == "UTC" || name == "Etc/UTC" || name == "Etc/Universal" || name == "Universal" || name == "Zulu"
        || name == "Etc/Zulu" || name == "GMT" || name == "Etc/GMT";
}

// The local zone as the file names it, with its VTIMEZONE; no zone (floating
// times) when the tz database does not know the system's zone.
struct LocalZone
{
    QByteArray tzid;
    icalcomponent* vtimezone = nullptr; // a clone, owned by the calendar once added
    bool utc = false;
};

LocalZone localZone()
{
    LocalZone zone;
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty())
        return zone;
    if (isUtcName(id)) {
        zone.utc = true;
        return zone;
    }
    icaltimezone* builtin = icaltimezone_get_builtin_timezone(id.constData());
    icalcomponent* source = builtin ? icaltimezone_get_component(builtin) : nullptr;
    if (!source)
        return zone;
    zone.tzid = id;
    zone.vtimezone = icalcomponent_new_clone(source);
    // The library's own prefix would hide the well-known name from other programs.
    if (icalproperty* p = icalcomponent_get_first_property(zone.vtimezone, ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(p, id.constData());
    return zone;
}

struct DayKeyMeaning
{
    KeyForm form = KeyForm::Day;
    QDate date;      // Day: the date; Yearly: in 2000; Monthly: January 2000
    int weekday = 0; // Weekly: 1 (Monday) to 7
};

// Reads a day key back under the current formats: weekly, monthly, yearly or
// one day, each only when formatting gives the same text again.
std::optional<DayKeyMeaning> readDayKey(const QString& key)
{
    const FormatSettings& fs = DateFormats::current();
    for (int i = 0; i < fs.shortDayNames.size() && i < 7; ++i) {
        if (key.compare(fs.shortDayNames.at(i), Qt::CaseInsensitive) == 0)
            return DayKeyMeaning{KeyForm::Weekly, {}, i == 0 ? 7 : i};
    }
    bool ok = false;
    const int day = key.toInt(&ok);
    if (ok && day >= 1 && day <= 31 && key == QString::number(day))
        return DayKeyMeaning{KeyForm::Monthly, QDate(2000, 1, day), 0};
    const QStringList parts = key.split(fs.dateSeparator);
    if (parts.size() == 2) {
        bool okMonth = false;
        bool okDay = false;
        const int m = parts.at(0).toInt(&okMonth);
        const int d = parts.at(1).toInt(&okDay);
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

// What the store holds for one day key, gathered from a whole-tree read.
struct DayKeyData
{
    QString key;
    QList<QPair<QString, QString>> events; // time name, description
    QHash<QString, QString> locations;     // by case-folded time name
    QHash<QString, QString> icons;
    std::array<QHash<QString, QString>, 4> reminders;
};

QList<DayKeyData> readEvents()
{
    SettingsStore& store = SettingsStore::instance();
    // The day keys as they are spelt; the values name them case-folded.
    QHash<QString, QString> spelling;
    for (const QString& name : store.subkeyNames(store.openKey(kStoreRoot + kEventsKey, false)))
        spelling.insert(name.toCaseFolded(), name);
    enum Slot { Skip = -1, Events, Locations, Icons, Reminders };
    QStringList kinds;
    for (const QString& kind : EventStore::reminderKinds())
        kinds << kind.toCaseFolded();
    QList<DayKeyData> days;
    QStringList dayFolds;
    QHash<QString, qsizetype> byDay;
    QList<QPair<qsizetype, int>> targets; // by key number: day and slot
    auto targetOf = [&](const QString& keyFold) {
        const QList<QStringView> parts = QStringView(keyFold).split(u'\\');
        int slot = Skip;
        if (parts.size() == 2 && parts.at(1) == u"events")
            slot = Events;
        else if (parts.size() == 2 && parts.at(1) == u"locations")
            slot = Locations;
        else if (parts.size() == 2 && parts.at(1) == u"icons")
            slot = Icons;
        else if (parts.size() == 3 && parts.at(1) == u"reminders" && kinds.indexOf(parts.at(2)) >= 0)
            slot = Reminders + int(kinds.indexOf(parts.at(2)));
        if (slot == Skip)
            return qMakePair(qsizetype(-1), slot);
        const QString dayFold = parts.at(0).toString();
        auto day = byDay.constFind(dayFold);
        if (day == byDay.cend()) {
            day = byDay.insert(dayFold, days.size());
            days.append(DayKeyData{spelling.value(dayFold, dayFold), {}, {}, {}, {}});
            dayFolds << dayFold;
        }
        return qMakePair(*day, slot);
    };
    store.visitValuesBelow(kStoreRoot + kEventsKey, [&](int key, const QString& keyFold, const QString& name,
                                                        const QString& text) {
        if (key == targets.size())
            targets.append(targetOf(keyFold));
        const auto [index, slot] = targets.value(key, qMakePair(qsizetype(-1), int(Skip)));
        if (slot == Skip)
            return;
        DayKeyData& day = days[index];
        if (slot == Events)
            day.events.append({name, text});
        else if (slot == Locations)
            day.locations.insert(name.toCaseFolded(), text);
        else if (slot == Icons)
            day.icons.insert(name.toCaseFolded(), text);
        else
            day.reminders[size_t(slot - Reminders)].insert(name.toCaseFolded(), text);
    });
    // The days in the order the calendar lists its keys.
    QList<qsizetype> order(days.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return dayFolds.at(a) < dayFolds.at(b); });
    QList<DayKeyData> sorted;
    sorted.reserve(days.size());
    for (qsizetype i : order)
        sorted.append(std::move(days[i]));
    return sorted;
}

QDate firstWeekdayFrom(const QDate& from, int weekday)
{
    return from.addDays((weekday - from.dayOfWeek() + 7) % 7);
}

void addText(icalcomponent* event, icalproperty* property)
{
    icalcomponent_add_property(event, property);
}

void addAlarm(icalcomponent* event, int days, const QByteArray& summary)
{
    icalcomponent* alarm = icalcomponent_new_valarm();
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger;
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

// One VEVENT for a stored event at its time.
icalcomponent* eventComponent(const DayKeyMeaning& meaning, const DayKeyData& day, const QString& timeName,
                              const QTime& time, const QString& storedText, const LocalZone& zone,
                              const icaltimetype& stamp, const char* uidPart)
{
    QDate start = meaning.date;
    char uid[64];
    struct icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    switch (meaning.form) {
    case KeyForm::Day:
        std::snprintf(uid, sizeof uid, "%04d%02d%02dT%02d%02d-%s@chronvale", start.year(), start.month(), start.day(),
                      time.hour(), time.minute(), uidPart);
        break;
    case KeyForm::Weekly:
        start = firstWeekdayFrom(kRepeatAnchor, meaning.weekday);
        rule.freq = ICAL_WEEKLY_RECURRENCE;
        // With no position, a BYDAY entry is the weekday itself (Sunday 1).
        rule.by_day[0] = short(meaning.weekday % 7 + 1);
        std::snprintf(uid, sizeof uid, "weekly-%s-%02d%02d-%s@chronvale", kWeekdayCodes[meaning.weekday - 1],
                      time.hour(), time.minute(), uidPart);
        break;
    case KeyForm::Monthly:
        rule.freq = ICAL_MONTHLY_RECURRENCE;
        rule.by_month_day[0] = short(start.day());
        std::snprintf(uid, sizeof uid, "monthly-%d-%02d%02d-%s@chronvale", start.day(), time.hour(), time.minute(),
                      uidPart);
        break;
    case KeyForm::Yearly:
        rule.freq = ICAL_YEARLY_RECURRENCE;
        rule.by_month[0] = short(start.month());
        rule.by_month_day[0] = short(start.day());
        std::snprintf(uid, sizeof uid, "yearly-%02d%02d-%02d%02d-%s@chronvale", start.month(), start.day(), time.hour(),
                      time.minute(), uidPart);
        break;
    }

    icalcomponent* event = icalcomponent_new_vevent();
    addText(event, icalproperty_new_uid(uid));
    addText(event, icalproperty_new_dtstamp(stamp));
    icaltimetype dtstart = toIcalDateTime(start, time);
    if (zone.utc)
        dtstart.zone = icaltimezone_get_utc_timezone();
    icalproperty* startProperty = icalproperty_new_dtstart(dtstart);
    if (!zone.tzid.isEmpty())
        icalproperty_add_parameter(startProperty, icalparameter_new_tzid(zone.tzid.constData()));
    addText(event, startProperty);
    if (meaning.form != KeyForm::Day)
        addText(event, icalproperty_new_rrule(rule));

    QString text = storedText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString summary = text.section(QLatin1Char('\n'), 0, 0);
    const QByteArray summaryBytes = utf8(summary);
    addText(event, icalproperty_new_summary(summaryBytes.constData()));
    if (summary != text)
        addText(event, icalproperty_new_description(utf8(text).constData()));
    const QString fold = timeName.toCaseFolded();
    const QString location = day.locations.value(fold);
    if (!location.isEmpty())
        addText(event, icalproperty_new_location(utf8(location).constData()));
    bool iconOk = false;
    const int icon = day.icons.value(fold).toInt(&iconOk);
    if (iconOk && icon > 0) {
        icalproperty* p = icalproperty_new_x(QByteArray::number(icon).constData());
        icalproperty_set_x_name(p, kIconProperty);
        addText(event, p);
    }
    for (size_t i = 0; i < kReminderDays.size(); ++i) {
        if (day.reminders[i].value(fold) == QLatin1String("Yes"))
            addAlarm(event, kReminderDays[i], summaryBytes);
    }
    return event;
}

icalcomponent* holidayComponent(const QDate& date, const QString& text, const icaltimetype& stamp,
                                const char* uidPart)
{
    icalcomponent* event = icalcomponent_new_vevent();
    addText(event, icalproperty_new_uid(utf8(QStringLiteral("holiday-") + date.toString(QStringLiteral("yyyyMMdd"))
                                             + QLatin1Char('-') + QLatin1String(uidPart) + QStringLiteral("@chronvale"))
                                            .constData()));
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
    kept.toULongLong(&hex, 16);
    if (hex && kept.size() == 16)
        return kept;
    QByteArray made = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    const quint64 before = SettingsStore::failureCount();
    SettingsStore& store = SettingsStore::instance();
    const bool keptNow = !store.isReadOnly() && store.fileName() != QLatin1String(":memory:")
        && WriteSetting(kKey, kName, QString::fromLatin1(made));
    *ownFailures = SettingsStore::failureCount() - before;
    if (!keptNow) {
        const QByteArray seed = QSysInfo::machineUniqueId() + store.fileName().toUtf8();
        made = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(16);
    }
    return made;
}

// "2003\12/25" below "Holidays": the year, then month and day.
std::optional<QDate> holidayDate(const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('\\'));
    if (parts.size() != 2)
        return std::nullopt;
    const QStringList md = parts.at(1).split(DateFormats::current().dateSeparator);
    if (md.size() != 2)
        return std::nullopt;
    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const QDate date(parts.at(0).toInt(&okYear), md.at(0).toInt(&okMonth), md.at(1).toInt(&okDay));
    if (!okYear || !okMonth || !okDay || !date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

static QString counted(int n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

namespace ICalendar {

QString holidayCategory()
{
    return QStringLiteral("Holidays");
}

QString ExportSummary::text(const QString& fileName) const
{
    QString message = QStringLiteral("Exported %1 and %2 to %3.")
                          .arg(counted(events, "event", "events"), counted(holidays, "holiday", "holidays"), fileName);
    if (skipped > 0)
        message += QStringLiteral(" Left out %1: the date or time is not written in the current regional settings.")
                       .arg(counted(skipped, "event", "events"));
    return message;
}

QByteArray exportText(ExportSummary* summary, QString* error)
{
    setUpLibrary();
    ExportSummary counts;
    // A read cut short by damage looks like a smaller calendar.
    const quint64 failures = SettingsStore::failureCount();
    quint64 ownFailures = 0;
    const QByteArray uid = uidPart(&ownFailures);
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent* cal = calendar.get();
    icalcomponent_add_property(cal, icalproperty_new_prodid(kProductId));
    icalcomponent_add_property(cal, icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal, icalproperty_new_calscale("GREGORIAN"));
    const LocalZone zone = localZone();
    if (zone.vtimezone)
        icalcomponent_add_component(cal, zone.vtimezone);
    const QDateTime now = Clock::now().toUTC();
    icaltimetype stamp = toIcalDateTime(now.date(), now.time());
    stamp.second = now.time().second();
    stamp.zone = icaltimezone_get_utc_timezone();

    // The library writes each event as it is made, into the calendar's text
    // between its head and its end: no tree of the whole calendar to build,
    // write out and free.
    QByteArray bytes = asText(cal);
    const QByteArray end("END:VCALENDAR\r\n");
    bytes.truncate(bytes.lastIndexOf(end));
    auto append = [&bytes](icalcomponent* component) {
        bytes += asText(component);
        icalcomponent_free(component);
    };
    const QList<DayKeyData> days = readEvents();
    qsizetype eventCount = 0;
    for (const DayKeyData& day : days)
        eventCount += day.events.size();
    bytes.reserve(bytes.size() + eventCount * 256); // about an event's length
    QHash<QString, std::optional<QTime>> times; // a calendar has few distinct times
    for (const DayKeyData& day : days) {
        const auto meaning = readDayKey(day.key);
        for (const auto& [timeName, text] : day.events) {
            auto time = times.constFind(timeName);
            if (time == times.constEnd())
                time = times.insert(timeName, DateFormats::parseTime(timeName));
            if (!meaning || !*time) {
                ++counts.skipped;
                continue;
            }
            icalcomponent* event = eventComponent(*meaning, day, timeName, **time, text, zone, stamp, uid.constData());
            append(event);
            ++counts.events;
        }
    }
    for (const SettingsStore::TreeKey& k : SettingsStore::instance().readTree(kStoreRoot + kHolidaysKey)) {
        QString text;
        for (const auto& v : k.values) {
            if (v.first.isEmpty())
                text = v.second;
        }
        const auto date = holidayDate(k.relativePath);
        if (text.isEmpty() || !date)
            continue;
        append(holidayComponent(*date, text, stamp, uid.constData()));
        ++counts.holidays;
    }
    if (SettingsStore::failureCount() - ownFailures != failures) {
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

namespace {

const char kFreeAssociationPrefix[] = "/freeassociation.sourceforge.net/";
// Next occurrences are looked for this many repeats from the start at most.
constexpr qint64 kMaxRepeatSteps = 5000;
// Steps beyond those for rules with a count (COUNT=20000 from 1990), in all
// of a file: about two seconds of the library's walking.
constexpr qint64 kMaxFileRepeatSteps = 600000;
// Titles and zone names the summary names at most.
constexpr int kNamedTitles = 5;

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
QString reasonCounted(int n, const QString& reason)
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
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one.value(reason, reason) : reason);
}

// A few of the titles named, the rest counted.
QString titlesNamed(const QStringList& titles, int count)
{
    QStringList quoted;
    for (const QString& title : titles)
        quoted << QLatin1Char('"') + title + QLatin1Char('"');
    QString text = quoted.join(QStringLiteral(", "));
    if (count > titles.size())
        text += QStringLiteral(" and %1 more").arg(count - titles.size());
    return text;
}

QString fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return text;
}

// The unfolded content lines' shape, before the library sees them: no binary data,
// no endless line, no deep nesting (the library parses and frees components
// by recursion), a calendar from its first line to its last.
bool checkLines(const QByteArray& bytes, QString* error)
{
    QByteArrayView first;
    QByteArrayView last;
    int depth = 0;
    const char* const data = bytes.constData();
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line(data + start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        for (char c : line) {
            if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f) {
                fail(error, QStringLiteral("it holds binary data, not text."));
                return false;
            }
        }
        if (line.size() > ICalendar::kMaxLineLength) {
            fail(error, QStringLiteral("it has a line longer than %1 characters.").arg(ICalendar::kMaxLineLength));
            return false;
        }
        qsizetype nameEnd = 0;
        while (nameEnd < line.size() && nameEnd < 8 && line[nameEnd] != ':' && line[nameEnd] != ';')
            ++nameEnd;
        if (nameEnd < line.size() && nameEnd < 8) {
            const QByteArrayView name = line.first(nameEnd).trimmed();
            if (name.compare("BEGIN", Qt::CaseInsensitive) == 0) {
                if (++depth > ICalendar::kMaxNesting) {
                    fail(error, QStringLiteral("it nests components more than %1 deep.").arg(ICalendar::kMaxNesting));
                    return false;
                }
            } else if (depth > 0 && name.compare("END", Qt::CaseInsensitive) == 0) {
                --depth;
            }
        }
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (first.isEmpty())
            first = line;
        last = line;
    }
    if (first.compare("BEGIN:VCALENDAR", Qt::CaseInsensitive) != 0) {
        fail(error, QStringLiteral("it does not begin with BEGIN:VCALENDAR."));
        return false;
    }
    if (last.compare("END:VCALENDAR", Qt::CaseInsensitive) != 0) {
        fail(error, QStringLiteral("it ends before the calendar does (END:VCALENDAR is missing)."));
        return false;
    }
    return true;
}

// Content lines joined again: a line break followed by a space or a tab goes.
QByteArray unfold(const QByteArray& input)
{
    QByteArray out(input.size(), Qt::Uninitialized);
    const char* from = input.constData();
    const char* const end = from + input.size();
    char* to = out.data();
    while (from < end) {
        const char* nl = static_cast<const char*>(memchr(from, '\n', size_t(end - from)));
        if (!nl)
            nl = end;
        const bool crlf = nl > from && nl[-1] == '\r';
        const char* lineEnd = crlf ? nl - 1 : nl;
        memcpy(to, from, size_t(lineEnd - from));
        to += lineEnd - from;
        if (nl == end)
            break;
        if (nl + 1 < end && (nl[1] == ' ' || nl[1] == '\t')) {
            from = nl + 2;
            continue;
        }
        if (crlf)
            *to++ = '\r';
        *to++ = '\n';
        from = nl + 1;
    }
    out.truncate(to - out.constData());
    return out;
}

// An empty value ("LOCATION:") is valid iCalendar, which the library reports
// too, having dropped the property: that is no damage. Neither is an
// unreadable end, which only alarms set from the end look at.
bool isDamage(const char* error)
{
    const QByteArrayView text(error);
    return !text.startsWith("No value for ") && !text.contains(" in DTEND property.")
        && !text.contains(" in DURATION property.");
}

// The library marks what it could not parse with X-LIC-ERROR properties.
QString firstError(icalcomponent* component)
{
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        const char* text = icalproperty_get_xlicerror(p);
        if (text && !isDamage(text))
            continue;
        return QString::fromUtf8(text ? text : "unreadable content");
    }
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

// The event's text: its summary, and its description below it unless the
// description already begins with the summary (as ours do).
QString eventText(icalcomponent* event)
{
    const QString summary = propertyText(event, ICAL_SUMMARY_PROPERTY);
    QString description = propertyText(event, ICAL_DESCRIPTION_PROPERTY);
    description.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (description.trimmed().isEmpty() || description == summary)
        return summary;
    if (summary.trimmed().isEmpty() || description.startsWith(summary + QLatin1Char('\n')))
        return description;
    return summary + QLatin1Char('\n') + description;
}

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

// The zone of a date-time property: the file's VTIMEZONE of its TZID, or the
// tz database's zone of that name (or of that Windows name); none for
// floating and all-day times, and for a name nobody knows (given in unknown).
const icaltimezone* zoneOf(icalcomponent* event, icalproperty* property, const icaltimetype& time,
                           QByteArray* unknown = nullptr)
{
    if (time.is_date)
        return nullptr;
    if (time.zone)
        return time.zone;
    icalparameter* tzidParameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* tzid = tzidParameter ? icalparameter_get_tzid(tzidParameter) : nullptr;
    if (!tzid)
        return nullptr;
    if (icaltimezone* own = icalcomponent_get_timezone(icalcomponent_get_parent(event), tzid))
        return own;
    QByteArray name(tzid);
    if (name.startsWith(kFreeAssociationPrefix))
        name = name.mid(int(sizeof kFreeAssociationPrefix) - 1);
    if (icaltimezone* known = icaltimezone_get_builtin_timezone(name.constData()))
        return known;
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name);
    if (icaltimezone* windows = iana.isEmpty() ? nullptr : icaltimezone_get_builtin_timezone(iana.constData()))
        return windows;
    if (unknown)
        *unknown = name;
    return nullptr;
}

bool validTime(const icaltimetype& t)
{
    return !icaltime_is_null_time(t) && t.year >= 1 && t.year <= 9999 && QDate(t.year, t.month, t.day).isValid()
        && (t.is_date || QTime(t.hour, t.minute, t.second % 60).isValid());
}

int listSize(const short* list, int capacity);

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
            const int longest = month == 2 ? 29 : month >= 1 && month <= 12 ? QDate(2001, month, 1).daysInMonth() : 0;
            for (int d = 0; d < monthDays && !exists; ++d)
                exists = r.by_month_day[d] != 0 && std::abs(r.by_month_day[d]) <= longest;
        }
        if (!exists)
            return false;
    }
    const bool inMonth = r.freq == ICAL_MONTHLY_RECURRENCE || (r.freq == ICAL_YEARLY_RECURRENCE && months > 0);
    for (int i = 0; i < listSize(r.by_day, ICAL_BY_DAY_SIZE); ++i) {
        if (std::abs(icalrecurrencetype_day_position(r.by_day[i])) > (inMonth ? 5 : 53))
            return false;
    }
    return true;
}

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
        if (!m_refusal.isEmpty())
            return false;
        auto it = m_zones.find(zone);
        if (it == m_zones.end())
            it = m_zones.insert(zone, shapeOf(zone));
        Zone& z = *it;
        if (year <= z.workedOutTo)
            return true;
        if (!z.sound) {
            auto* tz = const_cast<icaltimezone*>(zone);
            const char* tzid = icaltimezone_get_tzid(tz);
            m_refusal = QStringLiteral("its time zone \"%1\" changes too often to be worked out.")
                            .arg(QString::fromUtf8(tzid ? tzid : ""));
            return false;
        }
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
    static constexpr int kLastYear = 9999 + 5;
    static constexpr qint64 kMaxZoneChanges = 200000; // one zone out to the last year
    static constexpr qint64 kMaxWork = 1000000;       // all zones of one file, each time worked out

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
        if (r.freq != ICAL_YEARLY_RECURRENCE || (r.rscale && *r.rscale)
            || listSize(r.by_second, ICAL_BY_SECOND_SIZE) > 1 || listSize(r.by_minute, ICAL_BY_MINUTE_SIZE) > 1
            || listSize(r.by_hour, ICAL_BY_HOUR_SIZE) > 1 || listSize(r.by_year_day, ICAL_BY_YEARDAY_SIZE) > 0
            || listSize(r.by_week_no, ICAL_BY_WEEKNO_SIZE) > 0 || ((days > 0 || monthDays > 0) && months == 0))
            return -1;
        if (!daysCanCome(r))
            return -1;
        int dayCount = 0;
        for (int i = 0; i < days; ++i)
            dayCount += icalrecurrencetype_day_position(r.by_day[i]) == 0 ? 5 : 1;
        if (monthDays > 0)
            dayCount = dayCount > 0 ? std::min(dayCount, monthDays) : monthDays;
        for (int i = 0; i < positions; ++i) {
            if (std::abs(r.by_set_pos[i]) != 1)
                return -1;
        }
        const qint64 n = qint64(std::max(months, 1)) * std::max(dayCount, 1);
        return positions > 0 ? std::min<qint64>(n, positions) : n;
    }

    static Zone shapeOf(const icaltimezone* zone)
    {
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
            const icaltimetype from = start ? icalproperty_get_dtstart(start) : icaltime_null_time();
            z.single += 1 + icalcomponent_count_properties(c, ICAL_RDATE_PROPERTY);
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
                 p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
                const icalrecurrencetype rule = icalproperty_get_rrule(p);
                const qint64 n = perYear(rule);
                if (n < 0) {
                    z.sound = false;
                    return z;
                }
                const int until = icaltime_is_null_time(rule.until) ? INT_MAX : rule.until.year;
                z.rules.append(Rule{from.year, until, std::max(rule.interval, short(1)), n, rule.count});
            }
        }
        z.sound = changesTo(z, kLastYear) <= kMaxZoneChanges;
        return z;
    }

    QHash<const icaltimezone*, Zone> m_zones;
    qint64 m_spent = 0;
    QString m_refusal;
};

// The file's date-times as local wall-clock times. These are carried as
// QDateTimes in UTC, so that they compare and format without a look at the
// system's zone (a tzset() and a stat() each) per event; times in the local
// zone itself are taken as written.
class LocalTimes
{
public:
    LocalTimes() : m_name(QTimeZone::systemTimeZoneId()), m_zone(QTimeZone::systemTimeZone()) {}

    static QDateTime wall(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

    QDateTime toLocal(const icaltimetype& t, const icaltimezone* zone)
    {
        const QDate date(t.year, t.month, t.day);
        if (t.is_date)
            return wall(date, QTime(0, 0));
        if (!zone || isLocal(zone) || !m_costs.afford(zone, t.year))
            return wall(date, QTime(t.hour, t.minute));
        const qint64 secs = firstOccurrence(icaltime_as_timet_with_zone(t, zone), zone);
        const QDateTime local = m_zone.isValid() ? QDateTime::fromSecsSinceEpoch(secs, m_zone)
                                                 : QDateTime::fromSecsSinceEpoch(secs);
        return wall(local.date(), QTime(local.time().hour(), local.time().minute()));
    }

    // The zones of a part of the file go with it, and their addresses may
    // come back for other zones.
    void forgetZones()
    {
        m_local.clear();
        m_costs.forget();
    }
    // Why a time could not be converted; the file is not to be read on.
    const QString& refusal() const { return m_costs.refusal(); }

private:
    // A wall time the zone's clocks pass twice, as they go back, is its first
    // one (RFC 5545 3.3.5); the library gives the second.
    static qint64 firstOccurrence(qint64 secs, const icaltimezone* zone)
    {
        auto* z = const_cast<icaltimezone*>(zone);
        auto offsetAt = [z](qint64 at) {
            icaltimetype utc = icaltime_from_timet_with_zone(time_t(at), 0, icaltimezone_get_utc_timezone());
            int daylight = 0;
            return icaltimezone_get_utc_offset_of_utc_time(z, &utc, &daylight);
        };
        const int after = offsetAt(secs);
        const int before = offsetAt(secs - 12 * 3600);
        if (before > after && offsetAt(secs - (before - after)) == before)
            return secs - (before - after);
        return secs;
    }

    bool isLocal(const icaltimezone* zone)
    {
        auto it = m_local.constFind(zone);
        if (it != m_local.constEnd())
            return *it;
        auto* z = const_cast<icaltimezone*>(zone);
        const char* location = icaltimezone_get_location(z);
        QByteArray name(location ? location : icaltimezone_get_tzid(z));
        if (name.startsWith(kFreeAssociationPrefix))
            name = name.mid(int(sizeof kFreeAssociationPrefix) - 1);
        const bool local = !m_name.isEmpty() && (name == m_name || (isUtcName(name) && isUtcName(m_name)));
        m_local.insert(zone, local);
        return local;
    }

    QByteArray m_name;
    QTimeZone m_zone;
    QHash<const icaltimezone*, bool> m_local;
    ZoneCosts m_costs;
};

bool emptyList(const short* list)
{
    return list[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

int listSize(const short* list, int capacity)
{
    int n = 0;
    while (n < capacity && list[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

// The key forms and dates (in 2000) the rule becomes, when the calendar can
// hold it; dayShift moves the days the way the start moved into the local zone.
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
            weekdays << (ical == 1 ? 7 : ical - 1);
        }
        if (weekdays.isEmpty())
            weekdays << start.addDays(-dayShift).dayOfWeek();
        for (int w : weekdays) {
            const int shifted = ((w - 1 + dayShift) % 7 + 7) % 7 + 1;
            const QDate key = firstWeekdayFrom(kRepeatAnchor, shifted);
            if (!keys.contains(qMakePair(KeyForm::Weekly, key)))
                keys << qMakePair(KeyForm::Weekly, key);
        }
        return keys;
    }
    case ICAL_MONTHLY_RECURRENCE: {
        if (dayShift != 0 || !emptyList(rule.by_day) || !emptyList(rule.by_month)
            || listSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE) > 1)
            return std::nullopt;
        const int day = emptyList(rule.by_month_day) ? start.day() : rule.by_month_day[0];
        if (day < 1 || day > 31)
            return std::nullopt;
        keys << qMakePair(KeyForm::Monthly, QDate(2000, 1, day));
        return keys;
    }
    case ICAL_YEARLY_RECURRENCE: {
        if (dayShift != 0 || !emptyList(rule.by_day) || listSize(rule.by_month, ICAL_BY_MONTH_SIZE) > 1
            || listSize(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE) > 1)
            return std::nullopt;
        const int day = emptyList(rule.by_month_day) ? start.day() : rule.by_month_day[0];
        if (emptyList(rule.by_month) && !emptyList(rule.by_month_day)) {
            // A day of the month in every month of the year: monthly.
            if (day < 1 || day > 31)
                return std::nullopt;
            keys << qMakePair(KeyForm::Monthly, QDate(2000, 1, day));
            return keys;
        }
        const int month = emptyList(rule.by_month) ? start.month() : rule.by_month[0];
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

// The dates of the event's date-list properties (RDATE, EXDATE), local.
QList<QDateTime> dateList(icalcomponent* event, icalproperty_kind kind, LocalTimes& times)
{
    QList<QDateTime> list;
    for (icalproperty* p = icalcomponent_get_first_property(event, kind); p;
         p = icalcomponent_get_next_property(event, kind)) {
        icaltimetype t = kind == ICAL_EXDATE_PROPERTY ? icalproperty_get_exdate(p) : icalproperty_get_rdate(p).time;
        if (validTime(t))
            list << times.toLocal(t, zoneOf(event, p, t));
    }
    return list;
}

// The first occurrence from now on, local; nothing when there is none, or
// when the walk to it was cut short (then said in cutShort). A rule with a
// count is walked from its start: the steps past the usual ones come out of
// the file's budget.
std::optional<QDateTime> nextOccurrence(icalcomponent* event, const icaltimetype& start, const icaltimezone* zone,
                                        const QDateTime& now, LocalTimes& times, qint64* budget, bool* cutShort)
{
    const QList<QDateTime> excluded = dateList(event, ICAL_EXDATE_PROPERTY, times);
    std::optional<QDateTime> best;
    auto consider = [&](const QDateTime& local) {
        if (local >= now && !excluded.contains(local) && (!best || local < *best))
            best = local;
    };
    consider(times.toLocal(start, zone));
    for (const QDateTime& extra : dateList(event, ICAL_RDATE_PROPERTY, times))
        consider(extra);
    icalproperty* ruleProperty = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (!ruleProperty)
        return best;
    if (!daysCanCome(icalproperty_get_rrule(ruleProperty)))
        return best;
    icaltimetype from = start;
    from.zone = zone;
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(ruleProperty), from);
    if (!it)
        return best;
    // Without a count the walk may begin near today rather than at the start.
    const icalrecurrencetype rule = icalproperty_get_rrule(ruleProperty);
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
    if (rule.count > 0)
        limit = std::max(limit, std::min(qint64(rule.count), kMaxRepeatSteps + *budget));
    // Days well before today are passed over in the file's own terms, whatever the zones.
    const QDate early = now.date().addDays(-2);
    bool done = false;
    qint64 step = 0;
    for (; step < limit && !done; ++step) {
        const icaltimetype o = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(o)) {
            done = true;
        } else if (!validTime(o)) {
            continue; // the library's February 29 of a year before 1583
        } else if (QDate(o.year, o.month, o.day) >= early) {
            const QDateTime local = times.toLocal(o, zone);
            if (local >= now && !excluded.contains(local)) {
                consider(local);
                done = true;
            }
        }
    }
    icalrecur_iterator_free(it);
    if (step > kMaxRepeatSteps)
        *budget -= step - kMaxRepeatSteps;
    if (!done && !best)
        *cutShort = true;
    return best;
}

// The rows' date and time texts, each made once: a calendar repeats them.
class RowTexts
{
public:
    const QString& dayKey(const QDate& date, KeyForm form)
    {
        const qint64 id = date.toJulianDay() * 4 + int(form);
        auto it = m_dayKeys.constFind(id);
        if (it == m_dayKeys.constEnd())
            it = m_dayKeys.insert(id, EventStore::dayKey(date, form));
        return *it;
    }
    const QString& dateText(const QDate& date)
    {
        auto it = m_dates.constFind(date);
        if (it == m_dates.constEnd())
            it = m_dates.insert(date, DateFormats::format(QStringLiteral("ddddd"), date));
        return *it;
    }
    const QString& timeName(const QTime& time)
    {
        auto it = m_times.constFind(time.msecsSinceStartOfDay());
        if (it == m_times.constEnd())
            it = m_times.insert(time.msecsSinceStartOfDay(),
                                DateFormats::format(QStringLiteral("t"), LocalTimes::wall(QDate(2000, 1, 1), time)));
        return *it;
    }

private:
    QHash<qint64, QString> m_dayKeys;
    QHash<QDate, QString> m_dates;
    QHash<int, QString> m_times;
};

struct ComponentWalk
{
    ICalendar::ImportPlan* plan;
    QDateTime now; // local, as LocalTimes carries it
    LocalTimes* times;
    RowTexts* texts;
    qint64* repeatSteps; // left for walks of counted repeats from their start
};

void leaveOut(ICalendar::ImportPlan* plan, const QString& reason)
{
    plan->summary.leftOut[reason] += 1;
}

// The event's length in seconds, for alarms set from its end: DTEND less
// DTSTART, or DURATION; a day for an all-day event with neither.
qint64 eventLength(icalcomponent* event, const icaltimetype& start, const icaltimezone* zone, LocalTimes& times)
{
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype d = icalproperty_get_duration(p);
        if (!icaldurationtype_is_bad_duration(d) && !d.is_neg)
            return icaldurationtype_as_int(d);
    }
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype end = icalproperty_get_dtend(p);
        if (validTime(end) && bool(end.is_date) == bool(start.is_date)) {
            // Both on the local clock: each zone is worked out as a start's would be.
            const qint64 length = times.toLocal(start, zone).secsTo(times.toLocal(end, zoneOf(event, p, end)));
            if (length >= 0)
                return length;
        }
    }
    return start.is_date ? 86400 : 0;
}

void readReminders(icalcomponent* event, const icaltimetype& start, const icaltimezone* zone, LocalTimes& times,
                   EventRow& row, ICalendar::ImportPlan* plan)
{
    QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
    std::optional<qint64> length;
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* p = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        int kind = -1;
        if (p) {
            const icaltriggertype trigger = icalproperty_get_trigger(p);
            if (icaltime_is_null_time(trigger.time)) {
                qint64 days = -icaldurationtype_as_int(trigger.duration);
                icalparameter* related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
                if (related && icalparameter_get_related(related) == ICAL_RELATED_END) {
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

void readEvent(icalcomponent* event, const ComponentWalk& walk)
{
    ICalendar::ImportPlan* plan = walk.plan;
    if (icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
        return leaveOut(plan, kReasonChangedOccurrence);
    if (icalproperty* status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) {
        if (icalproperty_get_status(status) == ICAL_STATUS_CANCELLED)
            return leaveOut(plan, kReasonCancelled);
    }
    icalproperty* startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return leaveOut(plan, kReasonNoStart);
    const QString text = eventText(event);
    if (text.trimmed().isEmpty())
        return leaveOut(plan, kReasonNoTitle);
    icaltimetype start = icalproperty_get_dtstart(startProperty);
    QByteArray unknownZone;
    const icaltimezone* zone = zoneOf(event, startProperty, start, &unknownZone);
    const QDateTime local = walk.times->toLocal(start, zone);
    if (!walk.times->refusal().isEmpty())
        return;

    const bool repeats = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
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
        const bool plain = ruleProperty && !icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)
            && !icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY)
            && !icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
        const auto held = plain ? holdable(icalproperty_get_rrule(ruleProperty), QDate(start.year, start.month, start.day).addDays(dayShift), dayShift)
                                : std::nullopt;
        if (!held && ruleProperty) {
            const icalrecurrencetype_frequency freq = icalproperty_get_rrule(ruleProperty).freq;
            if (freq == ICAL_SECONDLY_RECURRENCE || freq == ICAL_MINUTELY_RECURRENCE || freq == ICAL_HOURLY_RECURRENCE)
                return leaveOut(plan, kReasonTooOften);
        }
        if (held) {
            keys = *held;
        } else {
            bool cutShort = false;
            const auto next = nextOccurrence(event, start, zone, walk.now, *walk.times, walk.repeatSteps, &cutShort);
            if (!next)
                return leaveOut(plan, cutShort ? kReasonTooLong : kReasonEnded);
            keys << qMakePair(KeyForm::Day, next->date());
            time = next->time();
            if (++plan->summary.nextOccurrence <= kNamedTitles)
                plan->summary.nextOccurrenceTitles << text.section(QLatin1Char('\n'), 0, 0).trimmed();
        }
    }
    if (!unknownZone.isEmpty()) {
        ICalendar::ImportSummary& summary = plan->summary;
        const QString name = QString::fromUtf8(unknownZone);
        ++summary.unknownZone;
        if (summary.unknownZoneNames.size() < kNamedTitles && !summary.unknownZoneNames.contains(name))
            summary.unknownZoneNames << name;
    }
    readReminders(event, start, zone, *walk.times, row, plan);
    for (const auto& [form, date] : keys) {
        EventRow r = row;
        r.keyForm = keyFormText(form);
        r.dayKey = walk.texts->dayKey(date, form);
        r.dateText = walk.texts->dateText(date);
        r.timeName = walk.texts->timeName(time);
        plan->events.append(std::move(r));
    }
}

// Dates the rest of the reading relies on: a start that is not a date is a
// damaged file, not an event to leave out.
QString checkDates(icalcomponent* event)
{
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

// The properties of events and alarms that the import reads; the library
// is spared the rest (stamps, UIDs, attendees and the like), which a
// calendar file mostly consists of.
enum class Around { Other, Event, Alarm };

bool isReadProperty(Around component, QByteArrayView name)
{
    static const char* const eventProperties[] = {"DTSTART",       "RRULE",  "RDATE",   "EXDATE",
                                                  "RECURRENCE-ID", "STATUS", "SUMMARY", "DESCRIPTION",
                                                  "LOCATION",      "CATEGORIES", kIconProperty,
                                                  "DTEND",         "DURATION"};
    auto is = [&name](const char* p) {
        return name.size() == qsizetype(qstrlen(p)) && name.compare(p, Qt::CaseInsensitive) == 0;
    };
    switch (component) {
    case Around::Alarm:
        return is("TRIGGER");
    case Around::Event:
        return std::any_of(std::begin(eventProperties), std::end(eventProperties), is);
    case Around::Other:
        break;
    }
    return true;
}

QByteArray dropUnreadProperties(const QByteArray& bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    char* to = out.data();
    const char* const data = bytes.constData();
    QList<Around> open; // the components around the line
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArrayView line(data + at, end - at);
        at = end;
        const qsizetype nameEnd = line.indexOf(':');
        const qsizetype paramAt = line.first(nameEnd < 0 ? 0 : nameEnd).indexOf(';');
        const QByteArrayView name = nameEnd < 0 ? QByteArrayView() : line.first(paramAt < 0 ? nameEnd : paramAt);
        if (name.compare("BEGIN", Qt::CaseInsensitive) == 0) {
            const QByteArrayView what = line.sliced(nameEnd + 1).trimmed();
            open << (what.compare("VEVENT", Qt::CaseInsensitive) == 0      ? Around::Event
                         : what.compare("VALARM", Qt::CaseInsensitive) == 0 ? Around::Alarm
                                                                            : Around::Other);
        } else if (name.compare("END", Qt::CaseInsensitive) == 0) {
            if (!open.isEmpty())
                open.removeLast();
        } else if (!name.isEmpty() && !open.isEmpty() && !isReadProperty(open.last(), name.trimmed())) {
            continue;
        }
        memcpy(to, line.data(), size_t(line.size()));
        to += line.size();
    }
    out.truncate(to - out.constData());
    return out;
}

// A large calendar is read a part at a time, each part a calendar of its
// own: the head (the lines before the first component other than a
// VTIMEZONE) and a run of whole components, so that it reads as the whole file
// would for those components. Files of any other shape are one part.
#ifdef CHRONVALE_ICAL_PART_SIZE
constexpr qsizetype kPartSize = CHRONVALE_ICAL_PART_SIZE;
#else
constexpr qsizetype kPartSize = 1024 * 1024;
#endif

bool startsWithTag(QByteArrayView line, const char* tag)
{
    const qsizetype n = qsizetype(qstrlen(tag));
    return line.size() >= n && line.first(n).compare(tag, Qt::CaseInsensitive) == 0;
}

QList<QByteArray> cutIntoParts(const QByteArray& bytes, qsizetype partSize)
{
    if (bytes.size() <= 2 * partSize)
        return {bytes};
    const char* const data = bytes.constData();
    int depth = 0;
    bool ended = false;
    qsizetype headEnd = -1;
    qsizetype lastCut = 0;
    QList<qsizetype> cuts;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = QByteArrayView(data + at, end - at).trimmed();
        const qsizetype lineStart = at;
        at = end + 1;
        if (line.isEmpty())
            continue;
        if (ended)
            return {bytes}; // more than one calendar
        const bool begin = startsWithTag(line, "BEGIN");
        const bool close = !begin && startsWithTag(line, "END");
        if (begin || close) {
            if (!startsWithTag(line, begin ? "BEGIN:" : "END:"))
                return {bytes};
        }
        if (begin) {
            if (depth == 1) {
                if (line.sliced(6).compare("VTIMEZONE", Qt::CaseInsensitive) == 0) {
                    if (headEnd >= 0)
                        return {bytes}; // a zone after the events: every part needs it
                } else if (headEnd < 0) {
                    headEnd = lastCut = lineStart;
                } else if (lineStart - lastCut >= partSize) {
                    cuts << lineStart;
                    lastCut = lineStart;
                }
            }
            ++depth;
        } else if (close) {
            if (--depth < 0)
                return {bytes};
            ended = depth == 0;
        }
    }
    // Each part carries the head: a large head is not copied part by part.
    if (!ended || cuts.isEmpty() || headEnd > partSize)
        return {bytes};
    const QByteArrayView head(data, headEnd);
    const QByteArray end("END:VCALENDAR\r\n");
    QList<QByteArray> parts;
    for (qsizetype i = 0; i <= cuts.size(); ++i) {
        const qsizetype from = i == 0 ? headEnd : cuts.at(i - 1);
        const qsizetype to = i == cuts.size() ? bytes.size() : cuts.at(i);
        QByteArray part;
        part.reserve(head.size() + (to - from) + end.size());
        part.append(head).append(QByteArrayView(data + from, to - from));
        if (i < cuts.size())
            part.append(end);
        parts << part;
    }
    return parts;
}

// One part: parsed, checked, then walked into the plan.
bool readPart(const QByteArray& bytes, const ComponentWalk& walk, QString* error)
{
    Component root(icalparser_parse_string(bytes.constData()));
    if (!root) {
        fail(error, QStringLiteral("it could not be read as iCalendar."));
        return false;
    }
    QList<icalcomponent*> calendars;
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars << root.get();
    } else {
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars << c;
    }
    if (calendars.isEmpty()) {
        fail(error, QStringLiteral("it holds no calendar."));
        return false;
    }
    for (icalcomponent* cal : calendars) {
        const QString damage = firstError(cal);
        if (!damage.isEmpty()) {
            fail(error, QStringLiteral("it is damaged: %1.").arg(damage));
            return false;
        }
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
            const QString bad = checkDates(c);
            if (!bad.isEmpty()) {
                fail(error, bad + QLatin1Char('.'));
                return false;
            }
        }
    }
    for (icalcomponent* cal : calendars) {
        for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VEVENT_COMPONENT)
                readEvent(c, walk);
            else if (kind == ICAL_VTODO_COMPONENT || kind == ICAL_VJOURNAL_COMPONENT)
                leaveOut(walk.plan, kReasonNotEvent);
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
    setUpLibrary();
    *plan = ICalendar::ImportPlan();
    if (input.size() > ICalendar::kMaxFileSize) {
        fail(error, QStringLiteral("it is larger than %1 MB.").arg(ICalendar::kMaxFileSize / (1024 * 1024)));
        return false;
    }
    // Folding may split a character, so the text is unfolded before it is decoded.
    const QByteArray text = TextCodec::toUtf8(unfold(input));
    if (!checkLines(text, error))
        return false;
    const QByteArray bytes = dropUnreadProperties(text);
    LocalTimes times;
    const QDateTime now = Clock::now();
    RowTexts texts;
    qint64 repeatSteps = kMaxFileRepeatSteps;
    const ComponentWalk walk{plan, LocalTimes::wall(now.date(), now.time()), &times, &texts, &repeatSteps};
    for (const QByteArray& part : cutIntoParts(bytes, kPartSize)) {
        const bool read = readPart(part, walk, error);
        times.forgetZones();
        if (!read)
            return false;
    }
    return true;
}

// Writes events as the editor does (EventStore::writeNewEvent). Each day's
// keys are opened, and its values read, once for the whole import, so that
// only real changes are written. Used inside the import's transaction.
class EventWriter
{
public:
    explicit EventWriter(SettingsStore& store) : m_store(store), m_kinds(EventStore::reminderKinds())
    {
        for (int slot = Events; slot < SlotCount; ++slot)
            m_slotOf.insert(subkey(slot).toCaseFolded(), slot);
    }

    bool write(const EventRow& row)
    {
        Day& day = dayOf(row.dayKey);
        QString time = row.timeName;
        int minute = minuteOf(time);
        if (minute >= 0 && day.taken[size_t(minute)]) {
            // Another event of the file has this date and time: the next free minute.
            minute = freeMinute(day, minute, row.description);
            if (minute < 0) {
                ++m_noRoom;
                return true;
            }
            time = m_texts.timeName(QTime(minute / 60, minute % 60));
            ++m_moved;
        }
        if (minute >= 0)
            day.taken.set(size_t(minute));
        ++m_written;
        Texts& had = day.had[time.toCaseFolded()];
        if (!had[Events].isEmpty())
            ++m_replaced;
        // The editor leaves a "Locations" key even when no event has a location.
        bool ok = key(day, Locations).isValid() && set(day, Events, time, had, row.description)
            && set(day, Locations, time, had, row.location);
        const QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
        for (int i = 0; i < 4 && ok; ++i)
            ok = set(day, Reminders + i, time, had, *flags[i] == QLatin1String("Yes") ? *flags[i] : QString());
        const QString icon = row.iconIndex != 0 ? QString::number(row.iconIndex) : QString();
        ok = ok && set(day, Icons, time, had, icon);
        if (ok && !icon.isEmpty() && icon != day.calIndex) {
            ok = m_store.writeValue(key(day, DayKey), QStringLiteral("CalIndex"), icon);
            day.calIndex = icon;
        }
        return ok;
    }

    int written() const { return m_written; }
    int replaced() const { return m_replaced; }
    int moved() const { return m_moved; }
    int noRoom() const { return m_noRoom; }

private:
    enum Slot { DayKey, Events, Locations, Icons, Reminders, SlotCount = Reminders + 4 };
    using Texts = std::array<QString, SlotCount>; // what the day holds for one time, by slot
    struct Day
    {
        QString path;
        std::array<std::optional<SettingsStore::Key>, SlotCount> keys;
        QHash<QString, Texts> had; // by folded time name
        QString calIndex;          // the day's icon as last written here
        std::bitset<24 * 60> taken;   // minutes this import has written
        std::bitset<24 * 60> blocked; // minutes holding another stored event
    };

    int minuteOf(const QString& timeName)
    {
        auto it = m_minutes.constFind(timeName);
        if (it == m_minutes.constEnd()) {
            const auto t = DateFormats::parseTime(timeName);
            it = m_minutes.insert(timeName, t ? t->hour() * 60 + t->minute() : -1);
        }
        return *it;
    }

    // The first minute after the taken one (then from midnight on) that no
    // event of the file holds and where the store has no other event: an
    // event of our own earlier import of the file is taken again.
    int freeMinute(Day& day, int taken, const QString& description)
    {
        for (int step = 1; step < 24 * 60; ++step) {
            const int m = (taken + step) % (24 * 60);
            if (day.taken[size_t(m)] || day.blocked[size_t(m)])
                continue;
            const auto had = day.had.constFind(m_texts.timeName(QTime(m / 60, m % 60)).toCaseFolded());
            if (had == day.had.constEnd() || (*had)[Events].isEmpty() || (*had)[Events] == description)
                return m;
            day.blocked.set(size_t(m));
        }
        return -1;
    }

    QString subkey(int slot) const
    {
        if (slot == Events)
            return QStringLiteral("Events");
        if (slot == Locations)
            return QStringLiteral("Locations");
        if (slot == Icons)
            return QStringLiteral("Icons");
        return QStringLiteral("Reminders\\") + m_kinds.at(slot - Reminders);
    }

    Day& dayOf(const QString& dayKey)
    {
        auto at = m_days.find(dayKey);
        if (at != m_days.end())
            return *at;
        Day day{kStoreRoot + EventStore::dayKeyPath(dayKey), {}, {}, {}, {}, {}};
        for (const SettingsStore::FoldedValue& v : m_store.valuesBelow(day.path)) {
            const int slot = m_slotOf.value(v.keyFold, -1);
            if (slot >= 0)
                day.had[v.nameFold][size_t(slot)] = v.text;
        }
        return *m_days.insert(dayKey, std::move(day));
    }

    SettingsStore::Key key(Day& day, int slot)
    {
        std::optional<SettingsStore::Key>& k = day.keys[size_t(slot)];
        if (!k || !k->isValid())
            k = m_store.openKey(slot == DayKey ? day.path : day.path + QLatin1Char('\\') + subkey(slot), true);
        return *k;
    }

    // Stored texts are never empty: an empty one is a value the day lacks.
    bool set(Day& day, int slot, const QString& name, Texts& had, const QString& text)
    {
        QString& held = had[size_t(slot)];
        if (held == text)
            return true;
        held = text;
        return text.isEmpty() ? m_store.removeValue(key(day, slot), name)
                              : m_store.writeValue(key(day, slot), name, text);
    }

    SettingsStore& m_store;
    const QStringList& m_kinds;
    QHash<QString, int> m_slotOf; // by the subkey's folded path below the day
    QHash<QString, Day> m_days;
    QHash<QString, int> m_minutes; // by time name; -1 when it is not a time
    RowTexts m_texts;
    int m_written = 0;
    int m_replaced = 0;
    int m_moved = 0;
    int m_noRoom = 0;
};

bool writeHolidays(const QList<QPair<QDate, QString>>& holidays)
{
    for (const auto& [date, text] : holidays) {
        if (!WriteSetting(HolidayStore::keyPath(date), QString(), text))
            return false;
    }
    return true;
}

const QString kStoreRefused = QStringLiteral("The settings store did not take the calendar; nothing was changed.");

} // namespace

namespace ICalendar {

QString ImportSummary::text(const QString& fileName) const
{
    QString message = QStringLiteral("Imported %1 and %2 from %3")
                          .arg(counted(imported, "event", "events"), counted(holidays, "holiday", "holidays"), fileName);
    if (replaced > 0)
        message += QStringLiteral("; %1 at the same date and time")
                       .arg(counted(replaced, "replaced event", "replaced events"));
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

bool read(const QByteArray& input, ImportPlan* plan, QString* error)
{
    return readInParts(input, plan, error);
}

bool importFile(const QString& fileName, ImportSummary* summary, QString* error)
{
    SettingsStore& store = SettingsStore::instance();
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
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info;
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
    if (info.st_size > kMaxFileSize) {
        fail(error, tooLarge);
        return false;
    }
    ImportPlan plan;
    {
        // No more than the limit, however much the file grows while it is read.
        const QByteArray bytes = file.read(kMaxFileSize + 1);
        if (file.error() != QFile::NoError) {
            fail(error, QStringLiteral("%1 could not be read: %2").arg(fileName, file.errorString()));
            return false;
        }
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
    EventWriter writer(store);
    for (const EventRow& row : std::as_const(plan.events)) {
        if (!writer.write(row)) {
            fail(error, kStoreRefused);
            return false;
        }
    }
    if (!writeHolidays(plan.holidays) || !tx.commit()) {
        fail(error, kStoreRefused);
        return false;
    }
    plan.summary.imported = writer.written();
    plan.summary.holidays = int(plan.holidays.size());
    plan.summary.replaced = writer.replaced();
    plan.summary.moved = writer.moved();
    if (writer.noRoom() > 0)
        plan.summary.leftOut[kReasonNoRoom] += writer.noRoom();
    if (summary)
        *summary = plan.summary;
    return true;
}

} // namespace ICalendar
