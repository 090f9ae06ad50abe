/*
 * Runs the two calendar sync commands from the shell and turns their outcome into an exit status:
 * 0 for success, 1 for a failure, 2 for a wrong command line. Both commands read their options
 * first, then make the Qt application object, then check that the store can be written. Adding an
 * account goes on to the password, the server's calendars and the choice of one, and writes only
 * at the end. Syncing takes a lock file beside the store, then runs one round after another and
 * records how each went.
 */
#include "shell/SyncCommand.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"
#include "sync/CalDavClient.h"
#include "sync/SecretStore.h"
#include "sync/SyncAccount.h"
#include "sync/SyncRound.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The message in syncAll says "after a minute" in words, so it has to change together with this
// value.
constexpr int kLockWaitMs = 60 * 1000;
// A live round names itself in its lock file within moments of making it.
constexpr qint64 kNamelessLockMs = 5000;

void print(std::FILE* stream, const QString& text)
{
    // Flushed at once, so that lines on the two streams keep their order when both end up in the
    // same terminal or file.
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// A round killed while it made its lock file leaves one that names no
// process, which QLockFile never takes for stale. File times are the
// system's, so the age is taken by the system's clock.
bool removeNamelessLock(QLockFile& lock, const QString& path)
{
    // The lock goes only if the file exists, names no process and is at least kNamelessLockMs old.
    // One of 3000 ms may belong to a round just starting and stays; one of 6000 ms is removed. A
    // file time in the future gives a negative age, so that lock stays too.
    qint64 pid = 0;
    QString host, application;
    const QFileInfo file(path);
    if (!file.exists() || lock.getLockInfo(&pid, &host, &application)
        || file.lastModified().msecsTo(QDateTime::currentDateTime()) < kNamelessLockMs)
        return false;
    return lock.removeStaleLockFile();
}

// Waits in slices of at most 500 ms, so a nameless lock that is too young at first is looked at
// again and removed once it is old enough. With waitMs 0 the lock is tried once, and again only
// after a nameless lock was removed.
bool takeLock(QLockFile& lock, const QString& path, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock.tryLock(int(std::min<qint64>(deadline.remainingTime(), 500))))
            return true;
        // Only a lock held by someone is worth waiting for; any other error, such as a folder that
        // cannot be written, ends the wait at once. The removal is tried before the deadline is
        // looked at, so a successful one earns another try even when the time is up.
        if (lock.error() != QLockFile::LockFailedError || (!removeNamelessLock(lock, path) && deadline.hasExpired()))
            return false;
    }
}

int usageError(const QString& message)
{
    print(stderr, QStringLiteral("chronvale: ") + message);
    print(stderr, QStringLiteral("Try 'chronvale --help' for more information."));
    return 2;
}

// The application object of either command, made once its options are read,
// with the program's name and its sliding window for two-digit years.
class CommandApplication
{
public:
    // The count is 1, so Qt sees only the program's name and does not try to interpret the
    // command's own options.
    explicit CommandApplication(char* argv[]) : m_app(m_argCount, argv)
    {
        QCoreApplication::setApplicationName(QStringLiteral("Chronvale"));
        DateFormats::setYearWindow(YearWindow::sliding(50));
    }

private:
    // Has to stay declared before m_app: members are initialised in this order, and m_app's
    // constructor already reads the count.
    int m_argCount = 1; // QCoreApplication keeps a reference to it
    QCoreApplication m_app;
};

// Both commands write the store: the account, the rounds' status and events.
bool storeWritable()
{
    SettingsStore& store = SettingsStore::instance();
    // A damaged store does not stop the command by itself; the new store still has to pass the
    // check below.
    if (!store.movedAsidePath().isEmpty()) {
        print(stderr,
              QStringLiteral("chronvale: the settings store was damaged and has been moved to %1; a new one "
                             "was started.")
                  .arg(store.movedAsidePath()));
    }
    // A store kept only in memory would take the account and lose it.
    const bool temporary = store.fileName() == QLatin1String(":memory:");
    // The message names the real store file when the open one is only in memory, since ":memory:"
    // would tell the user nothing.
    if (!store.isOpen() || temporary || store.isReadOnly()) {
        const QString why = store.openProblem().isEmpty() ? QString() : QStringLiteral(": ") + store.openProblem();
        print(stderr,
              QStringLiteral("chronvale: the settings store %1 cannot be written%2; nothing was done.")
                  .arg(temporary ? AppPaths::storeFile() : store.fileName(), why));
        return false;
    }
    // Set only once the store has passed, for damage that comes to light while the command is
    // working.
    store.setDamageHandler([](const QString& movedTo) {
        print(stderr,
              movedTo.isEmpty()
                  ? QStringLiteral("chronvale: the settings store was found damaged and could not be moved aside.")
                  : QStringLiteral("chronvale: the settings store was found damaged and has been moved to %1.")
                        .arg(movedTo));
    });
    return true;
}

