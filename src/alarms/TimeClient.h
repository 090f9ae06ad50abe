#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// A client of the Time protocol (RFC 868): connects to TCP port 37, reads the
// four bytes of seconds since 1900 UTC and hangs up. The wait keeps the event
// loop running, so windows repaint and timers fire meanwhile.
namespace TimeClient {

struct Options
{
    quint16 port = 37;
    int connectTimeoutMs = 10000;
    int answerTimeoutMs = 5000; // once connected
    // How the server's name becomes addresses; tests replace it. Empty: the
    // system's resolver, bounded by the connect time-out.
    std::function<QList<QHostAddress>(const QString& host)> resolve;
    // Asked while waiting; true gives up at once (the asker has gone away).
    std::function<bool()> abandoned;
};

struct Result
{
    bool ok = false;
    QDateTime utc;   // the server's time plus half the round trip
    QString error;   // why it failed, in words for the user
};

// The earliest time a server may answer: this program did not exist before.
QDateTime earliestPlausible();
// The 32-bit count of seconds since 1900 read in the era nearest to now, so
// answers after 7 February 2036 come out right.
QDateTime fromSeconds1900(quint32 seconds, const QDateTime& nowUtc);

Result query(const QString& host, const Options& options = Options());

// How far apart two clocks are, in words, whole seconds, the sign left out:
// "20 seconds", "1 hour and 5 seconds", "5113 days, 2 hours and 1 minute".
QString describeDifference(qint64 msecs);

} // namespace TimeClient
