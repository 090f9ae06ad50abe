#pragma once

#include "common/SettingsStore.h"

#include <QObject>
#include <QTimer>

#include <optional>

// Tells the open windows that the settings store has changed, so that they
// show what it holds: a commit of this program (a rung alarm, another
// window's write) or of another process (the command-line import, another
// user session's instance). While a window listens, the store is looked at
// once a second; and whenever a window of the program comes to the front.
class StoreWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kInterval = 1000; // ms

    // The watch of the running application, made on first use.
    static StoreWatch& instance();

    // Looks now; changed() follows when the store moved on since the last look.
    void check();

signals:
    void changed();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    explicit StoreWatch(QObject* parent);

    QTimer m_timer;
    const SettingsStore* m_store = nullptr;
    std::optional<SettingsStore::ChangeMark> m_last;
    bool m_emitting = false;
};
