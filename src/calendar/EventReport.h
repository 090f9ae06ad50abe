#pragma once

#include "calendar/EventStore.h"
#include "common/TextWrap.h"

#include <QDate>

#include <functional>

class PrintSurface;

// The printed event reports: one day, the week around it, or its month.
// Positions are in device units of the surface; the surface is begun and
// ended by the caller.
namespace EventReport {

enum class Range { Day = 0, Week = 1, Month = 2 };

// A date's rows in the day list's order.
using RowsOfDate = std::function<QList<EventRow>(const QDate&)>;

struct Options
{
    bool includeHolidays = true;
    // The hidden box whose line breaking the descriptions and locations follow.
    TextWrap::Box box;
};

// The day report prints rows as given (the day list as it stands); the week
// and month reports ask rowsOf for each of their dates.
void printDay(PrintSurface& surface, const QDate& date, const QList<EventRow>& rows, const Options& options);
void printWeek(PrintSurface& surface, const QDate& date, const RowsOfDate& rowsOf, const Options& options);
void printMonth(PrintSurface& surface, const QDate& date, const RowsOfDate& rowsOf, const Options& options);

// The Sunday on or before the date.
QDate weekStart(const QDate& date);

} // namespace EventReport
