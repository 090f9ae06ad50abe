// "chronvale --add-account" and "chronvale --sync" as separate processes,
// against a private Radicale and a real gnome-keyring on a private bus.
#include "SyncProgram.h"
#include "calendar/EventStore.h"
#include "shell/SyncCommand.h"
#include "support/RadicaleServer.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"
#include "sync/CalDavClient.h"
#include "sync/SecretStore.h"
#include "sync/SyncAccount.h"

#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <optional>

namespace {

// Holds an apostrophe and blanks, so a password that is cut or quoted on its way through the pipe
// and the keyring would not compare equal.
const QString kPassword = QStringLiteral("Alice's Secret 42");

using SyncProgram::Run;

// The program in the test's environment as it is, with what it reads.
Run chronvale(const QStringList& arguments, const QByteArray& input = {})
{
    // The environment is read at each call, so variables set for the current test reach the
    // program.
    return SyncProgram::run(arguments, QProcessEnvironment::systemEnvironment(), input);
}

// The password is not among the arguments: the tests hand it over on standard input, as the input
// of chronvale().
QStringList addAccount(const RadicaleServer& server, const QStringList& more = {})
{
    return QStringList{QStringLiteral("--add-account"), server.url().toString(), QStringLiteral("--user"),
                       QStringLiteral("alice")}
    + more;
}

QByteArray calendarObject(const QString& uid, const QString& summary)
{
    // iCalendar lines end in CR LF. DTSTART carries neither a Z nor a time zone, so it means 9:00
    // local time wherever it is read. Both texts are filled in by one arg() call, so a "%2" inside
    // the uid would stay as it is.
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another client//EN\r\nBEGIN:VEVENT\r\n"
                          "UID:%1\r\nDTSTAMP:20030101T000000Z\r\nDTSTART:20030114T090000\r\nSUMMARY:%2\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(uid, summary)
        .toUtf8();
}

} // namespace

// A test starts its server, runs the program as a child process and then looks into the same
// settings and secret store from its own process. The child has ended by then, except in
// syncWaitsForTheRoundBefore(), which needs it running.
class TestSyncCommand : public QObject
{
    Q_OBJECT

private slots:
    // The bus serves the whole run; the keyring is left to init(), which decides for each test
    // whether there is one.
    void initTestCase() { SESSION_BUS_START_OR_SKIP(m_bus, false); }
    void init()
    {
        m_env.emplace();
        // Each test begins with an empty keyring, or none.
        m_bus.stopKeyring();
        // Compared by name, so renaming that test means changing this line too; otherwise it would
        // get a keyring and its add would succeed. The QByteArray makes this a comparison of text
        // and not of pointers.
        if (QTest::currentTestFunction() == QByteArray("noSecretStoreSavesNothing"))
            return;
        SESSION_BUS_KEYRING_OR_SKIP(m_bus);
    }
    void cleanup()
    {
        // Taken down in the reverse of the order they were made. A test that never called
        // startServer() has no server here, and reset() then does nothing.
        m_server.reset();
        m_env.reset();
    }

