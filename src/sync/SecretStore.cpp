#include "sync/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLibrary>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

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
    static const char* const signs[] = {
        "org.freedesktop.secrets", "ServiceUnknown", "NoReply", "D-Bus", "DBus", "autolaunch", "No keychain service"};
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
    default: return QStringLiteral("The secret store failed, so the password cannot be %1. (%2)").arg(doing, detail);
    }
}

enum class Ending {
    Done,
    Answered, // an answer a second try would not change: no such password, the user said no
    Failed,
    NoAnswer,
};

struct Request
{
    std::function<QKeychain::Job*()> makeJob;
    QString key;
    QString doing; // "saved", "read", "removed"
    std::function<void(QKeychain::Job*, Outcome*)> takeResult;
    bool missingIsDone = false;
};

QKeychain::Job* startJob(const Request& request)
{
    QKeychain::Job* job = request.makeJob();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(request.key);
    return job;
}

Ending take(const Request& request, QKeychain::Job* done, Outcome* outcome)
{
    *outcome = Outcome();
    const QKeychain::Error code = done->error();
    if (code == QKeychain::NoError || (request.missingIsDone && code == QKeychain::EntryNotFound)) {
        outcome->ok = true;
        if (request.takeResult)
            request.takeResult(done, outcome);
        return Ending::Done;
    }
    outcome->error = describe(code, done->errorString(), request.doing);
    return code == QKeychain::EntryNotFound || code == QKeychain::AccessDeniedByUser ? Ending::Answered
                                                                                     : Ending::Failed;
}

Ending noAnswer(const Request& request, Outcome* outcome)
{
    *outcome = Outcome();
    outcome->error =
        describe(QKeychain::NoBackendAvailable, QStringLiteral("no answer within two minutes"), request.doing);
    return Ending::NoAnswer;
}

// libsecret (which QtKeychain loads) keeps its connection to the keyring for
// the life of the process; after the keyring was restarted that connection
// still points at the keyring that is gone. Dropping it makes the next call
// connect anew.
void dropSecretServiceConnection()
{
    QLibrary library(QStringLiteral("secret-1"), 0);
    if (auto disconnect = reinterpret_cast<void (*)()>(library.resolve("secret_service_disconnect")))
        disconnect();
}

// On the main thread: the job runs in a local event loop.
Ending runHere(const Request& request, Outcome* outcome)
{
    bool finished = false;
    Ending ending = Ending::NoAnswer;
    QEventLoop loop;
    QKeychain::Job* job = startJob(request);
    // The loop is the connection's context: a job that answers after the
    // wait has ended finds nothing to write to.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        ending = take(request, done, outcome);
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
    return finished ? ending : noAnswer(request, outcome);
}

// From any other thread: QtKeychain's job queue and libsecret's answers
// belong to the thread that first used them, which must outlive every call,
// so the job runs on the main thread's loop while this thread waits.
Ending runOnMainThread(const Request& request, Outcome* outcome, bool dropConnectionFirst)
{
    struct Shared
    {
        QSemaphore done;
        Outcome outcome;
        Ending ending = Ending::NoAnswer;
    };
    auto shared = std::make_shared<Shared>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [request, shared, dropConnectionFirst] {
            if (dropConnectionFirst)
                dropSecretServiceConnection();
            QKeychain::Job* job = startJob(request);
            QObject::connect(job, &QKeychain::Job::finished, job, [request, shared](QKeychain::Job* done) {
                shared->ending = take(request, done, &shared->outcome);
                shared->done.release();
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (!shared->done.tryAcquire(1, kAnswerWaitMs))
        return noAnswer(request, outcome);
    *outcome = shared->outcome;
    return shared->ending;
}

Outcome run(const Request& request)
{
    Outcome outcome;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        outcome.error = QStringLiteral("The secret store cannot be reached before the program has started.");
        return outcome;
    }
    const bool here = QThread::currentThread() == app->thread();
    // One more try on a fresh connection, for a keyring restarted since the last call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (here && attempt > 0)
            dropSecretServiceConnection();
        const Ending ending = here ? runHere(request, &outcome) : runOnMainThread(request, &outcome, attempt > 0);
        if (ending != Ending::Failed)
            break;
    }
    return outcome;
}

} // namespace

Outcome write(const QString& key, const QString& password)
{
    // The password is copied: the job may start after a waiting caller gave up.
    return run({[password] {
                    auto* job = new QKeychain::WritePasswordJob(kService);
                    job->setTextData(password);
                    return job;
                },
                key,
                QStringLiteral("saved"),
                {},
                false});
}

Outcome read(const QString& key)
{
    return run({[] { return new QKeychain::ReadPasswordJob(kService); }, key, QStringLiteral("read"),
                [](QKeychain::Job* job, Outcome* outcome) {
                    outcome->password = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
                },
                false});
}

Outcome remove(const QString& key)
{
    // Nothing stored under the key is what removing wants.
    return run({[] { return new QKeychain::DeletePasswordJob(kService); }, key, QStringLiteral("removed"), {}, true});
}

} // namespace SecretStore
