#include "sync/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace SecretStore {

namespace {

const QString kService = QStringLiteral("Chronvale");
// A locked keyring may ask the user to unlock it; past this the secret store
// counts as not answering, so a round never hangs.
constexpr int kAnswerWaitMs = 120 * 1000;

// No Secret Service on the bus, no bus at all, or no back end QtKeychain knows.
bool noStoreAnswers(QKeychain::Error code, const QString& detail)
{
    if (code == QKeychain::NoBackendAvailable)
        return true;
    static const char* const signs[] = {"org.freedesktop.secrets", "ServiceUnknown", "NoReply", "D-Bus", "DBus",
                                        "autolaunch", "No keychain service"};
    for (const char* sign : signs) {
        if (detail.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString describe(QKeychain::Error code, const QString& detail, const QString& doing)
{
    if (noStoreAnswers(code, detail)) {
        return QStringLiteral("No secret store answers, so the password cannot be %1. Start the desktop's keyring "
                              "(GNOME Keyring, KWallet or another Secret Service) and try again. (%2)")
            .arg(doing, detail);
    }
    switch (code) {
    case QKeychain::EntryNotFound:
        return QStringLiteral("The secret store holds no password for this account; enter it again.");
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("The secret store was not unlocked, so the password cannot be %1.").arg(doing);
    case QKeychain::AccessDenied:
        return QStringLiteral("The secret store refused access, so the password cannot be %1. (%2)").arg(doing, detail);
    default:
        return QStringLiteral("The secret store failed, so the password cannot be %1. (%2)").arg(doing, detail);
    }
}

// Runs one job to its end in a local event loop.
Outcome run(QKeychain::Job* job, const QString& key, const QString& doing,
            const std::function<void(QKeychain::Job*, Outcome*)>& takeResult = {}, bool missingIsDone = false)
{
    Outcome outcome;
    if (!QCoreApplication::instance()) {
        delete job;
        outcome.error = QStringLiteral("The secret store cannot be reached before the program has started.");
        return outcome;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    bool finished = false;
    QEventLoop loop;
    // The loop is the connection's context: a job that answers after the
    // wait has ended finds nothing to write to.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        if (done->error() == QKeychain::NoError || (missingIsDone && done->error() == QKeychain::EntryNotFound)) {
            outcome.ok = true;
            if (takeResult)
                takeResult(done, &outcome);
        } else {
            outcome.error = describe(done->error(), done->errorString(), doing);
        }
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished) {
        timer.start(kAnswerWaitMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished)
        outcome.error = describe(QKeychain::NoBackendAvailable, QStringLiteral("no answer within two minutes"), doing);
    return outcome;
}

} // namespace

Outcome write(const QString& key, const QString& password)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setTextData(password);
    return run(job, key, QStringLiteral("saved"));
}

Outcome read(const QString& key)
{
    return run(new QKeychain::ReadPasswordJob(kService), key, QStringLiteral("read"),
               [](QKeychain::Job* job, Outcome* outcome) {
                   outcome->password = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
               });
}

Outcome remove(const QString& key)
{
    // Nothing stored under the key is what removing wants.
    return run(new QKeychain::DeletePasswordJob(kService), key, QStringLiteral("removed"), {}, true);
}

} // namespace SecretStore
