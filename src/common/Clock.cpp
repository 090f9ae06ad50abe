/*
 * Tells the time through a swappable function, else the system clock.
 */
#include "common/Clock.h"

namespace {
std::function<QDateTime()>& source()
{
    // Built on first use, even during static initialisation.
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

namespace Clock {

QDateTime now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

void setSource(std::function<QDateTime()> s)
{
    source() = std::move(s);
}

} // namespace Clock
