#pragma once

#include "support/SessionBus.h"
#include "support/XDesktop.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real notification server for one test program: dunst on a private X
// server (Xvfb) and a private session bus (SessionBus), so the user's desktop
// and bus are never met. dunst tells what it received through
// a script of its rules, and its context menu runs a stand-in menu program
// that picks the entry the test names, so an action goes the way a user's
// choice goes: dunst sends ActionInvoked to the program that sent the notice.
class NotificationServer
{
public:
    // One notification as dunst received it.
    struct Received
    {
        QString summary;
        QString body;
        QString urgency; // "LOW", "NORMAL" or "CRITICAL"
        QString timeout; // in milliseconds, "0" for never
    };

    NotificationServer();
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // Xvfb, the bus and dunst; false with a reason when one of them is
    // missing or does not come up.
    bool start(QString* why);
    // dunst alone, leaving the bus and X running: the server comes or goes.
    bool startDunst(QString* why);
    void stopDunst();
    bool dunstRunning() const;

    // A connection of the program's own to the bus, for its notifier.
    QDBusConnection connect();

    // What dunst received since the last forgetReceived(), oldest first.
    QList<Received> received() const;
    void forgetReceived();
    // Opens dunst's context menu and picks the first entry that holds the
    // text ("#Snooze (Alarm)"); the entries dunst offered.
    QStringList pick(const QString& entry);
    // How many notifications dunst shows now; -1 when it does not answer.
    int displayed();

    // CI set: a missing part is a failure, never a reason to skip.
    static bool mustRun();

private:
    QString dunstctl(const QStringList& args);

    QTemporaryDir m_dir;
    XDesktop m_desktop;
    SessionBus m_bus;
    QString m_address;
    QString m_failure;
    std::unique_ptr<QProcess> m_dunst;
    int m_connections = 0;
};

// Starts the server or ends the test: QFAIL under CI, QSKIP elsewhere.
#define NOTIFICATION_SERVER_OR_SKIP(server)                                                                            \
    do {                                                                                                               \
        QString serverWhy_;                                                                                            \
        if (!(server).start(&serverWhy_)) {                                                                            \
            if (NotificationServer::mustRun())                                                                         \
                QFAIL(qPrintable(serverWhy_));                                                                         \
            QSKIP(qPrintable(serverWhy_));                                                                             \
        }                                                                                                              \
    } while (false)
