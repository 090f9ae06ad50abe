#include "calendar/ICalendar.h"

#include "calendar/EventStore.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QHash>
#include <QSaveFile>
#include <QTimeZone>

#include <libical/ical.h>

#include <array>
#include <memory>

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
    if (id == "UTC" || id == "Etc/UTC" || id == "Etc/Universal" || id == "Universal" || id == "Zulu") {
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
    QList<DayKeyData> days;
    QHash<QString, qsizetype> byKey;
    auto dayOf = [&](const QString& key) -> DayKeyData& {
        const QString fold = key.toCaseFolded();
        auto it = byKey.constFind(fold);
        if (it == byKey.constEnd()) {
            it = byKey.insert(fold, days.size());
            days.append(DayKeyData{key, {}, {}, {}, {}});
        }
        return days[*it];
    };
    const QStringList& kinds = EventStore::reminderKinds();
    const auto tree = SettingsStore::instance().readTree(kStoreRoot + kEventsKey);
    for (const SettingsStore::TreeKey& k : tree) {
        const QStringList parts = k.relativePath.split(QLatin1Char('\\'));
        if (parts.size() < 2)
            continue;
        DayKeyData& day = dayOf(parts.at(0));
        const QString sub = parts.at(1);
        QHash<QString, QString>* target = nullptr;
        if (parts.size() == 2 && sub.compare(QLatin1String("Events"), Qt::CaseInsensitive) == 0) {
            for (const auto& v : k.values)
                day.events.append(v);
            continue;
        }
        if (parts.size() == 2 && sub.compare(QLatin1String("Locations"), Qt::CaseInsensitive) == 0)
            target = &day.locations;
        else if (parts.size() == 2 && sub.compare(QLatin1String("Icons"), Qt::CaseInsensitive) == 0)
            target = &day.icons;
        else if (parts.size() == 3 && sub.compare(QLatin1String("Reminders"), Qt::CaseInsensitive) == 0) {
            for (int i = 0; i < kinds.size(); ++i) {
                if (parts.at(2).compare(kinds.at(i), Qt::CaseInsensitive) == 0)
                    target = &day.reminders[size_t(i)];
            }
        }
        if (!target)
            continue;
        for (const auto& v : k.values)
            target->insert(v.first.toCaseFolded(), v.second);
    }
    return days;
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

QString uidTime(const QTime& time)
{
    return time.toString(QStringLiteral("HHmm"));
}

// One VEVENT for a stored event, or nothing when its time cannot be read.
icalcomponent* eventComponent(const DayKeyMeaning& meaning, const DayKeyData& day, const QString& timeName,
                              const QString& storedText, const LocalZone& zone, const icaltimetype& stamp)
{
    const auto time = DateFormats::parseTime(timeName);
    if (!time)
        return nullptr;
    QDate start = meaning.date;
    QString uid;
    struct icalrecurrencetype rule;
    icalrecurrencetype_clear(&rule);
    switch (meaning.form) {
    case KeyForm::Day:
        uid = start.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('T') + uidTime(*time);
        break;
    case KeyForm::Weekly:
        start = firstWeekdayFrom(kRepeatAnchor, meaning.weekday);
        rule.freq = ICAL_WEEKLY_RECURRENCE;
        // With no position, a BYDAY entry is the weekday itself (Sunday 1).
        rule.by_day[0] = short(meaning.weekday % 7 + 1);
        uid = QStringLiteral("weekly-") + QLatin1String(kWeekdayCodes[meaning.weekday - 1]) + QLatin1Char('-')
            + uidTime(*time);
        break;
    case KeyForm::Monthly:
        rule.freq = ICAL_MONTHLY_RECURRENCE;
        rule.by_month_day[0] = short(start.day());
        uid = QStringLiteral("monthly-%1-").arg(start.day()) + uidTime(*time);
        break;
    case KeyForm::Yearly:
        rule.freq = ICAL_YEARLY_RECURRENCE;
        rule.by_month[0] = short(start.month());
        rule.by_month_day[0] = short(start.day());
        uid = QStringLiteral("yearly-") + start.toString(QStringLiteral("MMdd")) + QLatin1Char('-') + uidTime(*time);
        break;
    }
    uid += QStringLiteral("@chronvale");

    icalcomponent* event = icalcomponent_new_vevent();
    addText(event, icalproperty_new_uid(utf8(uid).constData()));
    addText(event, icalproperty_new_dtstamp(stamp));
    icaltimetype dtstart = toIcalDateTime(start, *time);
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

icalcomponent* holidayComponent(const QDate& date, const QString& text, const icaltimetype& stamp)
{
    icalcomponent* event = icalcomponent_new_vevent();
    addText(event, icalproperty_new_uid(utf8(QStringLiteral("holiday-") + date.toString(QStringLiteral("yyyyMMdd"))
                                             + QStringLiteral("@chronvale"))
                                            .constData()));
    addText(event, icalproperty_new_dtstamp(stamp));
    addText(event, icalproperty_new_dtstart(toIcalDate(date)));
    addText(event, icalproperty_new_dtend(toIcalDate(date.addDays(1))));
    addText(event, icalproperty_new_summary(utf8(text).constData()));
    addText(event, icalproperty_new_categories(utf8(ICalendar::holidayCategory()).constData()));
    addText(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    return event;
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

QByteArray exportText(ExportSummary* summary)
{
    setUpLibrary();
    ExportSummary counts;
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

    for (const DayKeyData& day : readEvents()) {
        const auto meaning = readDayKey(day.key);
        for (const auto& [timeName, text] : day.events) {
            icalcomponent* event = meaning ? eventComponent(*meaning, day, timeName, text, zone, stamp) : nullptr;
            if (!event) {
                ++counts.skipped;
                continue;
            }
            icalcomponent_add_component(cal, event);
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
        icalcomponent_add_component(cal, holidayComponent(*date, text, stamp));
        ++counts.holidays;
    }

    char* raw = icalcomponent_as_ical_string_r(cal);
    QByteArray bytes(raw);
    icalmemory_free_buffer(raw);
    if (summary)
        *summary = counts;
    return bytes;
}

bool exportFile(const QString& fileName, ExportSummary* summary, QString* error)
{
    const QByteArray bytes = exportText(summary);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1 could not be written: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace ICalendar
