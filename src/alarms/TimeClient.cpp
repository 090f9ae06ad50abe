/*
 * Asks a time server over TCP for a four-byte count of seconds since 1900 and turns it into a UTC
 * date-time. query() runs in order: find the address, connect, collect the four bytes, choose the
 * era, check plausibility and add half the measured time. Each wait goes through waitFor, which
 * keeps the event loop running, so other code of the program can run while a query is under way.
 * The optional abandoned callback ends a wait early, and query() checks it after each one.
 * describeDifference puts a clock difference into words.
 */
#include "alarms/TimeClient.h"

#include "common/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostInfo>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The server's 32-bit count starts again at zero after this many seconds, about 136 years.
constexpr qint64 kEra = qint64(1) << 32;
const QString kAbandoned = QStringLiteral("the exchange was given up");

QDateTime epoch1900()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
}

// Lets the event loop run (windows repaint, timers fire) until done() holds,
// the time runs out or the asker gives up.
bool waitFor(const std::function<bool()>& done, int timeoutMs, const std::function<bool()>& abandoned)
{
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the wait now and then, so it ends on time even when nothing else
    // happens (a timer may fire a little early).
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    // The interval is the timeout itself, kept between 1 and 50 ms: a timeout of 20 wakes every 20
    // ms, one of 5000 every 50 ms, and zero becomes 1.
    wake.start(qBound(1, timeoutMs, 50));
    while (!done() && !deadline.hasExpired() && !(abandoned && abandoned()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The condition is asked once more, so something that came true just as time ran out still
    // counts. done() must therefore bear being called repeatedly.
    return done();
}

QString socketError(const QTcpSocket& socket)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection before it answered");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("the server's name could not be found");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the network is not reachable");
    default:
        return socket.errorString();
    }
}

QList<QHostAddress> systemResolve(const QString& host, int timeoutMs, const std::function<bool()>& abandoned)
{
    QList<QHostAddress> addresses;
    bool finished = false;
    // The callback writes to local variables. Tying it to this object, which is destroyed before
    // them, keeps a late result from reaching them after the return.
    QObject context;
    const int id = QHostInfo::lookupHost(host, &context, [&](const QHostInfo& info) {
        finished = true;
        if (info.error() == QHostInfo::NoError)
            addresses = info.addresses();
    });
    waitFor([&] { return finished; }, timeoutMs, abandoned);
    if (!finished)
        QHostInfo::abortHostLookup(id);
    return addresses;
}

} // namespace

