#pragma once

#include <QObject>

// Tells when the machine wakes from sleep, from the login manager's
// PrepareForSleep signal on the system bus. Where there is no system bus or
// no login manager it never signals; the scheduler then notices a resume
// from the gap between two ticks.
class SleepWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatcher(QObject* parent = nullptr);
    bool isListening() const { return m_listening; }

signals:
    void resumed();

private:
    bool m_listening = false;
};
