#include "calendar/MonthEvents.h"

#include "calendar/DayListOrder.h"

namespace {

MonthEvents::Day readDay(const QDate& date, bool withHoliday)
{
    return {EventStore::cellMarks(date, withHoliday), DayListOrder::dayRows(date, true)};
}

} // namespace

bool MonthEvents::current(const QDate& first, bool withHoliday,
                          const std::optional<SettingsStore::ChangeMark>& mark) const
{
    return m_days.size() == kDays && first == m_first && withHoliday == m_withHoliday
        && &SettingsStore::instance() == m_store && mark && m_mark && *mark == *m_mark;
}

MonthEvents::Day MonthEvents::day(const MonthLayout& layout, const QDate& date, bool withHoliday)
{
    const QDate first = layout.cellDate(0, 1).date;
    const qint64 index = first.daysTo(date);
    if (index < 0 || index >= kDays)
        return readDay(date, withHoliday);
    // No mark while a transaction is open: its writes are not all there, so nothing read now is kept.
    const auto mark = SettingsStore::instance().changeMark();
    if (!mark)
        return readDay(date, withHoliday);
    if (!current(first, withHoliday, mark)) {
        m_days.clear();
        m_days.reserve(kDays);
        for (int i = 0; i < kDays; ++i)
            m_days.append(readDay(first.addDays(i), withHoliday));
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
