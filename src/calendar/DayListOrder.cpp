/*
 * Compares day list rows by one column and sorts a day's events by time, with the time comparison
 * running opposite to the text ones, so that reverse means earliest first for times but descending
 * order for texts.
 */
#include "calendar/DayListOrder.h"

#include "common/DateFormats.h"

#include <algorithm>

namespace DayListOrder {

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

int compare(const EventRow& a, const EventRow& b, int sortColumn, bool reverse)
{
    int raw = 0;
    switch (sortColumn) {
    case 0:
        // For minutes 540 and 630 the sign is +1, which puts b first; reverse turns it to -1 and a
        // leads.
        raw = sign(EventStore::minutesOf(b.timeName) - EventStore::minutesOf(a.timeName)); // +1 when a is earlier
        break;
    case 1:
        raw = sign(QString::compare(a.description, b.description, Qt::CaseSensitive));
        break;
    case 2:
        raw = sign(QString::compare(a.location, b.location, Qt::CaseSensitive));
        break;
    default:
        return 0;
    }
    return reverse ? -raw : raw;
}

QList<EventRow> dayRows(const QDate& date, bool reverse)
{
    QList<EventRow> rows = EventStore::gatherDay(date);
    // Events at the same time keep the order in which gatherDay returned them.
    std::stable_sort(rows.begin(), rows.end(),
                     [reverse](const EventRow& a, const EventRow& b) { return compare(a, b, 0, reverse) < 0; });
    return rows;
}

} // namespace DayListOrder