namespace TimeClient {

QDateTime earliestPlausible()
{
    return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime fromSeconds1900(quint32 seconds, const QDateTime& nowUtc)
{
    // The nearest era is judged by the caller's clock, so that clock may be wrong by decades, up
    // to about 68 years, before the choice changes. For a count of 10 received in March 2036, era
    // 0 means 1900 and era 1 means February 2036, so era 1 wins.
    const qint64 nowSince1900 = epoch1900().secsTo(nowUtc);
    qint64 best = seconds;
    // The era whose reading lies nearest to now.
    for (qint64 era = 0; era < 4; ++era) {
        const qint64 candidate = qint64(seconds) + era * kEra;
        if (qAbs(candidate - nowSince1900) < qAbs(best - nowSince1900))
            best = candidate;
    }
    return epoch1900().addSecs(best);
}

Result query(const QString& host, const Options& options)
{
    Result result;
    const QString name = host.trimmed();
    if (name.isEmpty()) {
        result.error = QStringLiteral("no time server is set");
        return result;
    }
    // One timer runs from before the look-up until the answer is in. It shortens the time left for
    // connecting and later gives roundTrip.
    QElapsedTimer elapsed;
    elapsed.start();

    QList<QHostAddress> addresses;
    // A numeric address needs no look-up. For a name, a resolver given in the options takes the
    // place of the system's.
    if (QHostAddress literal; literal.setAddress(name))
        addresses << literal;
    else if (options.resolve)
        addresses = options.resolve(name);
    else
        addresses = systemResolve(name, options.connectTimeoutMs, options.abandoned);
    if (options.abandoned && options.abandoned()) {
        result.error = kAbandoned;
        return result;
    }
    if (addresses.isEmpty()) {
        result.error = QStringLiteral("the server's name could not be found");
        return result;
    }

    QTcpSocket socket;
    // An answer is four bytes; a server that streams more is not read further.
    socket.setReadBufferSize(64);
    bool failed = false;
    // The handlers write to local flags by reference. Every return after connecting starts calls
    // abort() first, so the socket is already idle when the flags go out of scope.
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, [&failed] { failed = true; });
    socket.connectToHost(addresses.first(), options.port);
    // The look-up and the connection share one budget: with 5000 ms allowed and 1200 ms spent on
    // the name, 3800 ms remain. It never falls below zero.
    const int connectBudget = qMax(0, options.connectTimeoutMs - int(elapsed.elapsed()));
    const bool connected =
        waitFor([&] { return failed || socket.state() == QAbstractSocket::ConnectedState; }, connectBudget,
                options.abandoned);
    if (options.abandoned && options.abandoned()) {
        result.error = kAbandoned;
        socket.abort();
        return result;
    }
    // The wait also ends on an error, so its result alone does not prove a connection; the
    // socket's state decides.
    if (!connected || socket.state() != QAbstractSocket::ConnectedState) {
        result.error = failed ? socketError(socket) : QStringLiteral("the connection timed out");
        socket.abort();
        return result;
    }

    QByteArray answer;
    bool closed = false;
    QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [&closed] { closed = true; });
    // This both collects the bytes and tells waitFor when to stop. It reads before it looks at the
    // flags, so an answer followed at once by a close is still picked up, and one that arrives in
    // pieces, say three bytes and then one, is joined. It asks only for what is missing, so the
    // answer never exceeds four bytes.
    auto take = [&] {
        if (answer.size() < 4)
            answer += socket.read(4 - answer.size());
        return answer.size() >= 4 || closed || failed;
    };
    waitFor(take, options.answerTimeoutMs, options.abandoned);
    if (options.abandoned && options.abandoned()) {
        result.error = kAbandoned;
        socket.abort();
        return result;
    }
    take();
    const qint64 roundTrip = elapsed.elapsed();
    const bool ended = closed || failed; // before abort(), which says "disconnected" too
    socket.abort();
    if (answer.size() < 4) {
        if (answer.isEmpty() && !ended)
            result.error = QStringLiteral("the server did not answer in time");
        else if (answer.isEmpty())
            result.error = QStringLiteral("the server closed the connection without an answer");
        else
            result.error = QStringLiteral("the server's answer was cut short");
        return result;
    }
    // The highest byte comes first: 0, 0, 1, 2 gives 258. Each char goes through quint8 because a
    // signed char above 127 would otherwise spread its sign into the upper bits.
    const quint32 seconds = (quint32(quint8(answer[0])) << 24) | (quint32(quint8(answer[1])) << 16)
        | (quint32(quint8(answer[2])) << 8) | quint32(quint8(answer[3]));
    const QDateTime nowUtc = Clock::now().toUTC();
    const QDateTime told = fromSeconds1900(seconds, nowUtc);
    // An answer that reads as a date in 2010, for example, is refused here, and ok stays false.
    if (told < earliestPlausible()) {
        result.error = QStringLiteral("the server's answer (%1 UTC) cannot be right")
                           .arg(told.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return result;
    }
    result.ok = true;
    // The server's time was taken somewhere during the exchange, so half of the measured time is
    // added: 80 ms moves the result on by 40 ms.
    result.utc = told.addMSecs(roundTrip / 2);
    return result;
}

QString describeDifference(qint64 msecs)
{
    // The sign is dropped and the value rounded to the nearest second. 93784600 ms become 93785 s,
    // which is one day and 7385 s, and read "1 day, 2 hours, 3 minutes and 5 seconds".
    qint64 seconds = (qAbs(msecs) + 500) / 1000;
    const qint64 days = seconds / 86400;
    seconds %= 86400;
    const struct
    {
        qint64 count;
        const char* one;
        const char* many;
    } units[] = {{days, "day", "days"},
                 {seconds / 3600, "hour", "hours"},
                 {seconds % 3600 / 60, "minute", "minutes"},
                 {seconds % 60, "second", "seconds"}};
    QStringList parts;
    for (const auto& unit : units) {
        // Units that are zero are left out, so exactly 3600 s reads "1 hour".
        if (unit.count != 0)
            parts << QStringLiteral("%1 %2").arg(unit.count).arg(QLatin1String(unit.count == 1 ? unit.one : unit.many));
    }
    // Differences below 500 ms round to nothing and end here; 500 ms already gives "1 second".
    if (parts.isEmpty())
        return QStringLiteral("0 seconds");
    const QString last = parts.takeLast();
    return parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace TimeClient
