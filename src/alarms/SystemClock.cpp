/*
 * Sets the computer's clock through a single replaceable object, reached by
 * SystemClockSetter::instance(). The default object first asks the desktop's time service over the
 * system D-Bus, which may show a password dialog, and falls back to clock_settime when the service
 * is out of reach or fails for a reason not handled by name. Each failure comes back as a sentence
 * for the user, not as an exception. The object is held in one slot without a lock, so replacing
 * it must not overlap with its use.
 */
#include "alarms/SystemClock.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// org.freedesktop.timedate1 first; clock_settime only when the process
// already holds the right (the call itself tells).
class DesktopClockSetter : public SystemClockSetter
{
public:
    Outcome setUtc(const QDateTime& utc) override
    {
        // SetTime counts in microseconds: 1500 ms after the epoch becomes 1500000. The type must
        // stay a signed 64-bit integer, because D-Bus checks argument types against the method's
        // signature.
        const qint64 usec = utc.toMSecsSinceEpoch() * 1000;
        QDBusConnection bus = QDBusConnection::systemBus();
        QString busProblem;
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
                QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
            call << QVariant::fromValue(usec) << false << true; // absolute, interactive
            // The call below waits up to 120000 ms, two minutes, but keeps handling events
            // meanwhile, so other code of the program can run before it returns.
            call.setInteractiveAuthorizationAllowed(true);
            // The password dialog may take the user a while.
            const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, 120000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                return {true, {}};
            const QString name = reply.errorName();
            // This refusal and the next one are final answers and return at once. Any other error
            // is kept in busProblem and the direct call is tried.
            if (name == QLatin1String("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"))
                return {false, QStringLiteral("The clock is kept by the system's automatic network time "
                                              "synchronisation (NTP), so it cannot be set by hand.")};
            if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")
                || name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
                || name.contains(QLatin1String("NotAuthorized")) || name.contains(QLatin1String("Denied")))
                return {false, QStringLiteral("Setting the clock needs an administrator's permission, "
                                              "which was not given.")};
            busProblem = reply.errorMessage();
        } else {
            busProblem = QStringLiteral("the system's time service cannot be reached");
        }
        timespec ts;
        ts.tv_sec = time_t(utc.toSecsSinceEpoch());
        // The part below a second is given in nanoseconds: 250 ms become 250000000.
        ts.tv_nsec = long(utc.time().msec()) * 1000000L;
        if (clock_settime(CLOCK_REALTIME, &ts) == 0)
            return {true, {}};
        // Lacking the right is the usual result for an ordinary user, so the message also gives
        // the reason why the time service did not help.
        if (errno == EPERM)
            return {false, QStringLiteral("Chronvale has no right to set the clock, and %1.").arg(busProblem)};
        return {false, QStringLiteral("The clock could not be set: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    }
};

std::unique_ptr<SystemClockSetter>& slot()
{
    // A static inside the function is created on first use, so it does not depend on the order in
    // which other files' globals are set up.
    static std::unique_ptr<SystemClockSetter> setter;
    return setter;
}

} // namespace

SystemClockSetter::~SystemClockSetter() = default;

SystemClockSetter& SystemClockSetter::instance()
{
    auto& s = slot();
    // The slot is empty at first and after setInstance was given an empty pointer; both cases get
    // the desktop setter here.
    if (!s)
        s = std::make_unique<DesktopClockSetter>();
    return *s;
}

void SystemClockSetter::setInstance(std::unique_ptr<SystemClockSetter> setter)
{
    // The previous setter is destroyed here, so a reference obtained earlier from instance() must
    // not be used any more.
    slot() = std::move(setter);
}
