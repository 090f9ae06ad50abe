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

// Block in a local event loop (the jobs are asynchronous); they run in
// command-line processes and sync rounds, never on a window's hot path.
Outcome write(const QString& key, const QString& password);
Outcome read(const QString& key);
Outcome remove(const QString& key);

} // namespace SecretStore
