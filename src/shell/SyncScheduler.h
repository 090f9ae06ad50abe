#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// When calendar sync rounds run. Each round is a child process of the
// program ("chronvale --sync"), so the interface never waits on the network
// or the secret store; one at a time. Rounds run at start, every Interval
// minutes, a little after a local change of the events, after a resume from
// sleep and when the network comes back. After each it reads what the round
// recorded, keeps the tray tooltip current and tells the user of a new error
// or new conflicts once.
class SyncScheduler : public QObject
{
    Q_OBJECT

public:
    static constexpr int kChangeDelayMs = 10 * 1000;
    // A round that has not ended by then is stopped (a hung connection).
    static constexpr int kRoundLimitMs = 30 * 60 * 1000;

    explicit SyncScheduler(QObject* parent = nullptr);
    ~SyncScheduler() override;

    // The first round (when an account exists) and the timers.
    void start();
    // A round now, or right after the one running. The user asked: what it
    // finds is told even when it was told before.
    void syncNow();
    // The machine woke up: a round once the network had a moment.
    void resumed();
    // Accounts were saved or removed: the timers and watches follow.
    void accountsChanged();

    bool hasAccount() const { return m_hasAccount; }
    bool isRunning() const;
    QString toolTip() const { return m_toolTip; }

    // Tests: the command of a round (the program and its first arguments;
    // "--confirm-deletions" follows them when asked), the delay after a
    // local change, the interval in place of the stored minutes, and
    // whether the machine's network state counts (before start()).
    void setCommand(const QString& program, const QStringList& arguments);
    void setChangeDelay(int milliseconds);
    void setIntervalOverride(int milliseconds);
    void setFollowsNetwork(bool follows);

signals:
    void roundFinished();
    void toolTipChanged(const QString& text);
    void hasAccountChanged(bool hasAccount);

private:
    void runRound(bool confirmDeletions, bool userAsked);
    void roundEnded(const QString& failure);
    void storeChanged();
    void changeSettled();
    void followSettings();
    void followNetwork();
    void updateToolTip();
    QByteArray eventsFingerprint() const;

    QString m_program;
    QStringList m_arguments;
    QProcess* m_process = nullptr;
    QTimer m_interval;
    QTimer m_changeDelay;
    QTimer m_roundLimit;
    int m_intervalOverride = 0;
    bool m_started = false;
    // After a resume, or a change made while a round ran: the next settled
    // delay runs a round whatever the events look like.
    bool m_roundDue = false;
    bool m_hasAccount = false;
    bool m_watching = false;
    bool m_networkWatched = false;
    bool m_followsNetwork = true;
    bool m_online = true;

    // A round asked for while one runs.
    bool m_pending = false;
    bool m_pendingConfirm = false;
    bool m_pendingUserAsked = false;
    bool m_userAsked = false; // of the round running
    // Events as they were when the running round started and after the last one.
    QByteArray m_roundStartFingerprint;
    QByteArray m_fingerprint;
    bool m_changedDuringRound = false;

    QHash<QString, QString> m_seenRound; // account id -> the last round record read
    QHash<QString, QString> m_told; // account id -> error told
    QString m_failure; // a round that could not run at all
    QString m_toldFailure;
    QString m_toolTip;
};