// One line from standard input; typed at a terminal it is not shown.
std::optional<QString> readPassword(const QString& prompt)
{
    // Input from a pipe or a file gets no prompt and no terminal changes, so scripts can supply
    // the password.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        termios quiet = saved;
        // Only the echo is turned off; the terminal still gathers whole lines, so backspace works.
        // TCSAFLUSH also discards whatever was typed before the prompt.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    // Done before the result is looked at, so that end of input does not leave the shell without
    // echo. The line break stands in for the Enter key, which was not echoed either.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // End of input with nothing read gives no value, while an empty line gives an empty string. A
    // last line without a line end still counts as a line.
    if (!got)
        return std::nullopt;
    // getline takes off only the line feed; a line piped in with CR LF would otherwise carry the
    // CR into the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

QString describe(const SyncAccount& account)
{
    // A calendar without a display name is shown by its href.
    const QString name = account.calendarName.isEmpty() ? account.calendarHref : account.calendarName;
    return QStringLiteral("\"%1\" of %2 at %3").arg(name, account.user, account.server.host());
}

// The href stands beside each name because --calendar accepts it too, which tells apart calendars
// that share a name.
QString namesOf(const QList<CalDavCalendar>& calendars)
{
    QStringList lines;
    for (const CalDavCalendar& calendar : calendars)
        lines << QStringLiteral("  %1 (%2)").arg(calendar.displayName, calendar.href);
    return lines.join(QLatin1Char('\n'));
}

// The calendar asked for by its name (or its href), or the only one.
std::optional<CalDavCalendar> chooseCalendar(const QList<CalDavCalendar>& calendars, const QString& wanted,
                                             const SyncAccount& account)
{
    if (calendars.isEmpty()) {
        print(stderr,
              QStringLiteral("chronvale: %1 has no calendar for events at %2; create one on the server first.")
                  .arg(account.user, account.server.toString()));
        return std::nullopt;
    }
    if (wanted.isEmpty()) {
        // A single calendar needs no --calendar; among several nothing is guessed, and the user
        // gets the list to choose from.
        if (calendars.size() == 1)
            return calendars.front();
        print(stderr,
              QStringLiteral("chronvale: %1 has %2 calendars at %3; choose one with --calendar NAME:\n%4")
                  .arg(account.user)
                  .arg(calendars.size())
                  .arg(account.server.toString(), namesOf(calendars)));
        return std::nullopt;
    }
    // The exact name first, then the name in any case, then the href.
    const QList<std::function<bool(const CalDavCalendar&)>> tests = {
        [&](const CalDavCalendar& c) { return c.displayName == wanted; },
        [&](const CalDavCalendar& c) { return c.displayName.compare(wanted, Qt::CaseInsensitive) == 0; },
        [&](const CalDavCalendar& c) { return c.href == CalDavClient::canonicalHref(wanted); },
    };
    // Each test goes over the whole list before the next is tried. With calendars "Work" and
    // "work", asking for "Work" finds one by the exact name; asking for "WORK" finds none exactly,
    // then two in any case, and is refused as ambiguous.
    for (const auto& test : tests) {
        QList<CalDavCalendar> found;
        for (const CalDavCalendar& calendar : calendars) {
            if (test(calendar))
                found << calendar;
        }
        if (found.size() == 1)
            return found.front();
        if (found.size() > 1) {
            print(stderr,
                  QStringLiteral("chronvale: %1 calendars are called \"%2\"; give the one meant by its "
                                 "address with --calendar:\n%3")
                      .arg(found.size())
                      .arg(wanted, namesOf(found)));
            return std::nullopt;
        }
    }
    print(stderr,
          QStringLiteral("chronvale: %1 has no calendar \"%2\" at %3; the calendars are:\n%4")
              .arg(account.user, wanted, account.server.toString(), namesOf(calendars)));
    return std::nullopt;
}

// Wrong usage is turned away before the store is touched, and nothing is written until the server
// has listed its calendars and one is chosen.
int addAccount(int argc, char* argv[])
{
    if (argc < 3 || QByteArray(argv[2]).startsWith("--"))
        return usageError(QStringLiteral("--add-account takes the server's address, such as https://dav.example.org/"));
    const QString address = QString::fromLocal8Bit(argv[2]);
    QString user, wantedCalendar;
    bool allowUnencrypted = false;
    for (int i = 3; i < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option == "--allow-unencrypted") {
            allowUnencrypted = true;
        } else if (option == "--user" || option == "--calendar") {
            // Tested before the name is read: an option that is the last argument, or is followed
            // by an empty one, is a usage error.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usageError(QStringLiteral("%1 takes a name").arg(QString::fromLatin1(option)));
            (option == "--user" ? user : wantedCalendar) = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usageError(QStringLiteral("--add-account does not take '%1'").arg(QString::fromLocal8Bit(option)));
        }
    }
    // Strict mode refuses a malformed address instead of repairing it. Only the form is checked
    // here: http passes as well, and --allow-unencrypted travels on in the account.
    const QUrl server(address, QUrl::StrictMode);
    const QString scheme = server.scheme().toLower();
    if (!server.isValid() || server.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return usageError(QStringLiteral("'%1' is not a server address such as https://dav.example.org/").arg(address));
    // A name given with --user wins over one written in the address.
    if (user.isEmpty())
        user = server.userName();
    if (user.isEmpty())
        return usageError(QStringLiteral("--add-account needs the user name: --user NAME"));

    const CommandApplication app(argv);
    // Comes before the password prompt, so nobody types a password for an account that could not
    // be kept.
    if (!storeWritable())
        return 1;

    SyncAccount account;
    // Takes the user name and any password out of the address, so neither is saved or printed as
    // part of it; the name lives on in account.user.
    account.server = server.adjusted(QUrl::RemoveUserInfo);
    account.user = user;
    account.allowUnencrypted = allowUnencrypted;
    const std::optional<QString> password =
        readPassword(QStringLiteral("Password for %1 at %2: ").arg(user, account.server.host()));
    if (!password || password->isEmpty()) {
        print(stderr, QStringLiteral("chronvale: no password came on standard input (one line); nothing was saved."));
        return 1;
    }

    QList<CalDavCalendar> calendars;
    {
        CalDavClient client(account, *password);
        if (!client.discover(&calendars)) {
            print(stderr,
                  QStringLiteral("chronvale: the calendars of %1 at %2 could not be found: %3")
                      .arg(user, account.server.toString(), client.error()));
            return 1;
        }
    }
    const std::optional<CalDavCalendar> calendar = chooseCalendar(calendars, wantedCalendar, account);
    if (!calendar)
        return 1;
    account.calendarHref = calendar->href;
    account.calendarName = calendar->displayName;
    account.calendarColor = calendar->color;

    // The same calendar added again takes the new password and settings.
    std::optional<SyncAccount> existing;
    // The scheme is not compared, so the same calendar reached by http before and https now is one
    // account. If several match, the last one counts.
    for (const SyncAccount& other : SyncAccounts::all()) {
        if (other.user == account.user && other.server.host().compare(account.server.host(), Qt::CaseInsensitive) == 0
            && other.server.port() == account.server.port()
            && CalDavClient::canonicalHref(other.calendarHref) == account.calendarHref)
            existing = other;
    }
    // The id, the holiday choice and the trusted certificate have no option on this command line,
    // so an update carries them over from the account already there.
    if (existing) {
        account.id = existing->id;
        account.syncHolidays = existing->syncHolidays;
        account.trustedCertificate = existing->trustedCertificate;
    } else {
        account.id = SyncAccounts::newId();
    }

    // The password first: an account whose password could not be kept
    // would only fail every round.
    const SecretStore::Outcome stored = SecretStore::write(account.secretKey(), *password);
    if (!stored.ok) {
        print(stderr, QStringLiteral("chronvale: %1 Nothing was saved.").arg(stored.error));
        return 1;
    }
    if (SyncAccounts::save(account).isEmpty()) {
        // A new account's password would be left with no account to use it, so it is taken back.
        // An existing account still needs its entry, which therefore stays.
        if (!existing)
            SecretStore::remove(account.secretKey());
        print(stderr, QStringLiteral("chronvale: the settings store did not take the account; nothing was saved."));
        return 1;
    }
    print(stdout,
          QStringLiteral("%1 account %2: calendar %3 (%4).")
              .arg(existing ? QStringLiteral("Updated") : QStringLiteral("Added"), account.id, describe(account),
                   account.server.resolved(QUrl::fromEncoded(CalDavClient::encodedHref(account.calendarHref)))
                       .toString()));
    return 0;
}

// One lock covers the rounds of all accounts and is released when the function returns. A failing
// account does not keep the later ones from their round.
int syncAll(int argc, char* argv[])
{
    bool confirmDeletions = false;
    for (int i = 2; i < argc; ++i) {
        if (QByteArray(argv[i]) != "--confirm-deletions")
            return usageError(QStringLiteral("--sync does not take '%1'").arg(QString::fromLocal8Bit(argv[i])));
        confirmDeletions = true;
    }
    const CommandApplication app(argv);
    if (!storeWritable())
        return 1;

    QLockFile lock(SyncLockFile());
    // A long round is no stale lock; only one whose process is gone is.
    lock.setStaleLockTime(0);
    // The first try does not wait, so the notice appears before a wait that may last a minute.
    if (!takeLock(lock, SyncLockFile(), 0) && lock.error() == QLockFile::LockFailedError) {
        print(stderr, QStringLiteral("chronvale: another sync round is running; waiting for it to end."));
        // The result is not needed: isLocked below answers for both tries.
        takeLock(lock, SyncLockFile(), kLockWaitMs);
    }
    if (!lock.isLocked()) {
        print(
            stderr,
            lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("chronvale: another sync round still runs after a minute (it holds %1); "
                                 "nothing was done.")
                      .arg(SyncLockFile())
                : QStringLiteral("chronvale: the lock file %1 cannot be made; nothing was done.").arg(SyncLockFile()));
        return 1;
    }

    // Read only with the lock held, so after a wait the list is current rather than a minute old.
    const QList<SyncAccount> accounts = SyncAccounts::all();
    if (accounts.isEmpty()) {
        print(stderr,
              QStringLiteral("chronvale: no calendar sync account is set up; add one with 'chronvale "
                             "--add-account URL --user NAME' or in Preferences, Calendar Sync."));
        return 1;
    }
    bool failed = false;
    for (const SyncAccount& account : accounts) {
        SyncSummary summary;
        const SecretStore::Outcome password = SecretStore::read(account.secretKey());
        if (!password.ok) {
            summary.error = password.error;
        } else {
            CalDavRemote remote(account, password.password);
            SyncRound round(account, remote);
            // From here on only summary.error tells failure from success, so a round that returned
            // false without a message must be given one, or it would be reported as done.
            if (!round.run(&summary, confirmDeletions) && summary.error.isEmpty())
                summary.error = QStringLiteral("The round stopped without saying why.");
        }
        const QString line = summary.text();
        // Recorded for failures as well, including a password that could not be read.
        SyncAccounts::setLastRound(account.id, {Clock::now().toString(Qt::ISODate), line, summary.error});
        if (summary.error.isEmpty()) {
            print(stdout, QStringLiteral("%1: %2").arg(describe(account), line));
            continue;
        }
        failed = true;
        QString message = QStringLiteral("chronvale: %1: %2").arg(describe(account), line);
        // Reached only for a round with an error; it shows the command that allows the deletions
        // the round held back.
        if (summary.needsConfirmation)
            message += QStringLiteral(" (chronvale --sync --confirm-deletions)");
        print(stderr, message);
    }
    // With three accounts of which the second fails, the third is still synced and the status is
    // 1.
    return failed ? 1 : 0;
}

} // namespace

QString SyncLockFile()
{
    // Beside the store whose events and sync status a round changes.
    return QFileInfo(AppPaths::storeFile()).absolutePath() + QStringLiteral("/sync.lock");
}

// Only the first argument selects a command. No value means that it was neither of the two;
// otherwise the number is the exit status.
std::optional<int> RunSyncCommand(int argc, char* argv[])
{
    if (argc < 2)
        return std::nullopt;
    const QByteArray option(argv[1]);
    if (option == "--add-account")
        return addAccount(argc, argv);
    if (option == "--sync")
        return syncAll(argc, argv);
    return std::nullopt;
}
