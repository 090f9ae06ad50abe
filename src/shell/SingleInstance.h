#pragma once

#include "shell/CommandLetter.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running Chronvale per settings store: the running instance listens on a
// per-user local socket whose name comes from the store file, so a program
// with its own CHRONVALE_HOME never meets the user's instance.
namespace SingleInstance {

// The user's private folder for the socket and the start lock (mode 0700,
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
