#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

// The system's time zones as the Time Zones window lists them.
struct ZoneRow
{
    QString name;        // the zone's own name ("Asia/Kolkata"), unique
    QString currentTime; // the zone's time now in "t", daylight time included
    QString display;     // "(GMT+05:30) Kolkata, India"
};

namespace ZoneTable {

// "(GMT+05:30)", "(GMT-10:00)", "(GMT)" for no offset.
QString offsetText(int offsetSeconds);
// The standard offset, then the place the zone is named after and its country.
QString displayText(const QTimeZone& zone, const QDateTime& atUtc);
// Every zone the system knows, sorted by name.
QList<ZoneRow> rows(const QDateTime& nowUtc);
// Just the times of the given zones at another moment.
QString currentTime(const QTimeZone& zone, const QDateTime& nowUtc);

} // namespace ZoneTable
