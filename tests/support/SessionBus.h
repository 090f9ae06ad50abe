#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A private D-Bus desktop bus for one test program, and on demand a real
// gnome-keyring-daemon on it with an unlocked default "login" collection.
// Both keep their files in a temporary folder (the keyring its own HOME and
// XDG folders), so the user's bus and keyring are never met or touched.
//
// start() points DBUS_SESSION_BUS_ADDRESS of this process and its children
// at the bus, so it must run before anything here first uses the desktop bus
// (D-Bus libraries keep their first connection). A bus without a keyring is
// a desktop where no secret store answers. Going away stops both and puts
// the environment back.
class SessionBus
{
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // False with a reason when dbus-daemon is missing or does not start.
    bool start(QString* error);
    // A keyring on the bus, its "login" collection the default and
    // unlocked; each start begins with an empty keyring. False with a reason
    // when gnome-keyring-daemon is missing or does not come up so.
    bool startKeyring(QString* error);
    void stopKeyring();
    bool keyringRunning() const;

    QString address() const { return m_address; }
    // The folder of the running keyring's files.
    QString keyringFolder() const;

    // CI set: a missing bus or keyring is a failure, never a reason to skip.
    static bool mustRun();

private:
    QTemporaryDir m_dir;
    QString m_address;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_keyring;
    int m_keyringCount = 0;
    // What start() changed in this process's environment, to put back.
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
};

// Starts the bus (and the keyring when asked) or ends the test: QFAIL under
// CI, QSKIP elsewhere.
#define SESSION_BUS_START_OR_SKIP(bus, withKeyring)                                                                    \
    do {                                                                                                               \
        QString busWhy_;                                                                                               \
        if (!(bus).start(&busWhy_) || ((withKeyring) && !(bus).startKeyring(&busWhy_))) {                              \
            if (SessionBus::mustRun())                                                                                 \
                QFAIL(qPrintable(busWhy_));                                                                            \
            QSKIP(qPrintable(busWhy_));                                                                                \
        }                                                                                                              \
    } while (false)

// A keyring on the started bus (the one running, if any), or ends the test as
// above.
#define SESSION_BUS_KEYRING_OR_SKIP(bus)                                                                               \
    do {                                                                                                               \
        QString keyringWhy_;                                                                                           \
        if (!(bus).startKeyring(&keyringWhy_)) {                                                                       \
            if (SessionBus::mustRun())                                                                                 \
                QFAIL(qPrintable(keyringWhy_));                                                                        \
            QSKIP(qPrintable(keyringWhy_));                                                                            \
        }                                                                                                              \
    } while (false)
