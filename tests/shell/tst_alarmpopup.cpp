/*
 * Takes an alarm popup from the tick that raises it to its end, using clicks and keys on its
 * controls. An alarm is filed in the settings, Timer1Timer finds it due, and the new popup is
 * picked up from frm_Alarm; the ring helper does this for a single alarm. Time passes in two
 * steps: advance moves the program clock, then an emitted secondChanged makes the popup compare
 * that clock with its snooze. TestServices shows what is playing, keeps the messages and holds
 * answers queued for questions. Closed popups are deleted late, so tests flush deletions before
 * they check that one is gone.
 */
#include "alarms/AlarmStore.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_main.h"
#include "support/ProgramUnderTest.h"
#include "support/TestEnvironment.h"
#include "widgets/AnalogClock.h"
#include "widgets/Unt_common.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The alarm popup as the scheduler raises it, driven through its controls
// with the program clock pinned and moved.
namespace {

// Three seconds past the minute. Alarms are filed by the minute, so one filed for 9:05 is already
// due at the first tick.
const QDateTime kStart(QDate(2003, 1, 14), QTime(9, 5, 3));

// Finds a control by its object name. A missing one is named in the log before null is returned.
template <typename T> T* control(QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qWarning("control %s is missing", name);
    return w;
}

// Hidden popups count too, and so do closed ones whose deletion is still pending.
QList<Tfrm_Alarm*> popups()
{
    QList<Tfrm_Alarm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<Tfrm_Alarm*>(w))
            out << p;
    return out;
}

