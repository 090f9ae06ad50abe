#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Tells when a system tray announces itself (on X11 the tray host broadcasts
// a MANAGER message for its _NET_SYSTEM_TRAY_S<n> selection), so the tray
// icon and its stand-in follow at once without any polling. Elsewhere it
// stays silent and the main object's tick does the looking.
class TrayHostWatcher : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit TrayHostWatcher(QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void trayHostAnnounced();

private:
    quint32 m_managerAtom = 0;
};
