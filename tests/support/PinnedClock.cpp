/*
 * Feeds the program's clock from m_now through a callback that the destructor takes away again.
 */
#include "support/PinnedClock.h"

#include "common/Clock.h"

PinnedClock::PinnedClock(const QDateTime& now)
    : m_now(now)
{
    Clock::setSource([this] { return m_now; });
}

PinnedClock::~PinnedClock()
{
    Clock::setSource({});
}
