/*
 * Serves the month grid one day at a time from a cached reading of all 42 cells. day() finds the
 * date's place in the grid, asks current() whether the cache still holds, and if not refills it
 * through readDay(). A date outside the grid, or a call during an open transaction, is read
 * directly and leaves the cache as it was.
 */
#include "calendar/MonthEvents.h"

#include <algorithm>

MonthEvents::Day MonthEvents::readDay(const QDate& date, bool withHoliday, Read& read)
{
    // As gatherDay gathers them; a weekly or monthly key, which several days
    // of the month share, is read once.
    Day day{EventStore::cellMarks(date, withHoliday), {}};
    for (KeyForm form : {KeyForm::Day, KeyForm::Weekly, KeyForm::Monthly, KeyForm::Yearly}) {
        // A weekly key is the same for up to six days of the grid, so its events are fetched once
        // and copied from read.keys after that.
        const QString key = EventStore::dayKey(date, form);
        auto found = read.keys.constFind(key);
        if (found == read.keys.constEnd()) {
            QList<Event> events;
            for (const auto& [name, description] : EventStore::eventTexts(key)) {
                auto minutes = read.minutes.constFind(name);
                if (minutes == read.minutes.constEnd())
                    minutes = read.minutes.insert(name, EventStore::minutesOf(name));
                events.append({name, key, description, *minutes});
            }
            found = read.keys.insert(key, events);
        }
        day.events += *found;
    }
    // The sort is stable: events at the same minute stay in the order day, weekly, monthly,
    // yearly.
    std::stable_sort(day.events.begin(), day.events.end(),
                     [](const Event& a, const Event& b) { return a.minutes < b.minutes; });
    return day;
}

bool MonthEvents::current(const QDate& first, bool withHoliday,
                          const std::optional<SettingsStore::ChangeMark>& mark) const
{
    // The first cell's date stands for the whole grid, as its cells are consecutive days. After
    // clear() the size is 0, so this fails.
    return m_days.size() == kDays && first == m_first && withHoliday == m_withHoliday
        && &SettingsStore::instance() == m_store && mark && m_mark && *mark == *m_mark;
}

MonthEvents::Day MonthEvents::day(const MonthLayout& layout, const QDate& date, bool withHoliday)
{
    Read read;
    const QDate first = layout.cellDate(0, 1).date;
    const qint64 index = first.daysTo(date);
    if (index < 0 || index >= kDays)
        return readDay(date, withHoliday, read);
    // No mark while a transaction is open: its writes are not all there, so
    // nothing read now is kept.
    const auto mark = SettingsStore::instance().changeMark();
    if (!mark)
        return readDay(date, withHoliday, read);
    if (!current(first, withHoliday, mark)) {
        m_days.clear();
        m_days.reserve(kDays);
        for (int i = 0; i < kDays; ++i)
            m_days.append(readDay(first.addDays(i), withHoliday, read));
        m_first = first;
        m_withHoliday = withHoliday;
        m_store = &SettingsStore::instance();
        m_mark = mark;
    }
    return m_days.at(index);
}

void MonthEvents::clear()
{
    m_days.clear();
    m_mark.reset();
}
