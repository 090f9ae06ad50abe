#pragma once

#include "common/DesktopNotifier.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
struct MissedAlarm;

// The one-shot alarms whose minute passed while they could not ring (the
// computer asleep or off, the program not running, the clock set forward),
// listed once, without sound. "Dismiss" deletes them from the store; "Keep"
// leaves them there for the Alarm Manager. Where alarms show as desktop
// notifications, one notification tells how many were missed.
class Tfrm_MissedAlarms : public QWidget
{
    Q_OBJECT

public:
    explicit Tfrm_MissedAlarms(QWidget* owner = nullptr);
    ~Tfrm_MissedAlarms() override;

    // Adds the alarms to the open window, or opens one; brings it forward.
    static Tfrm_MissedAlarms* showMissed(QWidget* owner, const QList<MissedAlarm>& alarms);
    void addAlarms(const QList<MissedAlarm>& alarms);
    int rowCount() const;

    void btn_DismissClick();
    void btn_KeepClick();

private:
    void notifyDesktop();

    QLabel* lbl_Missed;
    QTreeWidget* lsv_Missed;
    QPushButton* btn_Dismiss;
    QPushButton* btn_Keep;
    QPointer<DesktopNotifier> m_notifier;
    DesktopNotifier::Handle m_notice = 0;
};

// The missed-alarms window while it is open.
extern Tfrm_MissedAlarms* frm_MissedAlarms;
