#include "alarms/LocalZone.h"

#include <QLocale>

namespace LocalZone {

QString nameAt(const QTimeZone& zone, const QDateTime& moment)
{
    if (!zone.isValid())
        return QString();
    const QString id = QString::fromUtf8(zone.id());
    const QString name = zone.displayName(moment, QTimeZone::LongName, QLocale());
    if (name.isEmpty())
        return id;
    // Some systems give only an abbreviation ("CET"); the zone's own name
    // beside it tells the user which place is meant.
    if (name != id && !name.contains(QLatin1Char(' ')) && !id.isEmpty())
        return name + QStringLiteral(" (") + id + QLatin1Char(')');
    return name;
}

} // namespace LocalZone
