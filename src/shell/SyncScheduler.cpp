/*
 * Runs calendar sync as one child process at a time and turns what it left in the store into a
 * tooltip and message boxes. The timers, the store watch, the network and the user lead to
 * runRound, which starts the child or, while one runs, merges the request into the pending flags.
 * roundEnded clears the process, reads the recorded results, then starts what was asked for
 * meanwhile before it opens a box. followSettings sets the interval timer and the watches, and
 * arms nothing before start(). The event fingerprints tell a change of the events from other
 * writes to the store.
 */
#include "shell/SyncScheduler.h"

#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "common/StoreWatch.h"
#include "sync/SyncAccount.h"
#include "widgets/Unt_common.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkInformation>
#include <QRegularExpression>

namespace {

QString stamp(const QString& iso)
{
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    return when.isValid() ? DateFormats::format(QStringLiteral("ddddd t"), when) : iso;
}

// Conflicts a round kept both versions of, as its summary line tells them
// ("2 events changed on both sides; both versions kept: A, B.").
struct Conflicts
{
    int count = 0;
    QString titles;
};

// The sample sentence above gives count 2 and titles "A, B": the lazy group ends before the
// closing full stop, or before " Left as they are:" when that follows. No match gives count 0,
// which roundEnded takes as no conflicts.
Conflicts conflictsIn(const QString& summary)
{
    static const QRegularExpression sentence(
        QStringLiteral("(\\d+) events? changed on both sides; both versions kept: (.*?)\\.?(?: Left as they are:|$)"));
    const QRegularExpressionMatch match = sentence.match(summary);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2)};
}

// A round that stopped short of deleting what one side no longer has, and
// waits for the user to confirm it.
bool waitsForConfirmation(const SyncAccounts::LastRound& round)
{
    // Matched on the wording of the error, so a rewording there would turn the question into a
    // plain failure message.
    return round.error.contains(QLatin1String("confirm the deletions"), Qt::CaseInsensitive);
}

// A single account needs no name; with several, the server's host stands in for an empty calendar
// name.
QString accountLabel(const SyncAccount& account, int accounts)
{
    if (accounts < 2)
        return QString();
    const QString name = account.calendarName.isEmpty() ? account.server.host() : account.calendarName;
    return name + QStringLiteral(": ");
}

} // namespace

SyncScheduler::SyncScheduler(QObject* parent)
    : QObject(parent), m_program(QCoreApplication::applicationFilePath()), m_arguments{QStringLiteral("--sync")}
{
    m_interval.setObjectName(QStringLiteral("SyncInterval"));
    connect(&m_interval, &QTimer::timeout, this, [this] { runRound(false, false); });
    m_changeDelay.setSingleShot(true);
    m_changeDelay.setInterval(kChangeDelayMs);
    connect(&m_changeDelay, &QTimer::timeout, this, &SyncScheduler::changeSettled);
    m_roundLimit.setSingleShot(true);
    m_roundLimit.setInterval(kRoundLimitMs);
    connect(&m_roundLimit, &QTimer::timeout, this, [this] {
        if (m_process)
            m_process->kill();
    });
}

// Disconnecting comes first, as waitForFinished would otherwise deliver finished to roundEnded,
// which starts rounds and opens boxes. The two waits hold up the exit for about four seconds at
// most.
SyncScheduler::~SyncScheduler()
{
    if (!m_process)
        return;
    // A round cut short is repeated by the next one, never lost; it gets a
    // moment to end on its own first.
    m_process->disconnect(this);
    m_process->terminate();
    if (!m_process->waitForFinished(3000))
        m_process->kill();
    m_process->waitForFinished(1000);
}

void SyncScheduler::setCommand(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_arguments = arguments;
}

void SyncScheduler::setChangeDelay(int milliseconds)
{
    m_changeDelay.setInterval(milliseconds);
}

void SyncScheduler::setFollowsNetwork(bool follows)
{
    m_followsNetwork = follows;
}

void SyncScheduler::setIntervalOverride(int milliseconds)
{
    m_intervalOverride = milliseconds;
    followSettings();
}

bool SyncScheduler::isRunning() const
{
    return m_process != nullptr;
}

void SyncScheduler::start()
{
    m_started = true;
    followSettings();
    if (m_hasAccount)
        runRound(false, false);
}

void SyncScheduler::syncNow()
{
    runRound(false, true);
}

void SyncScheduler::resumed()
{
    // The network of a machine just awake is often not up yet.
    if (m_hasAccount) {
        // The events look unchanged after a sleep, so without this flag changeSettled would drop
        // the round.
        m_roundDue = true;
        m_changeDelay.start();
    }
}

void SyncScheduler::accountsChanged()
{
    followSettings();
}

