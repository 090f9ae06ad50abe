#pragma once

#include "calendar/EventStore.h"
#include "calendar/MonthLayout.h"
#include "common/SettingsStore.h"

#include <QHash>
#include <QList>

#include <optional>

// What the month grid shows of its 42 days: their marks and events, read
// for the whole shown month at once and read again only when the store has
// changed since (by this program or another), so a repaint costs no reads.
class MonthEvents
{
public:
    static constexpr int kDays = 42; // six weeks of seven days

    struct Event
    {
        QString timeName; // with the day key, the event as the store knows it
        QString dayKey;
        QString description;
        int minutes = 0; // EventStore::minutesOf the time name
    };
    struct Day
    {
        EventStore::CellMarks marks;
        QList<Event> events; // earliest first, in the day list's order
    };

    // The day of a cell of the layout's grid; a date outside it is read alone.
    Day day(const MonthLayout& layout, const QDate& date, bool withHoliday);
    // The next call reads the store again (the date formats may have changed).
    void clear();

private:
    // What one reading of the month has read so far: the events of each day
    // key and the minutes of each time name.
    struct Read
    {
        QHash<QString, QList<Event>> keys;
        QHash<QString, int> minutes;
    };
    static Day readDay(const QDate& date, bool withHoliday, Read& read);
    bool current(const QDate& first, bool withHoliday, const std::optional<SettingsStore::ChangeMark>& mark) const;

    QDate m_first;
    bool m_withHoliday = false;
    const SettingsStore* m_store = nullptr;
    std::optional<SettingsStore::ChangeMark> m_mark;
    QList<Day> m_days;
};
