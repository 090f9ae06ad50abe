#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace LocalZone {

// The name of the zone's time in effect at the moment: the daylight-time name
// only while daylight time is in effect, the standard name otherwise (also
// for a zone that has no daylight time at all).
QString nameAt(const QTimeZone& zone, const QDateTime& moment);

} // namespace LocalZone
