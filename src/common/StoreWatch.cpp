#include "common/StoreWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QWindow>

StoreWatch& StoreWatch::instance()
{
    static QPointer<StoreWatch> watch;
    if (!watch)
        watch = new StoreWatch(QCoreApplication::instance());
    return *watch;
}

StoreWatch::StoreWatch(QObject* parent) : QObject(parent)
{
    // What windows opened from now on load is the starting point.
    m_store = &SettingsStore::instance();
    m_last = SettingsStore::instance().changeMark();
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // With no window open the program is not woken for nothing.
        if (!isSignalConnected(QMetaMethod::fromSignal(&StoreWatch::changed)))
            m_timer.stop();
        else
            check();
    });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window)
                check();
        });
    }
}

void StoreWatch::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&StoreWatch::changed) && !m_timer.isActive())
        m_timer.start();
}

void StoreWatch::check()
{
    // A window reloading in answer reads the store; it never needs a second call.
    if (m_emitting)
        return;
    SettingsStore& store = SettingsStore::instance();
    const auto mark = store.changeMark();
    if (!mark)
        return; // a transaction is open: its writes are seen once it ends
    const bool sameStore = &store == m_store;
    if (sameStore && m_last && *m_last == *mark)
        return;
    m_store = &store;
    m_last = mark;
    m_emitting = true;
    emit changed();
    m_emitting = false;
}
