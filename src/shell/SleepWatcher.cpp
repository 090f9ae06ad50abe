#include "shell/SleepWatcher.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>

namespace {

// The login manager's interface, only as far as its sleep signal; a proxy
// relays a bus signal to the Qt signal of the same name once it is connected.
class LoginManager : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    explicit LoginManager(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 "org.freedesktop.login1.Manager", bus, parent)
    {
    }

signals:
    void PrepareForSleep(bool start);
};

} // namespace

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    auto* manager = new LoginManager(bus, this);
    connect(manager, &LoginManager::PrepareForSleep, this, [this](bool start) {
        if (!start)
            emit resumed();
    });
    m_listening = true;
}

#include "SleepWatcher.moc"
