#include "common/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusAbstractInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr char kInterface[] = "org.freedesktop.Notifications";
// A server that does not answer by then counts as none.
constexpr int kCallTimeoutMs = 1500;

std::unique_ptr<DesktopNotifier>& installed()
{
    static std::unique_ptr<DesktopNotifier> notifier;
    // Gone with the application object, while its bus connection still works.
    static const bool cleanUp = [] {
        qAddPostRoutine([] { notifier.reset(); });
        return true;
    }();
    Q_UNUSED(cleanUp);
    return notifier;
}

} // namespace

// The server's two signals, relayed as Qt signals once something connects.
class NotificationsProxy : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    NotificationsProxy(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(kService, kPath, kInterface, bus, parent)
    {
    }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    listen();
    // Another server knows neither our notices nor what the last one could do.
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifier::serverChanged);
}

DesktopNotifier::~DesktopNotifier()
{
    // Alarms and reminders left on the desktop would answer nobody: closed
    // before the connection goes, also those the server has not named yet.
    for (const Sent& sent : std::as_const(m_notices))
        if (sent.serverId != 0)
            closeOnServer(sent.serverId, true);
    m_notices.clear();
    m_byServerId.clear();
    for (QDBusPendingCallWatcher* call : findChildren<QDBusPendingCallWatcher*>()) {
        call->waitForFinished();
        const QDBusPendingReply<uint> reply = *call;
        if (!reply.isError() && reply.value() != 0)
            closeOnServer(reply.value(), true);
    }
}

void DesktopNotifier::listen()
{
    // The proxy takes signals from the owner it found when it was made.
    delete m_proxy;
    m_proxy = new NotificationsProxy(m_bus, this);
    connect(m_proxy, &NotificationsProxy::ActionInvoked, this, &DesktopNotifier::serverActionInvoked);
    connect(m_proxy, &NotificationsProxy::NotificationClosed, this, &DesktopNotifier::serverClosed);
}

QString DesktopNotifier::escapeMarkup(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("\""));
}

QStringList DesktopNotifier::capabilities()
{
    if (m_capabilities)
        return *m_capabilities;
    if (!m_bus.isConnected())
        return {};
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QString::fromLatin1(kInterface),
                                                             QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {}; // asked again next time: a server may start later
    m_capabilities = reply.arguments().constFirst().toStringList();
    return *m_capabilities;
}

DesktopNotifier::Handle DesktopNotifier::notify(const Notice& notice, Handle replaces)
{
    if (!m_bus.isConnected())
        return 0;
    const bool markup = capabilities().contains(QStringLiteral("body-markup"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.critical ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("chronvale"));

    Handle handle = replaces;
    auto sent = m_notices.find(replaces);
    if (sent == m_notices.end()) {
        handle = ++m_lastHandle;
        sent = m_notices.insert(handle, Sent{});
    }
    const int generation = ++sent->generation;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    call << QStringLiteral("Chronvale") << sent->serverId << QStringLiteral("chronvale") << notice.summary
         << (markup ? escapeMarkup(notice.body) : notice.body) << notice.actions << hints
         << int(notice.critical ? 0 : -1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handle, generation](QDBusPendingCallWatcher* w) { notifyAnswered(w, handle, generation); });
    return handle;
}

void DesktopNotifier::notifyAnswered(QDBusPendingCallWatcher* call, Handle handle, int generation)
{
    // No longer a child: the destructor looks only at calls still on their way.
    call->setParent(nullptr);
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    const QString server = reply.reply().service();
    // A server that has left answered for a desktop that no longer shows it.
    const bool gone = m_goneServers.contains(server);
    const uint id = reply.isError() || gone ? 0 : reply.value();
    const auto sent = m_notices.find(handle);
    const bool current = sent != m_notices.end() && sent->generation == generation;
    if (!current) {
        // Closed meanwhile, or overtaken by a later notice sent as a new one.
        if (id != 0 && (sent == m_notices.end() || sent->serverId != id))
            closeOnServer(id);
        return;
    }
    if (id == 0) {
        if (sent->serverId == 0 || gone) {
            forget(handle);
            emit closed(handle, CloseReason::NotShown);
        }
        return;
    }
    sent->server = server;
    if (sent->serverId != id) {
        m_byServerId.remove(sent->serverId);
        sent->serverId = id;
        m_byServerId.insert(id, handle);
    }
}

void DesktopNotifier::close(Handle handle)
{
    const auto sent = m_notices.constFind(handle);
    if (sent == m_notices.constEnd())
        return;
    const uint id = sent->serverId;
    forget(handle);
    // Still on its way, the notice is closed when the server answers.
    if (id != 0)
        closeOnServer(id);
}

void DesktopNotifier::closeOnServer(uint serverId, bool wait)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QString::fromLatin1(kInterface),
                                                       QStringLiteral("CloseNotification"));
    call << serverId;
    m_bus.call(call, wait ? QDBus::Block : QDBus::NoBlock, kCallTimeoutMs);
}

void DesktopNotifier::forget(Handle handle)
{
    const auto sent = m_notices.constFind(handle);
    if (sent == m_notices.constEnd())
        return;
    m_byServerId.remove(sent->serverId);
    m_notices.erase(sent);
}

void DesktopNotifier::serverActionInvoked(uint id, const QString& action)
{
    const Handle handle = m_byServerId.value(id);
    if (handle != 0)
        emit actionInvoked(handle, action);
}

void DesktopNotifier::serverClosed(uint id, uint reason)
{
    const Handle handle = m_byServerId.value(id);
    if (handle == 0)
        return;
    forget(handle);
    const CloseReason why = reason >= 1 && reason <= 4 ? CloseReason(reason) : CloseReason::Undefined;
    emit closed(handle, why);
}

void DesktopNotifier::serverChanged(const QString&, const QString& oldOwner)
{
    m_capabilities.reset();
    listen();
    // The notices the leaving server showed go with it. A bus name is never
    // given twice, so its answers still on their way are known as well.
    if (oldOwner.isEmpty())
        return;
    m_goneServers.insert(oldOwner);
    QList<Handle> lost;
    for (auto sent = m_notices.cbegin(); sent != m_notices.cend(); ++sent)
        if (sent->serverId != 0 && sent->server == oldOwner)
            lost << sent.key();
    for (const Handle handle : std::as_const(lost))
        forget(handle);
    for (const Handle handle : std::as_const(lost))
        emit closed(handle, CloseReason::NotShown);
}

DesktopNotifier& DesktopNotifier::instance()
{
    std::unique_ptr<DesktopNotifier>& notifier = installed();
    if (!notifier)
        notifier = std::make_unique<DesktopNotifier>(QDBusConnection::sessionBus());
    return *notifier;
}

void DesktopNotifier::setInstance(std::unique_ptr<DesktopNotifier> notifier)
{
    installed() = std::move(notifier);
}

std::unique_ptr<DesktopNotifier> DesktopNotifier::withoutServer()
{
    return std::make_unique<DesktopNotifier>(QDBusConnection(QStringLiteral("chronvale-no-bus")));
}

#include "DesktopNotifier.moc"
