/*
 * Runs dunst on a private display and bus and lets a test see both directions. record.sh appends
 * what dunst gets to a file that received() parses; pick() writes the wanted text to another file
 * and opens the context menu, where pick.sh hands the matching entry back to dunst. start() has to
 * succeed first: it writes the scripts and the configuration and sets the bus address that the
 * other calls use. A separate probe connection tells whether the service name is on the bus.
 */
#include "support/NotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kProbe = QStringLiteral("notification-server-probe");

// Markup on, so the server says "body-markup" and reads bodies as markup.
const char kDunstConfig[] = R"([global]
markup = full
dmenu = %1/pick.sh
[record]
summary = "*"
script = %1/record.sh
)";

// Fields end in 0x1f, notifications in 0x1e.
const char kRecordScript[] = R"sh(#!/bin/sh
printf '%s\037%s\037%s\037%s\036' "$DUNST_SUMMARY" "$DUNST_BODY" "$DUNST_URGENCY" "$DUNST_TIMEOUT" >> "%1/received"
)sh";

// The list is written under another name and then renamed, so pick(), which waits for menu to
// exist, cannot read half of it. grep -F takes the choice as plain text, so the parentheses in
// "#Snooze (Alarm)" are literal, and -m1 stops at the first entry that holds it.
const char kPickScript[] = R"sh(#!/bin/sh
cat > "%1/menu.part"
mv "%1/menu.part" "%1/menu"
grep -m1 -F -e "$(cat "%1/choice")" "%1/menu"
)sh";

