/*
 * Paints a clock face and moves its hands with a single-shot timer that is set again after each
 * tick. liveTime() derives the time from the program clock and the mode, and shownTime() chooses
 * between that and the time frozen when the clock stopped. Painting and the accessible text both
 * go through shownTime(), so a screen reader hears what the hands show.
 */
#include "widgets/AnalogClock.h"

#include "common/Clock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTimer>

#include <QtMath>

namespace {

// Screen readers meet a clock, and read the time the hands show.
class AnalogClockAccessible : public QAccessibleWidget
{
public:
    explicit AnalogClockAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Clock) {}
    QString text(QAccessible::Text t) const override
    {
        // The time is always the value, but it stands in for the description only when the widget
        // has none of its own.
        if (t == QAccessible::Value || (t == QAccessible::Description && QAccessibleWidget::text(t).isEmpty()))
            return static_cast<AnalogClock*>(widget())->shownTime().toString(QStringLiteral("HH:mm:ss"));
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* clockFactory(const QString& className, QObject* object)
{
    // Qt asks again with each base class name, so a subclass of AnalogClock gets this interface
    // too. The cast in text() relies on this name check.
    if (className == QLatin1String("AnalogClock") && object && object->isWidgetType())
        return new AnalogClockAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

} // namespace

AnalogClock::AnalogClock(QWidget* parent) : QWidget(parent)
{
    // A local static is initialised once, so later clocks do not install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(clockFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(tr("Clock"));
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        tick();
        scheduleNextTick();
    });
    m_startedAt = Clock::now();
    m_frozen = liveTime();
    m_lastSignalled = m_frozen;
    setMinimumSize(48, 48);
}

AnalogClock::~AnalogClock() = default;

QTime AnalogClock::liveTime() const
{
    if (m_mode == Mode::TimeOfDay) {
        const QTime t = Clock::now().time();
        // Milliseconds are dropped so that tick() can compare whole seconds.
        return QTime(t.hour(), t.minute(), t.second());
    }
    qint64 ms = m_elapsedBefore;
    // If the program clock is set back during a run, the run counts as zero instead of taking time
    // away.
    if (m_active)
        ms += qMax<qint64>(0, m_startedAt.msecsTo(Clock::now()));
    // Cut to whole seconds and wrapped at a day: 90061500 ms becomes 90061000, then 3661000, shown
    // as 01:01:01.
    return QTime(0, 0).addMSecs(int((ms / 1000 * 1000) % kDayMs));
}

QTime AnalogClock::shownTime() const
{
    return m_active ? liveTime() : m_frozen;
}

void AnalogClock::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    const bool wasActive = m_active;
    // The clock is stopped under the old mode, because setActive() looks at m_mode to decide
    // whether the run is added to the elapsed time.
    if (wasActive)
        setActive(false);
    m_mode = mode;
    m_frozen = liveTime();
    m_lastSignalled = m_frozen;
    if (wasActive)
        setActive(true);
    update();
}

void AnalogClock::setActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        m_startedAt = Clock::now();
        m_active = true;
        m_lastSignalled = liveTime();
        scheduleNextTick();
    } else {
        // Taken before the run is added below; while m_active is still true, liveTime() would
        // count that run twice.
        m_frozen = liveTime();
        if (m_mode == Mode::Elapsed)
            m_elapsedBefore += qMax<qint64>(0, m_startedAt.msecsTo(Clock::now()));
        m_active = false;
        m_timer->stop();
    }
    update();
}

void AnalogClock::restartElapsed()
{
    m_elapsedBefore = 0;
    m_startedAt = Clock::now();
    m_frozen = liveTime();
    m_lastSignalled = liveTime();
    update();
}

void AnalogClock::tick()
{
    if (!m_active)
        return;
    const QTime shown = liveTime();
    if (shown == m_lastSignalled)
        return;
    m_lastSignalled = shown;
    update();
    emit secondChanged(shown);
}

void AnalogClock::scheduleNextTick()
{
    if (!m_active)
        return;
    // Wakes just after the next whole second, so the hands move on the second.
    const int ms = Clock::now().time().msec();
    // At 250 ms past the second this waits 755 ms. The delay is worked out afresh each time, so a
    // late wake does not carry over.
    m_timer->start(1000 - ms + 5);
}

void AnalogClock::paintEvent(QPaintEvent*)
{
    const QTime t = shownTime();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    // From here on the face is drawn in a 200-unit square centred on 0,0, whatever the widget's
    // size.
    p.scale(side / 200.0, side / 200.0);

    const QPalette pal = palette();
    p.setPen(QPen(pal.color(QPalette::WindowText), 2));
    p.setBrush(pal.color(QPalette::Base));
    p.drawEllipse(QPointF(0, 0), 96, 96);
    for (int i = 0; i < 60; ++i) {
        const bool hour = i % 5 == 0;
        p.setPen(QPen(pal.color(QPalette::WindowText), hour ? 3 : 1));
        p.drawLine(QPointF(0, hour ? -80 : -86), QPointF(0, -92));
        // Sixty turns of 6 degrees make a full circle, so the hands start again from twelve
        // o'clock.
        p.rotate(6.0);
    }

    auto hand = [&p](double degrees, double length, double widthPx, const QColor& colour) {
        p.save();
        p.rotate(degrees);
        p.setPen(QPen(colour, widthPx, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, 12), QPointF(0, -length));
        p.restore();
    };
    const double seconds = t.second();
    const double minutes = t.minute() + seconds / 60.0;
    // The smaller units move the hand on between hours: 15:30:00 gives 3.5, which is 105 degrees.
    const double hours = (t.hour() % 12) + minutes / 60.0;
    const QColor ink = pal.color(QPalette::WindowText);
    hand(hours * 30.0, 50, 7, ink);
    hand(minutes * 6.0, 76, 4, ink);
    hand(seconds * 6.0, 84, 1.5, Qt::red);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawEllipse(QPointF(0, 0), 4, 4);
}
