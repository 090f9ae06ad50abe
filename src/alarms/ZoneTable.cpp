/*
 * Builds the rows of the zone list, pairing the time in each valid zone at one given instant with
 * a descriptive label. The label carries the standard offset, while the time uses the offset in
 * force at that instant. In summer the two can therefore differ by the daylight hour.
 */
#include "alarms/ZoneTable.h"

#include "common/DateFormats.h"

#include <QLocale>

#include <algorithm>

namespace ZoneTable {

// The sign is handled apart from the digits: -12600 seconds is 210 minutes, 3 hours and 30, giving
// "(GMT-03:30)". Seconds beyond a whole minute are dropped.
QString offsetText(int offsetSeconds)
{
    if (offsetSeconds == 0)
        return QStringLiteral("(GMT)");
    const int minutes = qAbs(offsetSeconds) / 60;
    return QStringLiteral("(GMT%1%2:%3)")
        .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString displayText(const QTimeZone& zone, const QDateTime& atUtc)
{
    const QString id = QString::fromUtf8(zone.id());
    // Takes the part after the last slash, so "America/Argentina/Buenos_Aires" gives "Buenos
    // Aires"; an id without a slash is used whole.
    QString place = id.section(QLatin1Char('/'), -1);
    place.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString text = offsetText(zone.standardTimeOffset(atUtc)) + QLatin1Char(' ') + place;
    if (zone.territory() != QLocale::AnyTerritory)
        text += QStringLiteral(", ") + QLocale::territoryToString(zone.territory());
    const QString comment = zone.comment();
    if (!comment.isEmpty())
        text += QStringLiteral(" (") + comment + QLatin1Char(')');
    return text;
}

QString currentTime(const QTimeZone& zone, const QDateTime& nowUtc)
{
    // The zone's own offset at this instant, daylight time included.
    const QDateTime there = nowUtc.toUTC().addSecs(zone.offsetFromUtc(nowUtc));
    return DateFormats::format(QStringLiteral("t"), QDateTime(there.date(), there.time()));
}

QList<ZoneRow> rows(const QDateTime& nowUtc)
{
    QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
    std::sort(ids.begin(), ids.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QList<ZoneRow> result;
    result.reserve(ids.size());
    for (const QByteArray& id : ids) {
        const QTimeZone zone(id);
        if (!zone.isValid())
            continue;
        result.append({QString::fromUtf8(id), currentTime(zone, nowUtc), displayText(zone, nowUtc)});
    }
    std::sort(result.begin(), result.end(), [](const ZoneRow& a, const ZoneRow& b) { return a.name < b.name; });
    return result;
}

} // namespace ZoneTable
