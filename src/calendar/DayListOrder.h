#pragma once

#include "calendar/EventStore.h"

// The day list's order: by time (column 0) or by description or location text
// (columns 1 and 2); other columns keep the current order.
namespace DayListOrder {

// Negative puts a before b. With reverse on, times run from earliest to
// latest; with it off, texts run in ascending character-code order.
int compare(const EventRow& a, const EventRow& b, int sortColumn, bool reverse);

// The rows the day list shows for a date when it loads it: the date's events
// ordered by time, earliest first when reverse is on.
QList<EventRow> dayRows(const QDate& date, bool reverse);

} // namespace DayListOrder
