/*
 * Runs the program against a live notification server and checks both directions: what the server
 * received, and what the program does when an action is picked there. Tests that need the server
 * start with SERVE, which connects the program's notifier to it, and only then make an alarm or
 * reminder due and tick the main object by hand. The notice style decides whether a window appears
 * as well, and windows take over when no server answers. The server object is shared by all tests,
 * while the environment, its clock and the main object are renewed for each one.
 */
#include "alarms/AlarmStore.h"
#include "calendar/EventStore.h"
#include "calendar/Unt_events.h"
#include "common/DateFormats.h"
#include "common/DesktopNotifier.h"
#include "common/NoticeStyle.h"
#include "common/Settings.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_chronvaleprefs.h"
#include "shell/Unt_main.h"
#include "shell/Unt_missedalarms.h"
#include "shell/Unt_reminder.h"
#include "support/NotificationServer.h"
#include "support/ProgramUnderTest.h"
#include "support/TestEnvironment.h"
#include "widgets/AnalogClock.h"
#include "widgets/Unt_common.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Alarms, reminders and missed alarms as notifications of a real server
// (dunst on a private X server and bus): what it received, and its menu's
// actions coming back to the program.
namespace {

const QDateTime kStart(QDate(2003, 1, 14), QTime(9, 5, 3));

// Objects given to deleteLater normally go when control returns to the event loop. This deletes
// them at once, so that a QPointer can be checked on the next line.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The date picks the settings section, the time is the entry's name, and the value reads
// "description|sound file". The QVERIFY in here returns only from this helper: a failure is
// recorded, but the calling test runs on.
void setAlarm(const QDateTime& when, const QString& value)
{
    QVERIFY(WriteSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", when)), DateFormats::format("t", when),
                         value));
}

// Alarms are stored with the bare file name, while the player is given the full path.
QString bells()
{
    return ApplicationFolder() + "/Bells.wav";
}

} // namespace

// Lets the style be used as a column of test data; it has to stand outside any namespace and
// before the first such use.
Q_DECLARE_METATYPE(NoticeStyle)

// A real server for the test, and the program's notices sent to it.
#define SERVE()                                                                                                        \
    do {                                                                                                               \
        NOTIFICATION_SERVER_OR_SKIP(m_server);                                                                         \
        QTRY_COMPARE(m_server.displayed(), 0); /* nothing left over from an earlier test */                            \
        m_server.forgetReceived();                                                                                     \
        DesktopNotifier::setInstance(std::make_unique<DesktopNotifier>(m_server.connect()));                           \
    } while (false)