void SyncScheduler::followSettings()
{
    const bool has = !SyncAccounts::all().isEmpty();
    const bool changed = has != m_hasAccount;
    m_hasAccount = has;
    const int minutes = SyncAccounts::intervalMinutes();
    // 15 minutes give 900000 ms. An override replaces the length, yet stored minutes of 0 still
    // switch the timer off below.
    const int period = m_intervalOverride > 0 ? m_intervalOverride : minutes * 60 * 1000;
    if (!m_started || !has || minutes == 0) {
        m_interval.stop();
    } else if (!m_interval.isActive() || m_interval.interval() != period) {
        // Starting an active timer begins its count again, and this runs after each round, so a
        // timer already on the right period is left alone.
        m_interval.start(period);
    }
    // Watching the store costs a look a second: only while there is
    // something to sync.
    if (m_started && has && !m_watching) {
        m_watching = true;
        m_fingerprint = eventsFingerprint();
        connect(&StoreWatch::instance(), &StoreWatch::changed, this, &SyncScheduler::storeChanged);
        followNetwork();
    } else if (!has && m_watching) {
        m_watching = false;
        disconnect(&StoreWatch::instance(), &StoreWatch::changed, this, &SyncScheduler::storeChanged);
        m_changeDelay.stop();
    }
    // With these forgotten, an account added later has its results read and told afresh.
    if (!has) {
        m_seenRound.clear();
        m_told.clear();
    }
    updateToolTip();
    if (changed)
        emit hasAccountChanged(has);
}

void SyncScheduler::followNetwork()
{
    if (m_networkWatched)
        return;
    // Set for good, as the connection below stays when the accounts go; a second one would double
    // the rounds once an account is added again. The handler checks m_hasAccount instead.
    m_networkWatched = true;
    if (!m_followsNetwork)
        return;
    // Without a backend there is no news of the network, and rounds run as timed.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* network = QNetworkInformation::instance();
    m_online = network->reachability() != QNetworkInformation::Reachability::Disconnected;
    connect(network, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                const bool online = reachability != QNetworkInformation::Reachability::Disconnected;
                // Just the step from disconnected to another state starts a round; a change
                // between two connected states does not.
                const bool back = online && !m_online;
                m_online = online;
                if (back && m_hasAccount)
                    runRound(false, false);
            });
}

QByteArray SyncScheduler::eventsFingerprint() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    SettingsStore::instance().visitValuesBelow(
        kStoreRoot + EventStore::rootKeyPath(),
        [&hash](int, const QString& key, const QString& name, const QString& text) {
            // The zero byte after each part keeps the borders in the hash, so "ab", "c" and "a",
            // "bc" differ. Sizes are doubled because a QChar takes two bytes.
            for (const QString* part : {&key, &name, &text}) {
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(part->constData()), part->size() * 2));
                hash.addData(QByteArrayView("\0", 1));
            }
        });
    return hash.result();
}

// Starting the delay while it runs begins it anew, so a burst of edits ends in one round after the
// last of them. During a round the change is just noted, for roundEnded to weigh.
void SyncScheduler::storeChanged()
{
    if (m_process)
        m_changedDuringRound = true;
    else
        m_changeDelay.start();
}

// While a round runs the comparison is skipped, and runRound notes the request for afterwards.
void SyncScheduler::changeSettled()
{
    // Anything but the events (an alarm, the round's own record) is no reason,
    // unless a round is due anyway.
    if (!m_roundDue && !m_process && eventsFingerprint() == m_fingerprint)
        return;
    runRound(false, false);
}

void SyncScheduler::runRound(bool confirmDeletions, bool userAsked)
{
    if (!m_hasAccount)
        return;
    // Several requests merge into one later round, which confirms deletions, or counts as asked
    // for by the user, if at least one of them did.
    if (m_process) {
        m_pending = true;
        m_pendingConfirm = m_pendingConfirm || confirmDeletions;
        m_pendingUserAsked = m_pendingUserAsked || userAsked;
        return;
    }
    // This round picks up the change or resume the delay was waiting on.
    m_changeDelay.stop();
    m_roundDue = false;
    m_userAsked = userAsked;
    m_changedDuringRound = false;
    m_roundStartFingerprint = eventsFingerprint();
    QStringList arguments = m_arguments;
    if (confirmDeletions)
        arguments << QStringLiteral("--confirm-deletions");
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(arguments);
    // The child prints its summaries for a terminal; the store has them for us.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The exit code is not needed, since the outcome is read from the account records. A crash or
    // a kill, the time limit's included, has to be told from here.
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        Q_UNUSED(exitCode);
        roundEnded(status == QProcess::NormalExit ? QString()
                                                  : QStringLiteral("The sync round stopped before it ended."));
    });
    // QProcess emits no finished when the program fails to start, so roundEnded must be called
    // here or m_process would stay set and block later rounds.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            roundEnded(QStringLiteral("The sync round could not be started: ") + m_process->errorString());
    });
    // Started before the process, so that a failed start reaching roundEnded finds the timer
    // running and stops it; otherwise the limit could run on into a later round.
    m_roundLimit.start();
    m_process->start();
}