// deleteLater only posts an event. These tests do not return to the event loop in between, so the
// event has to be delivered by hand before a QPointer turns null.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestAlarmPopup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_services = &m_env.emplace(kStart).services();
        prepareProgram();
        // Built last, so that it starts with the pinned clock and the prepared settings.
        m_main = std::make_unique<TClass_Chronvale>();
    }
    void cleanup()
    {
        endProgram(m_main);
        m_env.reset();
    }

    void ringsUntilActedOn()
    {
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        QVERIFY(popup);
        QCOMPARE(popup->windowTitle(), QString("Alarm"));
        QCOMPARE(popup->windowType(), Qt::Window); // its own taskbar entry
        QVERIFY(popup->isVisible());
        QCOMPARE(control<QLabel>(popup, "Label1")->text(), QString("The Following Alarm has Expired:"));
        QCOMPARE(control<QLabel>(popup, "Label2")->text(), QString("Dentist"));
        // The description is free text, so any markup in it must show as typed.
        QCOMPARE(control<QLabel>(popup, "Label2")->textFormat(), Qt::PlainText);
        QCOMPARE(control<QLabel>(popup, "Label3")->text(), QString("Bells.wav"));
        // The hidden label carries the sound's file name.
        QVERIFY(!control<QLabel>(popup, "Label3")->isVisible());
        QCOMPARE(control<QComboBox>(popup, "ComboBox1")->count(), 11);
        QCOMPARE(control<QComboBox>(popup, "ComboBox1")->currentText(), QString("10 minutes"));
        QCOMPARE(control<QPushButton>(popup, "btn_Snooze")->text(), QString("<- Snooze"));
        QCOMPARE(control<QPushButton>(popup, "btn_Close")->text(), QString("Cancel"));
        auto* clock = control<AnalogClock>(popup, "OvcClock1");
        QCOMPARE(clock->mode(), AnalogClock::Mode::TimeOfDay);
        QVERIFY(clock->isActive());
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Bells.wav");

        // Left alone for an hour of ticks it still rings and stays open.
        for (int i = 0; i < 360; ++i) {
            // 360 rounds of 10 seconds make 3600 seconds, one hour.
            m_env->advance(10);
            m_main->Timer1Timer();
            // Emitted by hand, so the popup's work for each second runs without a real wait.
            emit clock->secondChanged(clock->shownTime());
        }
        // Still one popup, so the later ticks did not raise the same alarm again.
        QCOMPARE(popups().size(), 1);
        QVERIFY(popup->isVisible());
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Bells.wav");

        // Silence stops the sound only: the popup stays open and its status line does not change.
        QTest::mouseClick(control<QPushButton>(popup, "btn_Silence"), Qt::LeftButton);
        QVERIFY(m_services->playing.isEmpty());
        QVERIFY(popup->isVisible());
        QCOMPARE(control<QLabel>(popup, "Label1")->text(), QString("The Following Alarm has Expired:"));
    }

    void everyTextFitsItsControl()
    {
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        QVERIFY(popup);
        auto* label1 = control<QLabel>(popup, "Label1");
        auto* combo = control<QComboBox>(popup, "ComboBox1");
        // One text for each state of the status line: ringing, snoozing and snooze over.
        const QStringList statuses{label1->text(), "Snoozing for 45 minutes.", "Snooze time is over!"};
        for (const QString& text : statuses)
            QVERIFY2(label1->width() >= label1->fontMetrics().horizontalAdvance(text), qPrintable(text));
        QVERIFY(label1->geometry().right() <= popup->findChild<QWidget*>("Panel1")->width());
        QVERIFY(combo->width() >= combo->sizeHint().width());

        // The row of buttons: each as wide as its text, none on another, all inside.
        QWidget* previous = combo;
        for (const char* name : {"btn_Snooze", "btn_Silence", "btn_Close"}) {
            auto* button = control<QPushButton>(popup, name);
            // A button narrower than its size hint would cut its text.
            QVERIFY2(button->width() >= button->sizeHint().width(), name);
            // QRect::right() is x + width - 1, so neighbours may touch but not overlap: a control
            // at 10 with width 50 ends at 59, and the next may start at 60.
            QVERIFY2(button->x() > previous->geometry().right(), name);
            previous = button;
        }
        QVERIFY(previous->geometry().right() < popup->width());
        QVERIFY(popup->width() >= 317);
    }

    void snoozeRingsAgain_data()
    {
        QTest::addColumn<QString>("hideBy");
        QTest::newRow("left visible") << "";
        QTest::newRow("Cancel answered Yes") << "cancel";
        QTest::newRow("close box") << "close";
    }
    void snoozeRingsAgain()
    {
        QFETCH(QString, hideBy);
        // A QPointer, because the test must show that hiding the popup does not delete it.
        QPointer<Tfrm_Alarm> popup = ring("Dentist|Bells.wav");
        auto* box = control<QComboBox>(popup, "ComboBox1");
        box->setCurrentIndex(4);
        QCOMPARE(box->currentText(), QString("5 minutes"));
        QCOMPARE(popup->snoozeMinutes(), 5);
        QTest::mouseClick(control<QPushButton>(popup, "btn_Snooze"), Qt::LeftButton);
        QCOMPARE(control<QLabel>(popup, "Label1")->text(), QString("Snoozing for 5 minutes."));
        QVERIFY(m_services->playing.isEmpty());
        QVERIFY(popup->isSnoozing());
        auto* clock = control<AnalogClock>(popup, "OvcClock1");
        QCOMPARE(clock->mode(), AnalogClock::Mode::Elapsed);

        if (hideBy == "cancel") {
            // Queued before the click, because the question is asked and answered while the click
            // is handled.
            m_services->answers << MsgButton::Yes;
            QTest::mouseClick(control<QPushButton>(popup, "btn_Close"), Qt::LeftButton);
            QCOMPARE(m_services->messages.size(), 1);
            QCOMPARE(m_services->messages[0].icon, MsgIcon::Question);
            QCOMPARE(m_services->messages[0].buttons, MsgButtons::YesNo);
            QCOMPARE(m_services->lastMessage(),
                     QString("This alarm is snoozing. Do you want to just hide this alarm?\n\r\n\rClicking the "
                             "\"No\" button will disable the snooze timer and cancel this alarm."));
        } else if (hideBy == "close") {
            // While snoozing, the close box hides the popup and refuses the close, so close()
            // returns false and no question comes up.
            QVERIFY(!popup->close());
            QVERIFY(m_services->messages.isEmpty());
        }
        // If hiding had asked for a deletion, it would happen here and the next check would fail.
        flushDeletes();
        QVERIFY(popup);
        QCOMPARE(popup->isVisible(), hideBy.isEmpty());

        // "Silence" while snoozing changes nothing.
        QTest::mouseClick(control<QPushButton>(popup, "btn_Silence"), Qt::LeftButton);
        QVERIFY(popup->isSnoozing());

        // The snooze ends only once more than its length has passed: at 300 seconds it still runs,
        // at 301 it is over.
        m_env->advance(300);
        emit clock->secondChanged(clock->shownTime());
        QVERIFY(popup->isSnoozing());
        QVERIFY(m_services->playing.isEmpty());
        m_env->advance(1);
        emit clock->secondChanged(clock->shownTime());
        QVERIFY(!popup->isSnoozing());
        // The end of the snooze brings the popup back, even when the user had hidden it.
        QVERIFY(popup->isVisible());
        QCOMPARE(control<QLabel>(popup, "Label1")->text(), QString("Snooze time is over!"));
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Bells.wav");
        QCOMPARE(clock->mode(), AnalogClock::Mode::TimeOfDay);
        QVERIFY(clock->isActive());
        QVERIFY(!(popup->windowState() & Qt::WindowMinimized));
        QCOMPARE(m_services->unexpectedQuestions, 0);
    }

    // A second snooze replaces both the start and the length of the first. With the old start, the
    // 9 minutes already gone would end a 1 minute snooze at once; with the old length, it would
    // run 10 minutes more.
    void snoozeAgainRestartsWithTheNewLength()
    {
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        auto* clock = control<AnalogClock>(popup, "OvcClock1");
        QTest::mouseClick(control<QPushButton>(popup, "btn_Snooze"), Qt::LeftButton); // 10 minutes
        m_env->advance(9 * 60);
        control<QComboBox>(popup, "ComboBox1")->setCurrentIndex(0); // 1 minute
        QTest::mouseClick(control<QPushButton>(popup, "btn_Snooze"), Qt::LeftButton);
        QCOMPARE(control<QLabel>(popup, "Label1")->text(), QString("Snoozing for 1 minute."));
        // Counted from the second click: 60 seconds are not yet over the minute, 61 are.
        m_env->advance(60);
        emit clock->secondChanged(clock->shownTime());
        QVERIFY(popup->isSnoozing());
        m_env->advance(1);
        emit clock->secondChanged(clock->shownTime());
        QVERIFY(!popup->isSnoozing());
    }

    void cancelAnsweredNoClosesForGood()
    {
        QPointer<Tfrm_Alarm> popup = ring("Dentist|Bells.wav");
        popup->move(140, 95);
        // geometry() leaves out the window frame, so the stored position is that of the client
        // area.
        const QPoint area = popup->geometry().topLeft();
        QTest::mouseClick(control<QPushButton>(popup, "btn_Snooze"), Qt::LeftButton);
        m_services->answers << MsgButton::No;
        QTest::mouseClick(control<QPushButton>(popup, "btn_Close"), Qt::LeftButton);
        QCOMPARE(m_services->messages.size(), 1);
        flushDeletes();
        // The answer No ends the alarm, so here the popup is really deleted and not just hidden.
        QVERIFY(!popup);
        QCOMPARE(ReadSetting("Alarm Form", "Left"), QString::number(area.x()));
        QCOMPARE(ReadSetting("Alarm Form", "Top"), QString::number(area.y()));
        // Nothing rings later.
        m_env->advance(3600);
        m_main->Timer1Timer();
        QVERIFY(popups().isEmpty());
        QVERIFY(m_services->playing.isEmpty());
    }

    // The question belongs to a running snooze. A popup that is ringing closes at once and its
    // sound stops.
    void cancelWhileRingingClosesWithoutAQuestion()
    {
        QPointer<Tfrm_Alarm> popup = ring("Dentist|Bells.wav");
        QTest::mouseClick(control<QPushButton>(popup, "btn_Close"), Qt::LeftButton);
        flushDeletes();
        QVERIFY(!popup);
        QVERIFY(m_services->messages.isEmpty());
        QVERIFY(m_services->playing.isEmpty());
    }

    void positionKeptSizeNeverStored()
    {
        QPointer<Tfrm_Alarm> popup = ring("First|Bells.wav");
        // Taken before the resize, as the size the next popup must open with.
        const QSize design = popup->size();
        popup->move(120, 90);
        popup->resize(design + QSize(150, 100));
        popup->close();
        flushDeletes();
        QVERIFY(!popup);
        QVERIFY(ReadSetting("Alarm Form", "Width").isEmpty());
        QVERIFY(ReadSetting("Alarm Form", "Height").isEmpty());

        // Filed for 9:06, a time the first alarm did not use.
        Tfrm_Alarm* next = ring("Second|Bells.wav", 1);
        QCOMPARE(next->pos(), QPoint(120, 90));
        QCOMPARE(next->size(), design);
    }

    // The stored value is an item's index, not minutes. Numbers above 10 and text that is no
    // number fall back to item 5, ten minutes. -1 is kept as no selection, yet the snooze still
    // lasts ten minutes.
    void snoozeIndexChosenAndRestored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("minutes");
        QTest::newRow("empty") << "" << 5 << 10;
        QTest::newRow("11") << "11" << 5 << 10;
        QTest::newRow("99") << "99" << 5 << 10;
        QTest::newRow("not a number") << "abc" << 5 << 10;
        QTest::newRow("0") << "0" << 0 << 1;
        QTest::newRow("10") << "10" << 10 << 60;
        QTest::newRow("-1 selects none") << "-1" << -1 << 10;
    }
    void snoozeIndexChosenAndRestored()
    {
        QFETCH(QString, stored);
        QFETCH(int, item);
        QFETCH(int, minutes);
        // Written before the alarm rings, because the popup takes its item from the settings when
        // it is raised.
        WriteSetting("Preferences", "Snooze Index", stored);
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        QCOMPARE(control<QComboBox>(popup, "ComboBox1")->currentIndex(), item);
        QCOMPARE(popup->snoozeMinutes(), minutes);
        // Showing stores nothing.
        QCOMPARE(ReadSetting("Preferences", "Snooze Index"), stored);
    }

    void oneHourStoredAsTen()
    {
        QPointer<Tfrm_Alarm> popup = ring("Dentist|Bells.wav");
        auto* box = control<QComboBox>(popup, "ComboBox1");
        box->showPopup();
        box->setCurrentIndex(10);
        box->hidePopup();
        QCOMPARE(box->currentText(), QString("1 hour"));
        // Stored as soon as the item is chosen, before the popup closes. Item 10 stands for 60
        // minutes.
        QCOMPARE(ReadSetting("Preferences", "Snooze Index"), QString("10"));
        QCOMPARE(popup->snoozeMinutes(), 60);
        popup->close();
        flushDeletes();
        Tfrm_Alarm* next = ring("Again|Bells.wav", 1);
        QCOMPARE(control<QComboBox>(next, "ComboBox1")->currentText(), QString("1 hour"));
        QCOMPARE(next->snoozeMinutes(), 60);
    }

    // The box can be edited. Text that matches no item gives index -1, which is stored as such,
    // and the length falls back to ten minutes.
    void typedLengthOutsideTheList()
    {
        Tfrm_Alarm* popup = ring("Dentist|Bells.wav");
        auto* box = control<QComboBox>(popup, "ComboBox1");
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), "7");
        QCOMPARE(box->currentText(), QString("7"));
        QCOMPARE(ReadSetting("Preferences", "Snooze Index"), QString("-1"));
        QCOMPARE(popup->snoozeMinutes(), 10);
        // The status tells the length that is really used.
        QTest::mouseClick(control<QPushButton>(popup, "btn_Snooze"), Qt::LeftButton);
        QCOMPARE(control<QLabel>(popup, "Label1")->text(), QString("Snoozing for 10 minutes."));

        // Typing an item's text selects that item.
        box->lineEdit()->selectAll();
        // The match ignores case: item 1 is selected while the box keeps the capital M as typed.
        QTest::keyClicks(box->lineEdit(), "2 Minutes");
        QCOMPARE(ReadSetting("Preferences", "Snooze Index"), QString("1"));
        QCOMPARE(popup->snoozeMinutes(), 2);
        QCOMPARE(box->currentText(), QString("2 Minutes"));
    }

    void twoPopupsSnoozeIndependently()
    {
        setAlarm(kStart, "First|Bells.wav");
        setAlarm(kStart.addSecs(60), "Second|Chime.wav");
        m_main->Timer1Timer();
        // frm_Alarm moves on to the newest popup, so the first is kept before the second tick.
        QPointer<Tfrm_Alarm> first = frm_Alarm;
        m_env->advance(60);
        m_main->Timer1Timer();
        QPointer<Tfrm_Alarm> second = frm_Alarm;
        QVERIFY(first && second && first != second);
        // One sound plays at a time, and the newer alarm's sound takes over.
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Chime.wav");

        // Each popup keeps its own length, although both store their choice under the same
        // setting.
        control<QComboBox>(first, "ComboBox1")->setCurrentIndex(0);  // 1 minute
        control<QComboBox>(second, "ComboBox1")->setCurrentIndex(4); // 5 minutes
        QCOMPARE(first->snoozeMinutes(), 1);
        QCOMPARE(second->snoozeMinutes(), 5);
        // The first one's snooze leaves the second one ringing.
        QTest::mouseClick(control<QPushButton>(first, "btn_Snooze"), Qt::LeftButton);
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Chime.wav");
        QVERIFY(second->isRinging());
        QTest::mouseClick(control<QPushButton>(second, "btn_Snooze"), Qt::LeftButton);
        QVERIFY(m_services->playing.isEmpty());

        // 61 seconds are over the first popup's minute but well inside the second one's five.
        m_env->advance(61);
        // The empty time shows that the popup reads the program clock and not the signal's
        // argument.
        emit control<AnalogClock>(first, "OvcClock1")->secondChanged({});
        emit control<AnalogClock>(second, "OvcClock1")->secondChanged({});
        QVERIFY(!first->isSnoozing());
        QVERIFY(second->isSnoozing());
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Bells.wav");

        // Cancel on the ringing one asks nothing, whatever the other does.
        QTest::mouseClick(control<QPushButton>(first, "btn_Close"), Qt::LeftButton);
        flushDeletes();
        QVERIFY(!first);
        QVERIFY(m_services->messages.isEmpty());
        QVERIFY(m_services->playing.isEmpty());
        // 61 + 240 = 301 seconds since the second snooze began, one more than its 300.
        m_env->advance(240);
        emit control<AnalogClock>(second, "OvcClock1")->secondChanged({});
        QVERIFY(!second->isSnoozing());
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Chime.wav");
    }

    // A popup may stop only its own sound. The first is already silent when the second starts, so
    // closing it must leave the second one's sound alone.
    void closingASilencedPopupLeavesAnotherRinging()
    {
        setAlarm(kStart, "First|Bells.wav");
        m_main->Timer1Timer();
        QPointer<Tfrm_Alarm> first = frm_Alarm;
        QTest::mouseClick(control<QPushButton>(first, "btn_Silence"), Qt::LeftButton);
        setAlarm(kStart.addSecs(60), "Second|Chime.wav");
        m_env->advance(60);
        m_main->Timer1Timer();
        first->close();
        QCOMPARE(m_services->playing, ApplicationFolder() + "/Chime.wav");
    }

    void exitIsNotHeldBackBySnoozingPopup()
    {
        QPointer<Tfrm_Alarm> popup = ring("Dentist|Bells.wav");
        QTest::mouseClick(control<QPushButton>(popup, "btn_Snooze"), Qt::LeftButton);
        QSignalSpy quit(m_main.get(), &TClass_Chronvale::quitRequested);
        m_main->mnu_ExitClick();
        // Exit goes through at once: the snoozing popup neither refuses nor asks.
        QCOMPARE(quit.size(), 1);
        QVERIFY(m_services->messages.isEmpty());
        // Destroying the main form takes its popups with it, with no deferred delete to flush.
        m_main.reset();
        QVERIFY(!popup);
    }

    void soundNameCannotLeaveTheFolder()
    {
        // The sound name climbs out of the application folder, so nothing is played, but the alarm
        // still shows.
        ring("Sneaky|../../x.wav");
        QVERIFY(m_services->played.isEmpty());
        QVERIFY(frm_Alarm->isVisible());
    }

private:
    // QVERIFY returns from the function it stands in, which must therefore be void. A failed write
    // marks the test as failed but leaves only this helper.
    void setAlarm(const QDateTime& when, const QString& value)
    {
        // The date names the key and the time names the value, so two alarms in the same minute
        // would share one entry.
        QVERIFY(WriteSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", when)),
                             DateFormats::format("t", when), value));
    }
    // Files an alarm at the current minute plus the offset and ticks there.
    Tfrm_Alarm* ring(const QString& value, int minutesLater = 0)
    {
        m_env->advance(minutesLater * 60);
        setAlarm(m_env->now(), value);
        // Counted before the tick, because frm_Alarm may still hold an earlier popup and would not
        // show by itself that a new one came.
        const int before = popups().size();
        m_main->Timer1Timer();
        if (popups().size() != before + 1)
            qWarning("the tick raised no popup");
        return frm_Alarm;
    }

    // Declared before m_main, so it is destroyed after the program that uses it.
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    std::unique_ptr<TClass_Chronvale> m_main;
};

QTEST_MAIN(TestAlarmPopup)
#include "tst_alarmpopup.moc"