class TestDesktopNotices : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The clock starts at kStart, and tests move it on with advance().
        m_services = &m_env.emplace(kStart).services();
        prepareProgram();
    }
    void cleanup()
    {
        // The program ends first, while the dialog and the environment are still there.
        endProgram(m_main);
        delete frm_ChronvalePrefs;
        m_env.reset();
    }

    void alarmOffersSnoozeAndSilence()
    {
        SERVE();
        Tfrm_Alarm* popup = ring("Tea <b>&</b> cake|Bells.wav");
        QVERIFY(popup->isVisible()); // both, by default, where a server answers
        QTRY_COMPARE(m_server.received().size(), 1);
        const NotificationServer::Received got = m_server.received().first();
        QCOMPARE(got.summary, QString("Alarm"));
        // The server reads markup: the stored text arrives escaped.
        QCOMPARE(got.body, QString("Tea &lt;b&gt;&amp;&lt;/b&gt; cake"));
        // Critical urgency with a timeout of 0 keeps the notification up until it is answered or
        // withdrawn, rather than letting it expire.
        QCOMPARE(got.urgency, QString("CRITICAL"));
        QCOMPARE(got.timeout, QString("0"));
        // Nothing in the menu is picked; it only lists the actions.
        const QStringList menu = m_server.pick("nothing of the kind");
        // Menu entries read "#action (summary)". One match for each action and a total of two
        // leave no room for a third entry.
        QCOMPARE(menu.filter(QRegularExpression("^#Snooze \\(Alarm\\)")).size(), 1);
        QCOMPARE(menu.filter(QRegularExpression("^#Silence \\(Alarm\\)")).size(), 1);
        QCOMPARE(menu.size(), 2);
    }

    void answeredThroughTheServer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<NoticeStyle>("style");
        QTest::newRow("Snooze, both") << "Snooze" << NoticeStyle::Both;
        QTest::newRow("Snooze, notification only") << "Snooze" << NoticeStyle::Notification;
        QTest::newRow("Silence, both") << "Silence" << NoticeStyle::Both;
        QTest::newRow("Silence, notification only") << "Silence" << NoticeStyle::Notification;
    }
    void answeredThroughTheServer()
    {
        QFETCH(QString, action);
        QFETCH(NoticeStyle, style);
        SERVE();
        NoticeStyles::store(style);
        // The popup object exists in both styles and is merely hidden when only the notification
        // is wanted, so the pointer can be used either way.
        const bool window = style == NoticeStyle::Both;
        QPointer<Tfrm_Alarm> popup = ring("Dentist|Bells.wav");
        QCOMPARE(popup->isVisible(), window);
        QCOMPARE(m_services->playing, bells());
        QTRY_COMPARE(m_server.displayed(), 1);

        // Picks the entry as a user would in the server's menu; the answer comes back over the
        // bus, so its effects are waited for.
        m_server.pick("#" + action + " (Alarm)");
        QTRY_VERIFY(m_services->playing.isEmpty());
        // Answered: the server shows it no more.
        QTRY_COMPARE(m_server.displayed(), 0);
        if (action == "Silence") {
            flushDeletes();
            // With "both" the silenced popup stays open for the user to close, while a hidden one
            // is deleted.
            QCOMPARE(bool(popup), window); // an unseen popup has nothing left to do
            QVERIFY(!popup || !popup->isSnoozing());
            return;
        }
        QVERIFY(popup->isSnoozing());
        auto* clock = popup->findChild<AnalogClock*>("OvcClock1");
        // The snooze is tested at its edge: after exactly snoozeMinutes * 60 seconds it is still
        // quiet, and one second later it rings. For a snooze of 5 minutes that would be 300 and
        // 301 seconds.
        m_env->advance(popup->snoozeMinutes() * 60);
        // The clock face's signal is sent by hand, so the popup checks the time now instead of
        // after a real second.
        emit clock->secondChanged(clock->shownTime());
        QVERIFY(m_services->playing.isEmpty());
        m_env->advance(1);
        emit clock->secondChanged(clock->shownTime());
        QCOMPARE(m_services->playing, bells());
        QCOMPARE(popup->isVisible(), window);
        // Received notices add up, so the second one is the alarm ringing again, while just one is
        // on display.
        QTRY_COMPARE(m_server.received().size(), 2);
        QTRY_COMPARE(m_server.displayed(), 1);
    }

    void popupAnswerTakesTheNotificationAway_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Snooze") << "btn_Snooze";
        QTest::newRow("Silence") << "btn_Silence";
        QTest::newRow("Cancel") << "btn_Close";
    }
    // An answer given in the window must also withdraw the notification, whichever of the three
    // buttons it was.
    void popupAnswerTakesTheNotificationAway()
    {
        QFETCH(QString, button);
        SERVE();
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        QTRY_COMPARE(m_server.displayed(), 1);
        QTest::mouseClick(popup->findChild<QPushButton*>(button), Qt::LeftButton);
        QTRY_COMPARE(m_server.displayed(), 0);
    }

    void reminderOpenShowsItsDay()
    {
        SERVE();
        // The event is on 15 January and asks for a reminder the day before, so it is due on the
        // 14th, the day the clock starts on.
        const QDate day = kStart.date().addDays(1);
        EventRow row;
        // Times are given in minutes from midnight: 10 * 60 + 30 = 630 is half past ten.
        row.timeName = EventStore::timeNameOf(10 * 60 + 30);
        row.description = "Board meeting";
        row.location = "Room <4> & hall";
        row.dayKey = EventStore::dayKey(day, KeyForm::Day);
        row.dayBefore = "Yes";
        QVERIFY(EventStore::writeNewEvent(row));
        m_main = std::make_unique<TClass_Chronvale>();
        // The timer's handler is called directly, so the test need not wait for a real tick.
        m_main->Timer1Timer();
        QPointer<Tfrm_Reminder> popup = frm_Reminder;
        QVERIFY(popup && popup->isVisible());
        QTRY_COMPARE(m_server.received().size(), 1);
        const NotificationServer::Received got = m_server.received().first();
        QCOMPARE(got.summary, QString("Day Before Reminder"));
        QCOMPARE(got.body, DateFormats::format("dddddd", day) + " at " + row.timeName
                               + "\nLocation: Room &lt;4&gt; &amp; hall\nBoard meeting");

        m_server.pick("#Open (Day Before Reminder)");
        QTRY_VERIFY(frm_Events && frm_Events->isVisible());
        // Opening goes to the day of the event, not to the current day.
        QCOMPARE(frm_Events->selectedDate(), day);
        QTRY_COMPARE(m_server.displayed(), 0);
        flushDeletes();
        QVERIFY(!popup);
    }

    void missedAlarmsCounted()
    {
        SERVE();
        // These were due at 7:05 and 8:05, both before the program's first tick at 9:05, so they
        // are reported together as missed and not rung.
        setAlarm(kStart.addSecs(-2 * 3600), "Early|Bells.wav");
        setAlarm(kStart.addSecs(-3600), "Later|Bells.wav");
        m_main = std::make_unique<TClass_Chronvale>();
        m_main->Timer1Timer();
        QVERIFY(frm_MissedAlarms && frm_MissedAlarms->isVisible());
        QTRY_COMPARE(m_server.received().size(), 1);
        QCOMPARE(m_server.received().first().summary, QString("Missed Alarms"));
        QCOMPARE(m_server.received().first().body, QString("2 alarms were due while Chronvale could not ring them."));
        QTest::mouseClick(frm_MissedAlarms->findChild<QPushButton*>("btn_Keep"), Qt::LeftButton);
        QTRY_COMPARE(m_server.displayed(), 0);
    }

    // Whatever is stored, the windows carry the alarm where no server does.
    void withoutServerTheWindowsShow_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("no bus") << false;
        QTest::newRow("a bus without a server") << true;
    }
    void withoutServerTheWindowsShow()
    {
        QFETCH(bool, bus);
        if (bus) {
            SERVE();
            // The bus stays up with nobody on it to take notices, which differs from having no bus
            // at all.
            m_server.stopDunst();
        }
        // Asks for notifications only, the setting under which an alarm would go unseen if the
        // windows did not step in.
        NoticeStyles::store(NoticeStyle::Notification);
        // A missed alarm, a day-before reminder and, through ring(), an alarm due now all meet in
        // the same tick.
        setAlarm(kStart.addSecs(-3600), "Missed|Bells.wav");
        EventRow row;
        row.timeName = EventStore::timeNameOf(600);
        row.description = "Board meeting";
        row.dayKey = EventStore::dayKey(kStart.date().addDays(1), KeyForm::Day);
        row.dayBefore = "Yes";
        QVERIFY(EventStore::writeNewEvent(row));
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        QVERIFY(popup->isVisible());
        QCOMPARE(m_services->playing, bells());
        QVERIFY(frm_Reminder && frm_Reminder->isVisible());
        QVERIFY(frm_MissedAlarms && frm_MissedAlarms->isVisible());
    }

    void lostServerLeavesTheWindow()
    {
        SERVE();
        NoticeStyles::store(NoticeStyle::Notification);
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        QVERIFY(!popup->isVisible());
        QTRY_COMPARE(m_server.displayed(), 1);
        m_server.stopDunst();
        // The hidden popup appears once the server is lost, and the sound goes on playing.
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(m_services->playing, bells());

        // A server that comes back takes the next alarm, and its answers.
        QTest::mouseClick(popup->findChild<QPushButton*>("btn_Close"), Qt::LeftButton);
        QString why;
        QVERIFY2(m_server.startDunst(&why), qPrintable(why));
        // Moves on to 9:06, so that the next alarm is filed under a minute of its own.
        m_env->advance(60);
        QPointer<Tfrm_Alarm> next = ring("Again|Bells.wav");
        QVERIFY(!next->isVisible());
        QTRY_COMPARE(m_server.displayed(), 1);
        m_server.pick("#Snooze (Alarm)");
        QTRY_VERIFY(next->isSnoozing());
    }

    // Without a stored choice the combo shows what the desktop allows: both where a server
    // answers, otherwise the window alone.
    void preferenceFollowsTheDesktop_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server") << true << "Both";
        QTest::newRow("no server") << false << "Window";
    }
    void preferenceFollowsTheDesktop()
    {
        QFETCH(bool, server);
        QFETCH(QString, shown);
        if (server)
            SERVE();
        auto* dialog = new Tfrm_ChronvalePrefs;
        dialog->show();
        auto* combo = dialog->findChild<QComboBox*>("cmb_NoticeStyle");
        QCOMPARE(combo->accessibleName(), QString("Show alarms and reminders as"));
        QCOMPARE(combo->currentText(), shown);
        // The default is only displayed; nothing is stored until the user chooses.
        QVERIFY(ReadSetting("Preferences", "Show Alarms As").isEmpty());
        combo->setFocus();
        // "Notification" lies between the two defaults in the list, so it is one step up from
        // "Both" and one step down from "Window".
        QTest::keyClick(combo, server ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(combo->currentText(), QString("Notification"));
        QCOMPARE(NoticeStyles::stored(), std::optional(NoticeStyle::Notification));
    }

private:
    // Files an alarm at the current minute and ticks there.
    Tfrm_Alarm* ring(const QString& value)
    {
        // The alarm is stored before the program is made, so that even the very first tick finds
        // it. Later calls in the same test keep the running program.
        setAlarm(m_env->now(), value);
        if (!m_main)
            m_main = std::make_unique<TClass_Chronvale>();
        m_main->Timer1Timer();
        return frm_Alarm;
    }

    // Lives as long as the test object, which is why SERVE first waits for old notices to go and
    // forgets what was received.
    NotificationServer m_server;
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    // Made by the tests when they need it, after settings and alarms are in place, and ended in
    // cleanup.
    std::unique_ptr<TClass_Chronvale> m_main;
};

QTEST_MAIN(TestDesktopNotices)
#include "tst_desktopnotices.moc"
