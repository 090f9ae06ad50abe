#pragma once

// What the iCalendar tests share: a sample calendar, the store read back as
// text, and iCalendar files built from a few lines.
#include "CalendarFixtures.h"

#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/FileBytes.h"

#include <QtTest>

#include <ctime>

namespace icalfixtures {

using namespace fixtures;

inline const QDate kToday(2003, 1, 14);

// Local times in these tests are Berlin's, whatever the machine's zone.
inline void useBerlinTime()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

inline QString timeName(int hour, int minute)
{
    return DateFormats::format(QStringLiteral("t"), QDateTime(kToday, QTime(hour, minute)));
}

// An event as the editor writes it, with its location and reminder flags
// (day, week, two weeks, month).
inline EventRow storedEvent(const QDate& date, KeyForm form, QTime time, const QString& text, const QString& location,
                            const QString& reminders, int icon = 0)
{
    EventRow r = eventRow(date, timeName(time.hour(), time.minute()), text, keyFormText(form), icon);
    r.location = location;
    QString* flags[] = {&r.dayBefore, &r.weekBefore, &r.twoWeeksBefore, &r.monthBefore};
    for (int i = 0; i < 4; ++i)
        *flags[i] = reminders.at(i) == QLatin1Char('1') ? QStringLiteral("Yes") : QString();
    return r;
}

// Every key form, reminders, separators in locations, several lines and
// text beyond ASCII.
inline QList<EventRow> sampleEvents()
{
    return {
        storedEvent(kToday, KeyForm::Day, QTime(9, 5), "Dentist", "Room 1, Floor 2; North", "1001", 3),
        storedEvent(kToday, KeyForm::Weekly, QTime(18, 30), "Choir\nBring the score: Händel\n\nand \\ tea",
                    "Hall; back door, left", "0000"),
        storedEvent(kToday, KeyForm::Monthly, QTime(0, 0), "Rent ☺ €", "", "0100"),
        storedEvent(QDate(2003, 3, 14), KeyForm::Yearly, QTime(8, 0), "Birthday Ølaf", "", "0010"),
        storedEvent(QDate(2004, 2, 29), KeyForm::Yearly, QTime(7, 15), "Leap day", "", "1111"),
    };
}

inline void storeSample()
{
    for (const EventRow& row : sampleEvents())
        QVERIFY(EventStore::writeNewEvent(row));
    setHoliday(QDate(2003, 12, 25), "Christmas Day");
}

inline void setFormats(const QString& localeName)
{
    DateFormats::setCurrent(FormatSettings::fromLocale(localeName == "C" ? QLocale::c() : QLocale(localeName)));
}

// Every event of the store as "day key|time|text|location|reminders|icon",
// sorted; reminders as four 0/1 flags (day, week, two weeks, month).
inline QStringList storedEvents()
{
    QHash<QString, QString> values;
    QList<QPair<QString, QString>> events;
    for (const auto& k : SettingsStore::instance().readTree(kStoreRoot + "Events")) {
        for (const auto& [name, text] : k.values) {
            values.insert((k.relativePath + "\\" + name).toCaseFolded(), text);
            if (k.relativePath.count('\\') == 1 && k.relativePath.endsWith("\\Events", Qt::CaseInsensitive))
                events << qMakePair(k.relativePath.section('\\', 0, 0), name);
        }
    }
    QStringList out;
    for (const auto& [day, time] : events) {
        auto v = [&](const QString& sub) { return values.value((day + "\\" + sub + "\\" + time).toCaseFolded()); };
        QString flags;
        for (const QString& kind : EventStore::reminderKinds())
            flags += v("Reminders\\" + kind) == "Yes" ? "1" : "0";
        out << QStringList{day, time, v("Events"), v("Locations"), flags, v("Icons")}.join('|');
    }
    out.sort();
    return out;
}

// A whole subtree of the store, key by key, values in order.
inline QStringList storedTree(const QString& key)
{
    QStringList out;
    for (const auto& k : SettingsStore::instance().readTree(kStoreRoot + key)) {
        out << "[" + k.relativePath + "]";
        for (const auto& [name, text] : k.values)
            out << name + "=" + text;
    }
    return out;
}

inline QByteArray calendarOf(const QByteArray& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//Example Client//EN\r\n" + body
        + "END:VCALENDAR\r\n";
}

// RFC 5545's zone for New York.
inline const QByteArray kNewYork = "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
                            "BEGIN:STANDARD\r\nDTSTART:19671029T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
                            "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
                            "BEGIN:DAYLIGHT\r\nDTSTART:19870405T020000\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=4\r\n"
                            "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

inline QByteArray vevent(const QByteArray& lines)
{
    return "BEGIN:VEVENT\r\nUID:" + QByteArray::number(qHash(lines)) + "@example.com\r\nDTSTAMP:19970901T130000Z\r\n"
        + lines + "END:VEVENT\r\n";
}

} // namespace icalfixtures
