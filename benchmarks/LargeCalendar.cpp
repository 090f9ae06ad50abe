/*
 * Fills a temporary settings store with a fixed, repeatable calendar. The constructor first points
 * CHRONVALE_HOME at its own directory, then sets the formats and resets the store, since the rows
 * written afterwards are spelled with those formats. One transaction takes all the writes, and a
 * shared counter both numbers the events and ends the last event loop.
 */
#include "LargeCalendar.h"

#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "holidays/HolidayStore.h"

LargeCalendar::LargeCalendar()
{
    qputenv("CHRONVALE_HOME", m_dir.path().toUtf8());
    DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    SettingsStore::resetInstance();
    SettingsStore::Transaction tx(SettingsStore::instance());
    const QDate first = firstDay();
    const int days = first.daysTo(first.addYears(30));
    int written = 0;
    auto add = [&](const QDate& date, KeyForm form, int minute, int icon) {
        EventRow r;
        r.dayKey = EventStore::dayKey(date, form);
        r.timeName = DateFormats::format("t", QDateTime(date, QTime(0, 0).addSecs(minute * 60)));
        // The counter moves on here, so the tests below see it one higher: Event 2 has no location
        // and Event 3 gets the reminder.
        r.description = QString("Event %1 with some words").arg(written++);
        r.location = (written % 3) ? QString("Room %1").arg(written % 50) : QString();
        r.dayBefore = (written % 4) ? QString() : QString("Yes");
        r.iconIndex = icon;
        EventStore::writeNewEvent(r);
    };
    // Weekly keys are only seven and monthly ones 31, so those forms hold
    // fewer events; each date still gathers from all four.
    for (int i = 0; i < 300; ++i)
        add(first.addDays(i % 7), KeyForm::Weekly, 300 + i / 7, 0);
    for (int i = 0; i < 1000; ++i)
        add(first.addDays(i % 31), KeyForm::Monthly, 600 + i / 31, 0);
    for (int i = 0; i < 3000; ++i)
        add(first.addDays(i % 366), KeyForm::Yearly, 700 + i / 366, i % 7 == 0 ? 3 : 0);
    // The loops above leave written at 4,300, so 95,700 events go over 10,958 dates: nine each on
    // the first 8,036 and eight on the others, from 8:00 at fifteen-minute steps.
    for (int i = 0; written < 100000; ++i)
        add(first.addDays(i % days), KeyForm::Day, 480 + (i / days) * 15, i % 5 == 0 ? i % 40 : 0);
    for (int i = 0; i < days; i += 3)
        WriteSetting("Events\\" + EventStore::dayKey(first.addDays(i), KeyForm::Day), "CalColor", "65535");
    WriteSetting("Events\\Sat", "CalColor", "12632256");
    for (int y = first.year(); y < first.year() + 30; ++y) {
        for (int m = 1; m <= 12; ++m)
            WriteSetting(HolidayStore::keyPath(QDate(y, m, 10)), QString(), "Holiday");
    }
    tx.commit();
}
