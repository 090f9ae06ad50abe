#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// An alarm to ring now: the text before and after the value's "|".
struct DueAlarm
{
    QString description;
    QString soundFile;
    bool daily = false;
};

// One reminder flag found by the scan.
struct DueReminder
{
    QString kind;        // "Day Before" ...
    QDate target;        // the event's date the kind points at
    QString dayKey;      // the key the flag was found under
    QString timeName;    // the event's time name
    QString description; // the event's description, "" when it has none
};

// A one-shot alarm whose minute passed without ringing.
struct MissedAlarm
{
    QString dateKey;
    QString timeName;
    QDateTime due;
    QString description;
    QString soundFile;
};

// The alarm and reminder scheduler, without any window: each tick reads the
// store afresh, consumes the alarms due and says what to raise. It keeps only
// the small in-memory state that stops a daily alarm from firing twice and a
// scan or missed alarm from showing twice.
class Scheduler
{
public:
    struct Result
    {
        QList<DueAlarm> alarms;       // in ringing order
        QList<DueReminder> reminders; // in popup order
        QList<MissedAlarm> missed;    // by due time
        bool resumed = false;         // the tick saw a resume or a forward clock jump
    };

    // A gap between ticks beyond this (in seconds) is taken for a sleep or a
    // clock set forward, after which alarms may have been skipped.
    static constexpr qint64 kResumeGapSeconds = 90;

    Result tick(const QDateTime& now);
    // The login manager announced a resume: the next tick looks for missed alarms.
    void noteResume() { m_lookForMissed = true; }

    // True until the first tick has run the reminder scan.
    bool reminderScanPending() const { return m_scannedDates.isEmpty(); }
    const QStringList& firedDaily() const { return m_firedDaily; }

    // The reminders of the events now's date points at, in scan order.
    static QList<DueReminder> scanReminders(const QDateTime& now);
    // The date a reminder kind points at from a date; invalid for an unknown kind.
    static QDate reminderTarget(const QString& kind, const QDate& from);
    // One-shot alarms due before the minute the tick can still catch, oldest first.
    static QList<MissedAlarm> findMissedAlarms(const QDateTime& now);

private:
    void takeOneShot(const QDateTime& minute, Result& result);
    void takeDaily(const QDateTime& minute, Result& result);

    QStringList m_firedDaily; // date key + "|" + time name of the daily alarms rung
    QDateTime m_lastTick;     // wall-clock reading of the last tick
    qint64 m_lastTickSecs = 0; // and the moment it was, in seconds since the epoch
    QSet<QDate> m_scannedDates;
    QSet<QString> m_missedShown;
    bool m_lookForMissed = true; // start-up counts as a resume
};