    void addAccountChoosesTheCalendar()
    {
        // startServer() has already marked the test as skipped or failed when it returns false,
        // but it cannot end this function; the return does that.
        if (!startServer(
                {{QStringLiteral("work"), QStringLiteral("Work")}, {QStringLiteral("home"), QStringLiteral("Home")}}))
            return;

        // Several calendars and none named: their names, and nothing kept.
        Run run = chronvale(addAccount(*m_server), kPassword.toUtf8() + '\n');
        QCOMPARE(run.exitCode, 1);
        // The two blanks in front of each name match the lines of the list, so a name that merely
        // turns up in the sentence does not count.
        QVERIFY2(run.err.contains(QLatin1String("--calendar")) && run.err.contains(QLatin1String("  Work"))
                     && run.err.contains(QLatin1String("  Home")),
                 qPrintable(run.err));
        QVERIFY(SyncAccounts::all().isEmpty());
        // The password must not stay behind either when the account was not saved.
        QVERIFY(!SecretStore::read(QStringLiteral("Sync Account 1")).ok);

        // Here the calendar is named by the last part of its path, "home"; the second run below
        // uses its display name, "Home". Both have to lead to the same account.
        run = chronvale(addAccount(*m_server, {QStringLiteral("--calendar"), QStringLiteral("home")}),
                        kPassword.toUtf8() + '\n');
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QLatin1String("Added account 1: calendar \"Home\" of alice")), qPrintable(run.out));
        const std::optional<SyncAccount> account = SyncAccounts::find(QStringLiteral("1"));
        // Checked before the lines below dereference it.
        QVERIFY(account);
        QCOMPARE(account->calendarHref, QStringLiteral("/alice/home/"));
        QCOMPARE(account->user, QStringLiteral("alice"));
        QCOMPARE(SecretStore::read(account->secretKey()).password, kPassword);

        // Added again: the same account takes the password typed now (the
        // line end of a pipe from another system is not kept).
        QVERIFY(SecretStore::write(account->secretKey(), QStringLiteral("stale")).ok);
        run = chronvale(addAccount(*m_server, {QStringLiteral("--calendar"), QStringLiteral("Home")}),
                        kPassword.toUtf8() + "\r\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QLatin1String("Updated account 1")), qPrintable(run.out));
        QCOMPARE(SyncAccounts::all().size(), 1);
        QCOMPARE(SecretStore::read(account->secretKey()).password, kPassword);
    }

    void addAccountFailsWithTheReason_data()
    {
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("reason");
        // Expected through the same function that the client has for its messages, so a reworded
        // text needs no change here. The server has a single calendar, so the rows without
        // --calendar get past the choice.
        QTest::newRow("wrong password") << QStringList() << QByteArray("guess\n") << CalDavClient::statusMessage(401);
        QTest::newRow("no such calendar") << QStringList{"--calendar", "Holidays"} << kPassword.toUtf8() + '\n'
                                          << "no calendar \"Holidays\"";
        // The input ends before any line arrives, which must count as no password and not as an
        // empty one to try.
        QTest::newRow("no password") << QStringList() << QByteArray() << "no password";
    }
    void addAccountFailsWithTheReason()
    {
        QFETCH(QStringList, more);
        QFETCH(QByteArray, input);
        QFETCH(QString, reason);
        if (!startServer({{QStringLiteral("work"), QStringLiteral("Work")}}))
            return;
        const Run run = chronvale(addAccount(*m_server, more), input);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY(SyncAccounts::all().isEmpty());
        // Whatever the reason, neither half may be left: no account without a password, no
        // password without an account.
        QVERIFY(!SecretStore::read(QStringLiteral("Sync Account 1")).ok);
    }

    void noSecretStoreSavesNothing()
    {
        if (!startServer({{QStringLiteral("work"), QStringLiteral("Work")}}))
            return;
        // Server, password and calendar are all right here, so the add gets as far as storing and
        // fails there. The account must not be saved before its password is.
        const Run run = chronvale(addAccount(*m_server), kPassword.toUtf8() + '\n');
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("No secret store answers"))
                     && run.err.contains(QLatin1String("Nothing was saved")),
                 qPrintable(run.err));
        QVERIFY(SyncAccounts::all().isEmpty());
    }

    void syncRoundsAreToldAndRecorded()
    {
        if (!startServer({{QStringLiteral("work"), QStringLiteral("Work")}}))
            return;
        // Put on the server before the first round, so that this round has exactly one event to
        // receive.
        QVERIFY(m_server->putObject(QStringLiteral("alice"), QStringLiteral("work"), QStringLiteral("dentist.ics"),
                                    calendarObject(QStringLiteral("dentist@elsewhere"), QStringLiteral("Dentist"))));
        Run run = chronvale(addAccount(*m_server), kPassword.toUtf8() + '\n');
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        run = chronvale({QStringLiteral("--sync")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QLatin1String("\"Work\" of alice at 127.0.0.1: "))
                     && run.out.contains(QLatin1String("Received 1 new")),
                 qPrintable(run.out));
        QStringList descriptions;
        // This process opens the store the program wrote to. Comparing the whole list also shows
        // that the event came in once only.
        for (const EventRow& row : EventStore::allEvents())
            descriptions << row.description;
        QCOMPARE(descriptions, QStringList{QStringLiteral("Dentist")});
        SyncAccounts::LastRound round = SyncAccounts::lastRound(QStringLiteral("1"));
        QVERIFY(!round.finishedAt.isEmpty());
        QCOMPARE(round.error, QString());

        // The stored password no longer fits: the round fails with the reason.
        QVERIFY(SecretStore::write(SyncAccounts::find(QStringLiteral("1"))->secretKey(), QStringLiteral("old")).ok);
        run = chronvale({QStringLiteral("--sync")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(CalDavClient::statusMessage(401)), qPrintable(run.err));
        round = SyncAccounts::lastRound(QStringLiteral("1"));
        // The reason goes two ways: to standard error for whoever ran the command, and into the
        // last round for later display.
        QVERIFY2(round.error.contains(CalDavClient::statusMessage(401)), qPrintable(round.error));
    }

    void syncWithoutAccount()
    {
        const Run run = chronvale({QStringLiteral("--sync")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("no calendar sync account is set up")), qPrintable(run.err));
    }

    void syncWaitsForTheRoundBefore()
    {
        // Stands in for a round in progress: this process holds the lock file that the program
        // asks for. tryLock(0) does not wait, so a lock already taken fails at once.
        QLockFile running(SyncLockFile());
        QVERIFY(running.tryLock(0));
        // Started directly, since chronvale() returns only after the program has ended and here it
        // has to be watched while it runs.
        QProcess program;
        program.start(QStringLiteral(CHRONVALE_EXECUTABLE), {QStringLiteral("--sync")});
        QString said;
        // The macro evaluates the expression again and again. Each read returns only what arrived
        // since the last, so the pieces are added up, and a word split over two reads is still
        // found.
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += QString::fromUtf8(program.readAllStandardError())).contains(QLatin1String("waiting")), 20000);
        // The message alone would not prove the wait; half a second later the program must still
        // be running.
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        running.unlock();
        QVERIFY(program.waitForFinished(20000));
        said += QString::fromUtf8(program.readAllStandardError());
        // It went on to the round: here, with no account to sync.
        QVERIFY2(said.contains(QLatin1String("no calendar sync account")), qPrintable(said));
    }

private:
    // False when the test has ended (skipped or failed).
    bool startServer(const QList<QPair<QString, QString>>& calendars)
    {
        m_server.emplace();
        m_server->addUser(QStringLiteral("alice"), kPassword);
        QString why;
        if (!m_server->start(&why)) {
            // Where the server is required, its absence is a failure and not a skip. qFail() and
            // qSkip() are called directly because the macros around them contain a plain return,
            // which a function returning bool does not allow.
            if (RadicaleServer::mustRun())
                QTest::qFail(qPrintable(why), __FILE__, __LINE__);
            else
                QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
            return false;
        }
        for (const auto& [name, displayName] : calendars) {
            if (!m_server->createCalendar(QStringLiteral("alice"), name, displayName)) {
                QTest::qFail("the calendar could not be made", __FILE__, __LINE__);
                return false;
            }
        }
        return true;
    }

    // Declared first and so destroyed last, after the environment and the server.
    SessionBus m_bus;
    std::optional<TestEnvironment> m_env;
    std::optional<RadicaleServer> m_server;
};

QTEST_GUILESS_MAIN(TestSyncCommand)
#include "tst_synccommand.moc"
