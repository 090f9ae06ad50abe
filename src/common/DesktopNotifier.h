#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class NotificationsProxy;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// The desktop's notification server (org.freedesktop.Notifications) on a
// D-Bus connection: popups with buttons that stay on the desktop beside or in
// place of the program's own windows. Every call is answered later or not at
// all, so a server that hangs never holds the program up; a notice the
// server refuses or forgets (it went away) is reported as closed, and its
// owner can then show its window instead.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // The server's reasons (1 to 4), and ours for a notice it never showed
    // or lost when it left the bus.
    enum class CloseReason : uint { Expired = 1, Dismissed = 2, Closed = 3, Undefined = 4, NotShown = 100 };

    struct Notice
    {
        QString summary;
        QString body; // plain text; escaped here for a server that reads markup
        // Key and label pairs, in the order shown.
        QStringList actions;
        // Urgent and shown until it is answered.
        bool critical = false;
    };

    // A notice's number on our side, from 1; 0 means none.
    using Handle = quint64;

    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // What the server can do ("actions", "body-markup" ...); empty when no
    // server answers. Asked once and kept while the same server owns the name.
    QStringList capabilities();
    // A server is there that shows buttons.
    bool offersActions() { return capabilities().contains(QStringLiteral("actions")); }

    // Sends the notice, or puts it in place of an earlier one that is still
    // up; 0 when there is no bus. The handle stays valid until close() or the
    // closed signal.
    Handle notify(const Notice& notice, Handle replaces = 0);
    // Takes the notice off the desktop; nothing is reported for it any more.
    void close(Handle handle);

    // The text as a markup-reading body shows it: "<", ">" and "&" escaped.
    static QString escapeMarkup(const QString& text);

    // The program's notifier: on the session bus unless replaced.
    static DesktopNotifier& instance();
    // Takes ownership; an empty pointer goes back to the session bus.
    static void setInstance(std::unique_ptr<DesktopNotifier> notifier);
    // One with no bus: no server ever answers.
    static std::unique_ptr<DesktopNotifier> withoutServer();

signals:
    void actionInvoked(DesktopNotifier::Handle handle, const QString& action);
    void closed(DesktopNotifier::Handle handle, DesktopNotifier::CloseReason reason);

private:
    struct Sent
    {
        uint serverId = 0; // 0 until the server has answered
        int generation = 0; // of the latest notice sent for the handle
        QString server;     // the unique bus name of the server that showed it
    };

    void notifyAnswered(QDBusPendingCallWatcher* call, Handle handle, int generation);
    void closeOnServer(uint serverId, bool wait = false);
    void listen();
    void serverActionInvoked(uint id, const QString& action);
    void serverClosed(uint id, uint reason);
    void serverChanged(const QString& service, const QString& oldOwner);
    void forget(Handle handle);

    QDBusConnection m_bus;
    NotificationsProxy* m_proxy = nullptr;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::optional<QStringList> m_capabilities;
    QHash<Handle, Sent> m_notices;
    QHash<uint, Handle> m_byServerId;
    QSet<QString> m_goneServers;
    Handle m_lastHandle = 0;
};
