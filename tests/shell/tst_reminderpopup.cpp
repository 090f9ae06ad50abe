/*
 * Checks reminder popups and the missed-alarms list by standing in for the program's timer. A test
 * files events or alarms in the store, creates the main object with start(), calls Timer1Timer()
 * by hand and then inspects the windows through frm_Reminder, frm_Alarm, frm_MissedAlarms or a
 * search of the visible top-level widgets. The order matters: init() sets up the environment and
 * its clock, entries go in before start(), and cleanup() ends the program before the environment
 * is dropped.
 */
#include "alarms/AlarmStore.h"
#include "calendar/EventStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/StoreWatch.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_main.h"
#include "shell/Unt_missedalarms.h"
#include "shell/Unt_reminder.h"
#include "support/ProgramUnderTest.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QtTest>

// The reminder popups and the missed-alarms window as the main object's tick
// raises them, with the program clock pinned and moved.
namespace {

// Looks a child up by type and object name; on a miss it logs the name and returns null, so a
// failing test shows which control was asked for.
template <typename T> T* control(QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qWarning("control %s is missing", name);
    return w;
}

template <typename T> QList<T*> windowsOf()
{
    QList<T*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            out << t;
    return out;
}

void setEvent(const QString& dayKey, const QString& timeName, const QString& description, const QString& kind)
{
    EventRow row;
    row.timeName = timeName;
    row.description = description;
    row.dayKey = dayKey;
    row.dayBefore = kind == "Day Before" ? "Yes" : "No";
    row.weekBefore = kind == "Week Before" ? "Yes" : "No";
    row.twoWeeksBefore = "No";
    row.monthBefore = kind == "Month Before" ? "Yes" : "No";
    QVERIFY(EventStore::writeNewEvent(row));
}

void setAlarm(const QDateTime& when, const QString& value)
{
    // Date and time go through the program's own formats, so with US formats 13 March 2003, 7:00
    // becomes a date key plus the value name 7:00 AM.
    QVERIFY(WriteSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", when)), DateFormats::format("t", when),
                         value));
}

} // namespace