void SyncScheduler::roundEnded(const QString& failure)
{
    if (!m_process)
        return;
    m_roundLimit.stop();
    // deleteLater, because this runs inside a signal of that very process. The pointer is cleared
    // at once, or runRound below would queue the next round instead of starting it.
    m_process->deleteLater();
    m_process = nullptr;
    const bool userAsked = m_userAsked;

    // The round's own writes are no local change; the user's during it may be.
    const QByteArray after = eventsFingerprint();
    // The store watch does not tell whose write it saw, so a round that brought in events may be
    // followed by one more; one that leaves the events as they were ends the chain.
    const bool followUp = m_changedDuringRound && after != m_roundStartFingerprint;
    m_fingerprint = after;
    followSettings();

    // What to tell, gathered before any box opens (its loop may start the next round).
    QStringList tell;
    bool askConfirmation = false;
    m_failure = failure;
    if (failure.isEmpty()) {
        m_toldFailure.clear();
    } else if (failure != m_toldFailure || userAsked) {
        m_toldFailure = failure;
        tell << failure;
    }
    const QList<SyncAccount> accounts = SyncAccounts::all();
    for (const SyncAccount& account : accounts) {
        const SyncAccounts::LastRound round = SyncAccounts::lastRound(account.id);
        // Two rounds may end within the second the record is kept in.
        const QString record = round.finishedAt + QLatin1Char('\n') + round.summary + QLatin1Char('\n') + round.error;
        // An unchanged record means this round left nothing new for the account, so its old news
        // is not told again.
        if (round.finishedAt.isEmpty() || m_seenRound.value(account.id) == record)
            continue;
        m_seenRound.insert(account.id, record);
        const QString label = accountLabel(account, int(accounts.size()));
        if (round.error.isEmpty()) {
            // A success forgets the error, so the same one is told again if it returns.
            m_told.remove(account.id);
            // Each round's conflicts are new ones: the next round finds both versions in place.
            const Conflicts conflicts = conflictsIn(round.summary);
            // A count of 2 reads "2 events were changed both here and...". The two-argument arg
            // fills both places in one pass, so a "%1" inside a title stays as it is.
            if (conflicts.count > 0) {
                tell << label
                        + QStringLiteral("%1 changed both here and on the server since the last sync. Both "
                                         "versions are kept: the server's as the event, yours as a copy at the "
                                         "next free minute of its day.\n\n%2")
                              .arg(conflicts.count == 1 ? QStringLiteral("1 event was")
                                                        : QStringLiteral("%1 events were").arg(conflicts.count),
                                   conflicts.titles);
            }
        } else if (waitsForConfirmation(round)) {
            if (m_told.value(account.id) != round.error || userAsked) {
                m_told.insert(account.id, round.error);
                askConfirmation = true;
                tell << label + round.error;
            }
        } else if (!m_online && !userAsked) {
            // Off the network a round is expected to fail (a server on this
            // machine still syncs); the tooltip has it, and it is told
            // should it outlast the network's return.
        } else if (m_told.value(account.id) != round.error || userAsked) {
            m_told.insert(account.id, round.error);
            tell << label + QStringLiteral("Calendar sync failed: ") + round.error;
        }
    }
    updateToolTip();
    emit roundFinished();

    // A pending round also covers a local change made meanwhile, so followUp counts just without
    // one. The flags are copied and cleared first, leaving the new round with nothing queued.
    if (m_pending) {
        const bool confirm = m_pendingConfirm, asked = m_pendingUserAsked;
        m_pending = m_pendingConfirm = m_pendingUserAsked = false;
        runRound(confirm, asked);
    } else if (followUp) {
        // m_fingerprint already includes that change, so changeSettled would see no difference
        // without the flag.
        m_roundDue = true;
        m_changeDelay.start();
    }

    if (askConfirmation) {
        const QString question = tell.join(QStringLiteral("\n\n"))
            + QStringLiteral("\n\nDelete those events now, on the side where they are still kept?");
        // A round may be running by the time the user answers; runRound then keeps the yes in
        // m_pendingConfirm. The option goes to the whole round, not to a single account.
        if (ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNo) == MsgButton::Yes)
            runRound(true, true);
    } else if (!tell.isEmpty()) {
        ShowAppMessage(tell.join(QStringLiteral("\n\n")), MsgIcon::Warning, MsgButtons::Ok);
    }
}

void SyncScheduler::updateToolTip()
{
    QStringList lines{QStringLiteral("Chronvale")};
    const QList<SyncAccount> accounts = SyncAccounts::all();
    for (const SyncAccount& account : accounts) {
        const SyncAccounts::LastRound round = SyncAccounts::lastRound(account.id);
        const QString label = accountLabel(account, int(accounts.size()));
        lines << label
                + (round.finishedAt.isEmpty() ? QStringLiteral("Not synced yet")
                                              : QStringLiteral("Last sync: ") + stamp(round.finishedAt));
        if (!round.error.isEmpty())
            lines << QStringLiteral("Sync error: ") + round.error;
    }
    // A round that could not run has no account record to show it, so its failure gets a line of
    // its own until a round ends normally.
    if (!m_failure.isEmpty() && !accounts.isEmpty())
        lines << QStringLiteral("Sync error: ") + m_failure;
    const QString text = lines.join(QLatin1Char('\n'));
    // Both followSettings and roundEnded come through here, so an unchanged text must not signal
    // again.
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    emit toolTipChanged(text);
}
