#pragma once

#include "common/DesktopNotifier.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class AnalogClock;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
struct DueAlarm;

// The popup of an alarm that has come due: rings its sound in a loop until
// silenced, snoozed or cancelled; a snooze ends by ringing again and coming
// to the front. Each popup keeps its own snooze; the sound channel is the
// program's one channel, shared by all popups. Where the preferences ask for
// it, the alarm also shows as a desktop notification with "Snooze" and
// "Silence", or only so: the popup then rings unseen and answers the
// notification's buttons, and shows itself when the notification is lost.
class Tfrm_Alarm : public QWidget
{
    Q_OBJECT

public:
    explicit Tfrm_Alarm(QWidget* owner = nullptr);
    ~Tfrm_Alarm() override;

    // Creates the popup of a due alarm, shows it and brings it forward.
    static Tfrm_Alarm* raiseAlarm(QWidget* owner, const DueAlarm& alarm);

    void FormShow();
    void ComboBox1Change();
    void btn_SnoozeClick();
    void btn_SilenceClick();
    void btn_CloseClick();
    void OvcClock1SecondChange();

    bool isSnoozing() const { return m_snoozing; }
    int snoozeMinutes() const { return m_snoozeMinutes; }
    // Whether this popup's sound is the one the channel plays now.
    bool isRinging() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fitToFont();
    bool m_fitted = false;
    void startSound();
    void stopOwnSound();
    void setLengthFromSelection();
    void silence();
    void notifyDesktop();
    void closeNotice();
    void noticeAnswered(DesktopNotifier::Handle handle, const QString& action);
    void noticeClosed(DesktopNotifier::Handle handle, DesktopNotifier::CloseReason reason);
    void showWindow();

    QFrame* Panel1;
    AnalogClock* OvcClock1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QComboBox* ComboBox1;
    QPushButton* btn_Snooze;
    QPushButton* btn_Silence;
    QPushButton* btn_Close;

    int m_snoozeMinutes = 10;
    bool m_snoozing = false;
    QDateTime m_snoozeStart;
    QPointer<DesktopNotifier> m_notifier;
    DesktopNotifier::Handle m_notice = 0;
};

// The alarm popup created last, while it lives.
extern Tfrm_Alarm* frm_Alarm;
