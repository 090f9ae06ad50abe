#pragma once

#include "common/DesktopNotifier.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>

class QCalendarWidget;
class QFrame;
class QLabel;
class QPushButton;
struct DueReminder;

// The popup of one coming event's reminder: the event's date on a month
// calendar, the reminder kind, the date, the time and the description. It
// stores nothing; the reminder shows again on the next day it is due. A small
// window without a taskbar entry of its own. Where the preferences ask for
// it, the reminder also shows as a desktop notification that names the
// event's time and location, whose "Open" shows the day in the Events
// Calendar; or only so, the popup then staying unseen unless the
// notification is lost.
class Tfrm_Reminder : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_Reminder(QWidget* owner = nullptr);
    ~Tfrm_Reminder() override;

    // Fills the popup from a reminder the scan found.
    void fill(const DueReminder& reminder);
    // Creates, fills, places and shows the popup of one reminder; stack is
    // its place among the popups of one scan (0 at the top).
    static Tfrm_Reminder* raiseReminder(QWidget* owner, const DueReminder& reminder, int stack);

    void btn_CloseClick();
    // Shows the event's description as the store holds it after a change
    // made elsewhere; a popup whose event has gone keeps what it said.
    void followStore();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void fitToFont();
    void place(int stack);
    void notifyDesktop(const DueReminder& reminder);
    void closeNotice();
    void noticeAnswered(DesktopNotifier::Handle handle, const QString& action);
    void noticeClosed(DesktopNotifier::Handle handle, DesktopNotifier::CloseReason reason);

    QFrame* Panel1;
    QCalendarWidget* OvcCalendar1;
    QLabel* Label2;
    QFrame* Shape1;
    QLabel* Label5;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* btn_Close;
    QString m_dayKey;
    QString m_timeName;
    QDate m_target;
    int m_stack = 0;
    QPointer<DesktopNotifier> m_notifier;
    DesktopNotifier::Handle m_notice = 0;
};

// The reminder popup created last, while it lives.
extern Tfrm_Reminder* frm_Reminder;
