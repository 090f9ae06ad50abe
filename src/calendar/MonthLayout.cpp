/*
 * Maps between days and grid cells through one offset. When the 1st is a Wednesday (weekday 4),
 * offset is -2 and column 3 of row 1 gives 3 + 7 - 2 - 7 = 1.
 */
#include "calendar/MonthLayout.h"

MonthLayout MonthLayout::of(const QDate& shown)
{
    MonthLayout layout;
    layout.year = shown.year();
    layout.month = shown.month();
    layout.offset = 2 - weekdayNumber(QDate(shown.year(), shown.month(), 1));
    return layout;
}

MonthLayout::Cell MonthLayout::cellDate(int column, int row) const
{
    const QDate first(year, month, 1);
    const int n = column + 7 * row + offset - 7;
    Cell cell;
    if (n < 1) {
        const QDate prev = first.addMonths(-1);
        // n = 0 is the last day of the previous month, n = -1 the day before it.
        cell.day = prev.daysInMonth() + n;
        cell.date = first.addDays(n - 1);
    } else if (n > first.daysInMonth()) {
        cell.day = n - first.daysInMonth();
        cell.date = first.addDays(n - 1);
    } else {
        cell.day = n;
        cell.date = first.addDays(n - 1);
        cell.inShownMonth = true;
    }
    return cell;
}

int MonthLayout::rowOf(int day) const
{
    const int w = 2 - offset;
    return (day + w - 2) / 7 + 1;
}

int MonthLayout::columnOf(int day) const
{
    const int w = 2 - offset;
    return (day + w - 2) % 7;
}