class TestReminderPopup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // m_services points to an object obtained from this environment, so it is taken anew with
        // each one.
        m_services = &m_env.emplace(QDateTime(QDate(2003, 3, 13), QTime(8, 0, 10))).services();
        prepareProgram();
    }
    void cleanup()
    {
        endProgram(m_main);
        m_env.reset();
    }

    // An open reminder shows the description as it is edited elsewhere.
    void reminderFollowsTheStore()
    {
        setEvent("3/14/2003", "10:00 AM", "Tax return", "Day Before");
        start();
        m_main->Timer1Timer();
        QVERIFY(frm_Reminder);
        QPointer<Tfrm_Reminder> popup = frm_Reminder;
        QVERIFY(WriteSetting("Events\\3/14/2003\\Events", "10:00 AM", "Tax return, <i>signed</i>"));
        // Calling check() directly makes the outside edit take effect at once, without waiting for
        // the watch to notice it.
        StoreWatch::instance().check();
        QCOMPARE(control<QLabel>(popup, "Label4")->text(), QString("Tax return, <i>signed</i>"));
        QCOMPARE(popup->windowTitle(), QString("Reminder - Tax return, <i>signed</i>"));

        // Deleted elsewhere: the popup still says what was due.
        QVERIFY(WriteSetting("Events\\3/14/2003\\Events", "10:00 AM", ""));
        StoreWatch::instance().check();
        QCOMPARE(control<QLabel>(popup, "Label4")->text(), QString("Tax return, <i>signed</i>"));
    }

    void threeRemindersStackedAtTheFirstTick()
    {
        // On the pinned 13 March, 14 March is one day ahead and 20 March seven, so all three
        // events are due at the first tick.
        setEvent("3/14/2003", "10:00 AM", "Tax return", "Day Before");
        setEvent("3/14/2003", "2:00 PM", "<b>Dentist</b>", "Day Before");
        setEvent("3/20/2003", "9:00 AM", "Trip", "Week Before");
        start();
        QVERIFY(windowsOf<Tfrm_Reminder>().isEmpty());
        m_main->Timer1Timer();
        QList<Tfrm_Reminder*> shown = windowsOf<Tfrm_Reminder>();
        QCOMPARE(shown.size(), 3);
        // Each popup sits lower than the one before, and topLevelWidgets() promises no order, so
        // sorting by y restores the order in which they were raised.
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QCOMPARE(frm_Reminder, shown.last());

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const QStringList titles = {"Reminder - Tax return", "Reminder - <b>Dentist</b>", "Reminder - Trip"};
        for (int i = 0; i < 3; ++i) {
            Tfrm_Reminder* popup = shown[i];
            QCOMPARE(popup->windowTitle(), titles[i]);
            QCOMPARE(popup->windowType(), Qt::Tool); // no taskbar entry
            // The design size, or larger where the font needs it; never resizable.
            QVERIFY(popup->width() >= 443 && popup->height() >= 189);
            QCOMPARE(popup->minimumSize(), popup->maximumSize());
            // Popup i starts i title-bar heights below the top: with a caption of 20 pixels the
            // offsets are 0, 20 and 40.
            QCOMPARE(popup->pos().y(), area.top() + i * caption);
            QCOMPARE(popup->pos().x(), area.left() + (area.width() - popup->width()) / 2);
            // The month calendar shows its day names and all six weeks.
            auto* face = control<QCalendarWidget>(popup, "OvcCalendar1");
            QVERIFY(face->width() >= face->minimumSizeHint().width());
            QVERIFY(face->height() >= face->minimumSizeHint().height());
            QVERIFY(face->geometry().right() < control<QLabel>(popup, "Label5")->x());
        }
        Tfrm_Reminder* second = shown[1];
        QCOMPARE(control<QLabel>(second, "Label2")->text(), QString("Day Before Reminder"));
        QCOMPARE(control<QLabel>(second, "Label5")->text(), QString("Friday, March 14, 2003"));
        QCOMPARE(control<QLabel>(second, "Label1")->text(), QString("2:00 PM"));
        QCOMPARE(control<QLabel>(second, "Label3")->text(), QString("Description:"));
        QCOMPARE(control<QLabel>(second, "Label4")->text(), QString("<b>Dentist</b>"));
        // Plain text keeps the tags visible as typed; automatic detection would render the
        // description in bold.
        QCOMPARE(control<QLabel>(second, "Label4")->textFormat(), Qt::PlainText);
        auto* calendar = control<QCalendarWidget>(second, "OvcCalendar1");
        QCOMPARE(calendar->selectedDate(), QDate(2003, 3, 14));
        QCOMPARE(calendar->firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(Qt::red));
        QCOMPARE(control<QLabel>(shown[2], "Label2")->text(), QString("Week Before Reminder"));

        // Later ticks of the day show nothing again; closing stores nothing.
        m_env->advance(10);
        m_main->Timer1Timer();
        QCOMPARE(windowsOf<Tfrm_Reminder>().size(), 3);
        QPointer<Tfrm_Reminder> gone = shown[0];
        QTest::mouseClick(control<QPushButton>(gone, "btn_Close"), Qt::LeftButton);
        // The closed popup is deleted through a posted event, and no event loop runs in this test
        // to deliver it, so it is sent by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);
        // Closing leaves the flag at Yes; not showing the popup again therefore rests on the
        // running program, not on the store.
        QCOMPARE(EventStore::gatherDay(QDate(2003, 3, 14)).first().dayBefore, QString("Yes"));
    }

    void runningProgramRemindsAtTheNewDate()
    {
        // 15 March is two days off on the pinned 13 March, so the first tick has nothing to show;
        // the event becomes due when the date turns to 14 March.
        setEvent("3/15/2003", "10:00 AM", "Party", "Day Before");
        start();
        m_main->Timer1Timer();
        QVERIFY(windowsOf<Tfrm_Reminder>().isEmpty());
        // Past midnight, without a restart.
        m_env->setNow(QDateTime(QDate(2003, 3, 14), QTime(0, 0, 4)));
        // Thirty ticks ten seconds apart run from 0:00:04 to 0:04:54, and together they may raise
        // just one popup.
        for (int i = 0; i < 30; ++i) {
            m_main->Timer1Timer();
            m_env->advance(10);
        }
        QCOMPARE(windowsOf<Tfrm_Reminder>().size(), 1);
        // A resume later that day shows it no second time.
        m_main->Resumed();
        QCOMPARE(windowsOf<Tfrm_Reminder>().size(), 1);
    }

    void alarmDueWhileNotRunningShowsOnceAtStartUp_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("keptInStore");
        QTest::newRow("Dismiss") << "btn_Dismiss" << false;
        QTest::newRow("Keep") << "btn_Keep" << true;
    }
    void alarmDueWhileNotRunningShowsOnceAtStartUp()
    {
        QFETCH(QString, button);
        QFETCH(bool, keptInStore);
        // Against the pinned 8:00:10 the first two alarms are past and the third is still ahead.
        // Each value is a description and a sound file joined by a bar.
        setAlarm(QDateTime(QDate(2003, 3, 12), QTime(18, 30)), "Call <Anna>|Bells.wav");
        setAlarm(QDateTime(QDate(2003, 3, 13), QTime(7, 0)), "Wake up|Chime.wav");
        setAlarm(QDateTime(QDate(2003, 3, 13), QTime(9, 0)), "Later|Chime.wav");
        start();
        m_main->Timer1Timer();
        QVERIFY(!frm_Alarm); // no ringing, no sound
        QVERIFY(m_services->played.isEmpty());
        QVERIFY(frm_MissedAlarms);
        QCOMPARE(windowsOf<Tfrm_MissedAlarms>().size(), 1);
        QCOMPARE(frm_MissedAlarms->windowTitle(), QString("Missed Alarms"));
        auto* list = control<QTreeWidget>(frm_MissedAlarms, "lsv_Missed");
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("6:30 PM"));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("3/12/2003"));
        QCOMPARE(list->topLevelItem(0)->text(2), QString("Call <Anna>"));
        QCOMPARE(list->topLevelItem(1)->text(2), QString("Wake up"));

        // Later ticks and a resume add nothing.
        m_env->advance(10);
        m_main->Timer1Timer();
        m_main->Resumed();
        QCOMPARE(list->topLevelItemCount(), 2);

        QPointer<Tfrm_MissedAlarms> window = frm_MissedAlarms;
        QTest::mouseClick(control<QPushButton>(window, button.toLatin1()), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        int oneShots = 0;
        // loadAll() can return daily alarms too, so just the one-shots are counted: three were
        // stored, and Dismiss removes the two listed ones, leaving one.
        for (const StoredAlarm& a : AlarmStore::loadAll())
            oneShots += a.daily ? 0 : 1;
        QCOMPARE(oneShots, keptInStore ? 3 : 1);
        // After Keep the two past alarms are still stored, yet the next tick must not list them
        // again.
        m_env->advance(10);
        m_main->Timer1Timer();
        QVERIFY(!frm_MissedAlarms);
    }

    void forwardClockJumpShowsMissedNotRinging()
    {
        m_env->setNow(QDateTime(QDate(2003, 3, 13), QTime(9, 0, 0)));
        setAlarm(QDateTime(QDate(2003, 3, 13), QTime(10, 0)), "Meeting|Bells.wav");
        start();
        m_main->Timer1Timer();
        QVERIFY(!frm_MissedAlarms);
        m_env->advance(2 * 3600 + 10); // the clock is set two hours forward
        m_main->Timer1Timer();
        // At 11:00:10 the 10:00 alarm is over an hour old, too late to ring, so it goes to the
        // list.
        QVERIFY(!frm_Alarm);
        QVERIFY(m_services->played.isEmpty());
        QVERIFY(frm_MissedAlarms);
        QCOMPARE(frm_MissedAlarms->rowCount(), 1);
        m_env->advance(10);
        m_main->Timer1Timer();
        QCOMPARE(frm_MissedAlarms->rowCount(), 1);
    }

private:
    // Kept apart from init() so that a test can fill the store and set the clock before the main
    // object exists.
    void start() { m_main = std::make_unique<TClass_Chronvale>(); }

    // Declared before m_main, so that member destruction too ends the program before its
    // environment.
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    std::unique_ptr<TClass_Chronvale> m_main;
};

QTEST_MAIN(TestReminderPopup)
#include "tst_reminderpopup.moc"
