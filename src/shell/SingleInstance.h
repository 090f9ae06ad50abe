#pragma once

#include "shell/CommandLetter.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running Chronvale per settings store. The store's instance is the
// process that holds a lock file beside the store, whatever its environment;
// it listens on a per-user local socket and writes the socket's name into the
// lock file, where a later start reads it to hand over its letter. A program
// with its own CHRONVALE_HOME never meets the user's instance.
class InstanceLock
{
public:
    explicit InstanceLock(const QString& storeFile);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    static QString pathFor(const QString& storeFile);
    QString path() const { return m_path; }
    // False when the lock file can be neither made nor opened.
    bool isUsable() const { return m_fd >= 0; }
    // Takes the lock unless another process holds it. The system lets go of
    // it when the holder ends, however it ends.
    bool tryLock();
    bool isLocked() const { return m_locked; }
    // The holder tells later starts where it listens.
    bool publish(const QString& serverName);
    // What the holder wrote; empty while it has written nothing whole.
    QString publishedName() const;

private:
    QString m_path;
    int m_fd = -1;
    bool m_locked = false;
};

namespace SingleInstance {

enum class Claim {
    Instance,   // this process holds the store's lock
    HandedOver, // the running instance took the letter
    NoAnswer,   // another process holds the lock but never answered
};
// Makes this start the store's instance, or hands the letter to the one
// that is. A start racing another, or finding one that is starting, waits up
// to waitMs for it to answer. Without a usable lock file, whoever answers
// under ownServerName is the instance.
Claim claimStore(InstanceLock& lock, const QString& ownServerName, char letter, int waitMs = 10000);

// The user's private folder for the socket (mode 0700,
// owned by the user); empty when none can be made.
QString privateFolder(const QString& storeFile);
// The server name for a store file: a socket in the private folder; empty
// when there is no such folder (the program then runs without hand-over).
QString serverName(const QString& storeFile);
// Hands the letter to the instance listening under the name. False when none
// answers within the time-out; true once one has answered, even if the letter
// could not be written.
bool sendLetter(const QString& serverName, char letter, int timeoutMs = 1000);
// True when a live instance accepts connections under the name.
bool isRunning(const QString& serverName, int timeoutMs = 1000);

} // namespace SingleInstance

// The running instance's end of the protocol: every byte a client sends is a
// character; the command letters among them are passed on, the rest dropped.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens under the name. A socket left behind by a crashed instance is
    // removed first; false when a live instance holds the name.
    bool listen(const QString& name);
    bool isListening() const { return m_server.isListening(); }
    QString fullServerName() const { return m_server.fullServerName(); }

signals:
    void letterReceived(CommandLetter letter);

private:
    void acceptConnections();

    QLocalServer m_server;
};
