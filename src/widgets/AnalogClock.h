#pragma once

#include <QDateTime>
#include <QTime>
#include <QWidget>

class QTimer;

// A painted clock face with hour, minute and red second hands. In time-of-day
// mode it shows the program clock's local time; in elapsed mode the time run
// since restartElapsed(), counting only while it is active.
class AnalogClock : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { TimeOfDay, Elapsed };

    explicit AnalogClock(QWidget* parent = nullptr);
    ~AnalogClock() override;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // Starts or stops the one-second ticking; a stopped clock keeps its hands.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Elapsed mode counts from now (program Clock).
    void restartElapsed();
    // What the hands show now.
    QTime shownTime() const;

    // The timer's step, public so tests drive it with a pinned clock: moves
    // the hands and signals when the shown second has changed.
    void tick();

    QSize sizeHint() const override { return {120, 120}; }

signals:
    void secondChanged(const QTime& shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTime liveTime() const;
    void scheduleNextTick();

    Mode m_mode = Mode::TimeOfDay;
    bool m_active = false;
    QTimer* m_timer = nullptr;
    QTime m_frozen;        // the hands while stopped
    QTime m_lastSignalled; // the second last reported
    // Elapsed mode: time run before the last start, and when that start was.
    qint64 m_elapsedBefore = 0;
    QDateTime m_startedAt;
};