bool writeFile(const QString& path, const QString& text, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        return false;
    // Closing flushes the text before a script is made executable.
    file.close();
    return !executable
        || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Asks done at once and then about every 20 ms, so a condition already met costs no delay. When a
// sleep runs past the deadline, done is asked once more before giving up. The thread sleeps
// without running an event loop.
bool wait(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

NotificationServer::NotificationServer() = default;

NotificationServer::~NotificationServer()
{
    // dunst goes first, while the probe connection that stopDunst() asks is still there.
    stopDunst();
    QDBusConnection::disconnectFromBus(kProbe);
    for (int i = 1; i <= m_connections; ++i)
        QDBusConnection::disconnectFromBus(QStringLiteral("chronvale-notices-%1").arg(i));
}

bool NotificationServer::mustRun()
{
    return SessionBus::mustRun();
}

bool NotificationServer::start(QString* why)
{
    if (dunstRunning())
        return true;
    if (!m_failure.isEmpty()) {
        *why = m_failure; // an X server or bus that failed once is not started twice
        return false;
    }
    // The address is set only once the X server and the bus are up, so later calls go straight to
    // startDunst(). A program not installed or files not written leave m_failure empty, and the
    // next call tries those steps again; a failed X server or bus is remembered.
    if (m_address.isEmpty()) {
        for (const char* program : {"dunst", "dunstctl"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                *why = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(program);
                return false;
            }
        }
        const QString dir = m_dir.path();
        if (!m_dir.isValid() || !writeFile(dir + "/dunstrc", QString::fromLatin1(kDunstConfig).arg(dir))
            || !writeFile(dir + "/record.sh", QString::fromLatin1(kRecordScript).arg(dir), true)
            || !writeFile(dir + "/pick.sh", QString::fromLatin1(kPickScript).arg(dir), true)) {
            *why = QStringLiteral("the server's files could not be written");
            return false;
        }
        // The X server first: it leaves the desktop bus out, and the bus then
        // puts its own in.
        if (!m_desktop.start({})) {
            *why = m_failure = m_desktop.skipReason();
            return false;
        }
        if (!m_bus.start(why)) {
            m_failure = *why;
            return false;
        }
        m_address = m_bus.address();
        QDBusConnection::connectToBus(m_address, kProbe);
    }
    return startDunst(why);
}

bool NotificationServer::startDunst(QString* why)
{
    if (dunstRunning())
        return true;
    // Only the child's environment gets the private bus; that of the test program stays as it is.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_dunst = std::make_unique<QProcess>();
    m_dunst->setProcessEnvironment(env);
    m_dunst->setProcessChannelMode(QProcess::MergedChannels);
    m_dunst->start(QStringLiteral("dunst"), {QStringLiteral("-config"), m_dir.filePath(QStringLiteral("dunstrc"))});
    QDBusConnection probe(kProbe);
    // A started process is not enough: the service name must be registered before a notice can
    // reach dunst.
    const bool up = m_dunst->waitForStarted(5000) && wait(
                                                         [&] {
                                                             return m_dunst->state() != QProcess::Running
                                                                 || probe.interface()->isServiceRegistered(kService);
                                                         },
                                                         10000);
    // The wait also ends with true when dunst is no longer running, hence the second look at its
    // state.
    if (!up || m_dunst->state() != QProcess::Running) {
        *why = QStringLiteral("dunst did not come onto the bus: ") + QString::fromLocal8Bit(m_dunst->readAll());
        stopDunst();
        return false;
    }
    return true;
}

void NotificationServer::stopDunst()
{
    if (!m_dunst)
        return;
    m_dunst->terminate();
    // dunst has three seconds to leave by itself before it is killed.
    if (!m_dunst->waitForFinished(3000)) {
        m_dunst->kill();
        m_dunst->waitForFinished(3000);
    }
    m_dunst.reset();
    // Gone from the bus before the test goes on.
    QDBusConnection probe(kProbe);
    wait([&] { return !probe.interface()->isServiceRegistered(kService); }, 5000);
}

bool NotificationServer::dunstRunning() const
{
    return m_dunst && m_dunst->state() == QProcess::Running;
}

QDBusConnection NotificationServer::connect()
{
    // The number goes up first, so names start at 1 as the destructor expects. A fresh name
    // matters because connectToBus returns the existing connection for a name it knows, and two
    // callers would then share one.
    return QDBusConnection::connectToBus(m_address, QStringLiteral("chronvale-notices-%1").arg(++m_connections));
}

QList<NotificationServer::Received> NotificationServer::received() const
{
    QFile file(m_dir.filePath(QStringLiteral("received")));
    QList<Received> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QString& record : QString::fromUtf8(file.readAll()).split(QChar(0x1e), Qt::SkipEmptyParts)) {
        // Each field ends in 0x1f, so a whole record splits into five parts, the last one empty.
        // The size check drops a record with fewer than four parts.
        const QStringList f = record.split(QChar(0x1f));
        if (f.size() >= 4)
            out << Received{f[0], f[1], f[2], f[3]};
    }
    return out;
}

void NotificationServer::forgetReceived()
{
    QFile::remove(m_dir.filePath(QStringLiteral("received")));
}

QStringList NotificationServer::pick(const QString& entry)
{
    const QString menu = m_dir.filePath(QStringLiteral("menu"));
    // An old menu must go before the context menu opens, since the file's presence is the sign
    // that pick.sh has run. The choice is written before that too, because the script reads it. An
    // empty list means that one of the steps failed or timed out.
    QFile::remove(menu);
    if (!writeFile(m_dir.filePath(QStringLiteral("choice")), entry))
        return {};
    dunstctl({QStringLiteral("context")});
    if (!wait([&] { return QFile::exists(menu); }, 5000))
        return {};
    QFile file(menu);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int NotificationServer::displayed()
{
    bool ok = false;
    // Output that is no number, such as an empty answer, leaves ok false and gives -1 rather than
    // a count of 0.
    const int count = dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed().toInt(&ok);
    return ok ? count : -1;
}

QString NotificationServer::dunstctl(const QStringList& args)
{
    QProcess ctl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    ctl.setProcessEnvironment(env);
    ctl.start(QStringLiteral("dunstctl"), args);
    // A call that takes longer than five seconds is killed and whatever it printed so far is
    // returned; one that cannot start gives an empty string.
    if (!ctl.waitForFinished(5000))
        ctl.kill();
    return QString::fromLocal8Bit(ctl.readAllStandardOutput());
}
