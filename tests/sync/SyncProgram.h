#pragma once

// The built program as its own process in the test's home, bus and keyring,
// for tests of "chronvale --sync" from outside.
#include "sync/SecretStore.h"
#include "sync/SyncAccount.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace SyncProgram {

struct Run
{
    int exitCode = -1; // -1: did not end normally
    QString out, err;
    qint64 ms = 0;
};

// The test's own environment with United States formats, so that the
// program's day keys and times read as the test's.
inline QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    return env;
}

// input is what it reads on standard input, which then ends.
inline Run run(const QStringList& arguments, const QProcessEnvironment& env = environment(),
               const QByteArray& input = {})
{
    QProcess program;
    program.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(CHRONVALE_EXECUTABLE), arguments);
    program.write(input);
    program.closeWriteChannel();
    Run result;
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished(5000);
        result.err = QStringLiteral("did not end");
        return result;
    }
    result.ms = timer.elapsed();
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    result.out = QString::fromUtf8(program.readAllStandardOutput());
    result.err = QString::fromUtf8(program.readAllStandardError());
    return result;
}

// Account "1" for that calendar, its password in the keyring. Empty when
// done, else why not.
inline QString saveAccount(const QUrl& server, const QString& user, const QString& password,
                           const QString& calendarHref)
{
    SyncAccount account;
    account.id = QStringLiteral("1");
    account.server = server;
    account.user = user;
    account.calendarHref = calendarHref;
    account.calendarName = calendarHref;
    if (SyncAccounts::save(account) != account.id)
        return QStringLiteral("the account was not saved");
    const SecretStore::Outcome kept = SecretStore::write(account.secretKey(), password);
    return kept.ok ? QString() : kept.error;
}

} // namespace SyncProgram
