#pragma once

#include <QTemporaryDir>

#include <memory>

// A fresh CHRONVALE_HOME for one test: a new store, a new application folder,
// XDG_CONFIG_HOME inside it, pinned United States formats. Restores nothing it did not change.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    // Reopens the store file (as a restart would).
    void reopenStore();

private:
    QTemporaryDir m_dir;
};

// United States English formats ("1/14/2003", "9:05 AM").
void UseUnitedStatesFormats();
