#pragma once

#include <QDateTime>

// While this lives the program's clock stands at now() and moves only when
// told; going away gives the program the system clock back.
class PinnedClock
{
public:
    explicit PinnedClock(const QDateTime& now);
    ~PinnedClock();
    PinnedClock(const PinnedClock&) = delete;
    PinnedClock& operator=(const PinnedClock&) = delete;

    QDateTime now() const { return m_now; }
    void setNow(const QDateTime& now) { m_now = now; }
    void setToday(const QDate& date) { m_now = QDateTime(date, QTime(10, 0)); }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
