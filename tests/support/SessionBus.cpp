/*
 * Runs a private dbus-daemon and, on request, a gnome-keyring-daemon on it, with their files in a
 * temporary folder. start() must succeed before startKeyring(): it reads the bus address from the
 * daemon and puts it into this process's environment, saving the old values for the destructor to
 * restore. startKeyring() gives the keyring folders of its own, unlocks it through standard input,
 * then waits on the bus until the service appears and its default collection is usable.
 */
#include "support/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kLoginPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QByteArray kKeyringPassword = "chronvale-test";

// Everything is allowed, and no service is started on demand: a name is on
// the bus only when a test put it there.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Asks politely first and kills only after three seconds without an exit. The pointer ends up null
// in each case, so a null pointer is accepted and means that nothing runs.
void stopProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

// Succeeds for a folder that already exists. Access is for the owner only, as the XDG rules demand
// of a runtime folder.
bool makeFolder(const QString& path)
{
    return QDir().mkpath(path)
        && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A connection of its own, so this process's desktop bus stays unopened.
class Probe
{
public:
    // Qt keeps connections by name, so the counter gives each probe a new one instead of an
    // earlier probe's. m_name must be declared before m_connection, which is initialised from it.
    explicit Probe(const QString& address)
        : m_name(QStringLiteral("chronvale-test-probe-%1").arg(++s_count)),
          m_connection(QDBusConnection::connectToBus(address, m_name))
    { }
    // Qt's own registry would otherwise keep the named connection open after the probe is gone.
    ~Probe() { QDBusConnection::disconnectFromBus(m_name); }
    QDBusConnection& connection() { return m_connection; }

private:
    static inline int s_count = 0;
    QString m_name;
    QDBusConnection m_connection;
};

} // namespace

SessionBus::SessionBus() = default;

