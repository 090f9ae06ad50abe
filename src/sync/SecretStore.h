#pragma once

#include <QString>

// Passwords in the desktop's secret store (Secret Service over D-Bus,
// through QtKeychain). Never written anywhere else: where no secret store
// answers, the calls fail with a reason and nothing is kept.
namespace SecretStore {

struct Outcome
{
    bool ok = false;
    QString password; // read()
    QString error;    // in words for the user when !ok
};

// Block until the secret store answers (at most two minutes). On the main
// thread they wait in a local event loop, so never on a window's hot path;
// from a worker thread the job runs on the main thread's loop meanwhile.
Outcome write(const QString& key, const QString& password);
Outcome read(const QString& key);
Outcome remove(const QString& key);

} // namespace SecretStore
