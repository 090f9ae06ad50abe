#pragma once

#include <QDate>

// Where the days of a month sit in the month grid: seven columns from Sunday,
// a header row 0 and six body rows of weeks.
struct MonthLayout
{
    int year = 2000;
    int month = 1;
    // 2 - the weekday number of the 1st (Sunday = 1 ... Saturday = 7).
    int offset = 0;

    static MonthLayout of(const QDate& shown);

    struct Cell
    {
        QDate date;
        bool inShownMonth = false;
        int day = 0; // the day number shown in the cell
    };
    // Any column and row give a date, header and outside cells included.
    Cell cellDate(int column, int row) const;
    // The body cell of a day of the shown month.
    int rowOf(int day) const;
    int columnOf(int day) const;
};

// Sunday = 1 ... Saturday = 7.
inline int weekdayNumber(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1;
}