SessionBus::~SessionBus()
{
    // The keyring is a client of the bus, so it goes first. The environment is put back last; an
    // entry without a value stands for a variable that was not set before.
    stopKeyring();
    stopProcess(m_bus);
    for (const auto& [name, value] : std::as_const(m_savedEnvironment)) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

bool SessionBus::mustRun()
{
    // Only the exact value "true" counts; CI=1 does not.
    return qgetenv("CI") == "true";
}

QString SessionBus::keyringFolder() const
{
    // Names the folder of the latest keyring: startKeyring() raises the count first, so the first
    // one is keyring-1 and a restart gets a new, empty folder.
    return m_dir.filePath(QStringLiteral("keyring-%1").arg(m_keyringCount));
}

bool SessionBus::keyringRunning() const
{
    return m_keyring && m_keyring->state() == QProcess::Running;
}

bool SessionBus::start(QString* error)
{
    // A repeated call changes nothing, so the environment is not saved a second time with this
    // bus's own values.
    if (m_bus && m_bus->state() == QProcess::Running)
        return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(kBusConfig).arg(m_dir.filePath(QStringLiteral("bus"))).toUtf8()) < 0) {
        *error = QStringLiteral("the bus configuration could not be written");
        return false;
    }
    // Closing flushes the buffered text, so the daemon finds the whole configuration.
    file.close();
    m_bus = std::make_unique<QProcess>();
    // Without forking the daemon stays this process's child, so its state can be watched and it
    // can be stopped. It prints its address as a line on standard output, which is read below.
    m_bus->start(
        program,
        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_bus->waitForStarted(5000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + m_bus->errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // The printed line doubles as the sign that the bus is listening. Each round waits at most 50
    // ms, so an exit or the ten-second limit is noticed soon.
    while (!m_bus->canReadLine()) {
        if (m_bus->state() != QProcess::Running || deadline.hasExpired()) {
            *error =
                QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(m_bus->readAllStandardError());
            stopProcess(m_bus);
            return false;
        }
        m_bus->waitForReadyRead(50);
    }
    m_address = QString::fromUtf8(m_bus->readLine().trimmed());

    // Saves the old value before changing it. A null value removes the variable, while an empty
    // but non-null one would set it to an empty string.
    auto set = [this](const char* name, const QByteArray& value) {
        m_savedEnvironment.append(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    // QtKeychain picks KWallet on a KDE desktop; here the Secret Service on
    // this bus is the only store.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
        set(name, QByteArray());
    return true;
}

bool SessionBus::startKeyring(QString* error)
{
    if (keyringRunning())
        return true;
    if (!m_bus || m_bus->state() != QProcess::Running) {
        *error = QStringLiteral("the keyring needs the bus started first");
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (program.isEmpty()) {
        *error = QStringLiteral("gnome-keyring-daemon is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    ++m_keyringCount;
    const QString folder = keyringFolder();
    // A copy for the child alone; this process's own HOME and XDG folders stay as they are.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QList<QPair<QString, QString>> folders = {
        {QStringLiteral("HOME"), QStringLiteral("home")},
        {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data")},
        {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("config")},
        {QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("cache")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime")},
    };
    for (const auto& [name, sub] : folders) {
        const QString path = folder + QLatin1Char('/') + sub;
        if (!makeFolder(path)) {
            *error = QStringLiteral("no keyring folder %1").arg(path);
            return false;
        }
        env.insert(name, path);
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // No prompt on the user's screen, no agent of the user's desktop.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
        env.remove(QString::fromLatin1(name));
    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(env);
    m_keyring->setProcessChannelMode(QProcess::MergedChannels);
    // --unlock reads the login password from standard input: the login
    // collection is made with it, unlocked, and becomes the default.
    m_keyring->start(
        program, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    if (!m_keyring->waitForStarted(5000)) {
        *error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring->errorString();
        stopKeyring();
        return false;
    }
    // The password is sent without a newline, which could be taken as part of it; closing the
    // channel marks its end.
    m_keyring->write(kKeyringPassword);
    m_keyring->waitForBytesWritten(5000);
    m_keyring->closeWriteChannel();

    // The daemon's output has to be read before stopKeyring(), which destroys the process object.
    auto fail = [&](const QString& why) {
        *error = why + QStringLiteral(" ") + QString::fromLocal8Bit(m_keyring->readAll());
        stopKeyring();
        return false;
    };
    Probe probe(m_address);
    if (!probe.connection().isConnected())
        return fail(QStringLiteral("the bus does not answer:"));
    const QDeadlineTimer deadline(15000);
    // The process runs before it owns its bus name, so the name is polled for up to 15 seconds.
    // Waiting for the exit is the pause between polls and keeps state() current.
    while (!probe.connection().interface()->isServiceRegistered(kSecrets).value()) {
        if (m_keyring->state() != QProcess::Running)
            return fail(QStringLiteral("gnome-keyring-daemon stopped:"));
        if (deadline.hasExpired())
            return fail(QStringLiteral("gnome-keyring-daemon did not come onto the bus:"));
        m_keyring->waitForFinished(50);
    }
    // Writes go to the collection behind the "default" alias.
    QDBusInterface service(kSecrets, kSecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                           probe.connection());
    QDBusReply<QDBusObjectPath> alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    // The Secret Service answers "/" when an alias points to no collection. The login collection
    // is then made the default, and reading the alias again shows whether that worked, as the
    // result of SetAlias itself is not looked at.
    if (alias.isValid() && alias.value().path() == QLatin1String("/")) {
        service.call(QStringLiteral("SetAlias"), QStringLiteral("default"),
                     QVariant::fromValue(QDBusObjectPath(kLoginPath)));
        alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    }
    if (!alias.isValid() || alias.value().path() == QLatin1String("/"))
        return fail(QStringLiteral("the keyring has no default collection: %1").arg(alias.error().message()));
    QDBusInterface collection(kSecrets, alias.value().path(), QStringLiteral("org.freedesktop.Secret.Collection"),
                              probe.connection());
    // An invalid value means that the property could not be read, for instance because the
    // collection does not exist. A locked collection is refused too: unlocking it would need a
    // prompt, and the daemon has no display.
    const QVariant locked = collection.property("Locked");
    if (!locked.isValid() || locked.toBool())
        return fail(QStringLiteral("the keyring's default collection %1 is locked").arg(alias.value().path()));
    return true;
}

void SessionBus::stopKeyring()
{
    // The keyring's folder stays until m_dir goes, but startKeyring() will not use it again.
    stopProcess(m_keyring);
}
