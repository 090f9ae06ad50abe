#include "shell/Scheduler.h"

#include "alarms/AlarmStore.h"
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kShortDate = QStringLiteral("ddddd");
const QString kShortTime = QStringLiteral("t");

QString entryName(const QString& dateKey, const QString& timeName)
{
    return dateKey + QLatin1Char('\t') + timeName;
}

// The wall-clock reading as a zone-free value: "a minute before" is the
// minute before on the clock face (as the stored keys are), and the
// arithmetic needs no time-zone lookup at every tick.
QDateTime wallClock(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

Scheduler::Result Scheduler::tick(const QDateTime& localNow)
{
    Result result;
    const QDateTime now = wallClock(localNow.date(), localNow.time());
    const qint64 nowSecs = localNow.toSecsSinceEpoch();
    // Daily entries last for the rest of their date, so an alarm rings once a
    // day even when the clock goes back over its minute in the autumn.
    const QString prefix = DateFormats::format(kShortDate, now) + QLatin1Char('\t');
    m_firedDaily.erase(std::remove_if(m_firedDaily.begin(), m_firedDaily.end(),
                                      [&](const QString& e) { return !e.startsWith(prefix); }),
                       m_firedDaily.end());

    if (m_lastTick.isValid()) {
        // A monotonic timer does not run while the machine sleeps, so after a
        // resume (or the clock set forward) far more than one interval has
        // passed since the last tick. Elapsed time, not the clock face: the
        // face also moves when daylight saving time begins or ends.
        const qint64 elapsed = nowSecs - m_lastTickSecs;
        if (elapsed > kResumeGapSeconds) {
            m_lookForMissed = true;
            result.resumed = true;
        } else if (m_lastTick.secsTo(now) > elapsed + 60) {
            // The face skipped ahead (spring): the minutes it skipped never
            // come, so their alarms ring now.
            const QDateTime last = m_lastTick.addSecs(-m_lastTick.time().second());
            const QDateTime thisMinute = now.addSecs(-now.time().second());
            for (QDateTime minute = last.addSecs(60); minute < thisMinute; minute = minute.addSecs(60)) {
                takeOneShot(minute, result);
                takeDaily(minute, result);
            }
        }
    }
    m_lastTick = now;
    m_lastTickSecs = nowSecs;

    // The previous minute as well as this one: a minute without a tick must
    // not leave its alarm behind because the next minute holds one too.
    takeOneShot(now.addSecs(-60), result);
    takeOneShot(now, result);
    takeDaily(now, result);

    // Reminders at the first tick of each date, so a program that runs for
    // days still shows them, and never twice on one date.
    if (!m_scannedDates.contains(now.date())) {
        m_scannedDates.insert(now.date());
        result.reminders = scanReminders(now);
    }

    if (m_lookForMissed) {
        m_lookForMissed = false;
        for (const MissedAlarm& missed : findMissedAlarms(now)) {
            const QString entry = entryName(missed.dateKey, missed.timeName);
            if (m_missedShown.contains(entry))
                continue;
            m_missedShown.insert(entry);
            result.missed << missed;
        }
    }
    return result;
}

void Scheduler::takeDaily(const QDateTime& minute, Result& result)
{
    const QString timeName = DateFormats::format(kShortTime, minute);
    const QString daily = ReadSetting(AlarmStore::dailyKey(), timeName);
    if (daily.isEmpty())
        return;
    const QString entry = entryName(DateFormats::format(kShortDate, minute), timeName);
    if (m_firedDaily.contains(entry))
        return;
    m_firedDaily << entry;
    const AlarmValue value = AlarmStore::parseValue(daily);
    if (value.hasSeparator)
        result.alarms << DueAlarm{value.description, value.soundFile, true};
}

void Scheduler::takeOneShot(const QDateTime& minute, Result& result)
{
    const QString dateKey = DateFormats::format(kShortDate, minute);
    const QString timeName = DateFormats::format(kShortTime, minute);
    const QString key = AlarmStore::oneShotKey(dateKey);
    const QString text = ReadSetting(key, timeName);
    if (text.isEmpty())
        return;
    // A store that refuses the delete must not ring the alarm at every tick.
    const QString entry = entryName(dateKey, timeName);
    if (m_missedShown.contains(entry))
        return;
    if (!AlarmStore::removeAlarm(key, timeName))
        m_missedShown.insert(entry);
    const AlarmValue value = AlarmStore::parseValue(text);
    if (value.hasSeparator)
        result.alarms << DueAlarm{value.description, value.soundFile, false};
}

QDate Scheduler::reminderTarget(const QString& kind, const QDate& from)
{
    const QStringList& kinds = EventStore::reminderKinds();
    switch (kinds.indexOf(kind)) {
    case 0:
        return from.addDays(1);
    case 1:
        return from.addDays(7);
    case 2:
        return from.addDays(14);
    case 3:
        return DateMath::addMonths(from, 1);
    default:
        return {};
    }
}

QList<DueReminder> Scheduler::scanReminders(const QDateTime& now)
{
    QList<DueReminder> found;
    // A weekly event's flags remind before each of its days.
    for (const QString& kind : EventStore::reminderKinds()) {
        const QDate target = reminderTarget(kind, now.date());
        for (const EventStore::DueReminder& r : EventStore::remindersSet(target, kind))
            found << DueReminder{kind, target, r.dayKey, r.timeName, r.description};
    }
    return found;
}

QList<MissedAlarm> Scheduler::findMissedAlarms(const QDateTime& localNow)
{
    // The tick still catches this minute and the one before it.
    QDateTime caught = wallClock(localNow.date(), localNow.time()).addSecs(-60);
    caught.setTime(QTime(caught.time().hour(), caught.time().minute()));
    QList<MissedAlarm> missed;
    // Many alarms share a date key or a time name: each text is read once.
    QHash<QString, std::optional<QDate>> dates;
    QHash<QString, std::optional<QTime>> times;
    for (const StoredAlarm& alarm : AlarmStore::loadAll()) {
        if (alarm.daily)
            continue;
        auto d = dates.find(alarm.dateKey);
        if (d == dates.end())
            d = dates.insert(alarm.dateKey, DateFormats::parseDate(alarm.dateKey));
        auto t = times.find(alarm.timeName);
        if (t == times.end())
            t = times.insert(alarm.timeName, DateFormats::parseTime(alarm.timeName));
        const std::optional<QDate>& date = *d;
        const std::optional<QTime>& time = *t;
        if (!date || !time)
            continue;
        const QTime minute(time->hour(), time->minute());
        if (wallClock(*date, minute) >= caught)
            continue;
        missed << MissedAlarm{alarm.dateKey, alarm.timeName, QDateTime(*date, minute), alarm.value.description,
                              alarm.value.soundFile};
    }
    std::stable_sort(missed.begin(), missed.end(), [](const MissedAlarm& a, const MissedAlarm& b) {
        return std::pair(a.due.date(), a.due.time()) < std::pair(b.due.date(), b.due.time());
    });
    return missed;
}
