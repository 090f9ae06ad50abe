#pragma once

#include <QDateTime>

#include <functional>

// The one source of "now" for the whole program, so tests can pin and move it.
namespace Clock {

QDateTime now();
inline QDate today() { return now().date(); }
// Replaces the source; an empty function restores the system clock.
void setSource(std::function<QDateTime()> source);

} // namespace Clock
