/*
 * Checks dragging an event from the day list onto a day of the month grid, and the move or copy
 * that follows. Mouse events sent to the list start the drag, which m_drag records, and dropOn()
 * then delivers it to a date. A drop on the event's own day sets the day icon at once; a drop
 * elsewhere offers a menu whose commands open the editor, where runInEditor() acts and waits until
 * it has closed. Only then do the tests read the store and the window's rows. Answers to questions
 * are queued beforehand.
 */
#include "CalendarFixtures.h"

#include "calendar/IconPaletteGrid.h"
#include "common/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {
const QDate kTue(2003, 1, 14);
// The Monday of the following week. It shares no key form with kTue ("20" against "14", "Mon"
// against "Tue"), so an event filed for one day does not show on the other.
const QDate kMon(2003, 1, 20);


// A separator has no text of its own, so it is written as "-" to keep its place in the comparison.
QStringList actionTexts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}
} // namespace

class TestEventDrag : public QObject
{
    Q_OBJECT

private slots:
    // The recorder belongs to the test object and outlives the single test, so its count has to be
    // cleared here; dragRow() expects exactly one drag.
    void init() { m_services = &m_env.emplace(QDateTime(kTue, QTime(10, 0))).services(); m_drag.reset(); }
    // The window is deleted before the environment it uses.
    void cleanup() { delete m_window.data(); m_env.reset(); }

    // The rows stand on both sides of the limit: 10 pixels do nothing and 11 start a drag, on
    // either axis and in the negative direction too. The right button does not drag even at 30.
    void moreThanTenPixelsWithTheLeftButtonStartADrag_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<bool>("drags");
        QTest::newRow("10 px across") << Qt::LeftButton << QPoint(10, 0) << false;
        QTest::newRow("10 px down") << Qt::LeftButton << QPoint(0, 10) << false;
        QTest::newRow("11 px across") << Qt::LeftButton << QPoint(11, 0) << true;
        QTest::newRow("11 px up") << Qt::LeftButton << QPoint(0, -11) << true;
        QTest::newRow("right button") << Qt::RightButton << QPoint(30, 0) << false;
    }
    void moreThanTenPixelsWithTheLeftButtonStartADrag()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, step);
        QFETCH(bool, drags);
        addEvent(kTue, "9:00 AM", "Dentist");
        addEvent(kTue, "9:30 AM", "Coffee");
        open();
        QWidget* viewport = list()->viewport();
        // The second row, because the first is already selected on opening; that "Coffee" ends up
        // current shows that the press selected it.
        const QPoint from = list()->visualItemRect(list()->topLevelItem(1)).center();
        sendMouse(viewport, QEvent::MouseButtonPress, button, button, from);
        // In a move event the button that changed is none, and the held one appears only in the
        // button state. The release below is the reverse: the button is named, and none is held
        // any more.
        sendMouse(viewport, QEvent::MouseMove, Qt::NoButton, button, from + step);
        sendMouse(viewport, QEvent::MouseButtonRelease, button, Qt::NoButton, from + step);
        QCOMPARE(m_drag.drags, drags ? 1 : 0);
        // A drag takes the selected row along; moving the mouse does not reselect.
        if (button == Qt::LeftButton)
            QCOMPARE(list()->currentItem()->text(1), QString("Coffee"));
    }

    // On its own day the event's icon becomes the day's, 0 included; no menu.
    void droppedOnItsOwnDaySetsTheDayIcon_data()
    {
        QTest::addColumn<int>("icon");
        QTest::newRow("icon 5") << 5;
        QTest::newRow("no icon") << 0;
    }
    void droppedOnItsOwnDaySetsTheDayIcon()
    {
        QFETCH(int, icon);
        addEvent(kTue, "9:00 AM", "Dentist", "ddd", icon);
        // Another icon for the same day, under the monthly key. The drop writes to the dated key,
        // which has to win over this 8 even when the value written is 0.
        WriteSetting("Events\\14", "CalIndex", "8");
        open();
        dragRow(0);
        QVERIFY(dropOn(kTue));
        QVERIFY(!m_window->pop_Drop->isVisible());
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString::number(icon));
        // With the fallback -1, a stored 0 is told from no icon at all.
        QCOMPARE(EventStore::dayIconForPainting(kTue).value_or(-1), icon);
    }

    // The source is a monthly event under "14". Its location, reminder, icon and frequency have to
    // arrive in the editor together with the new date, though the editor is in its mode for new
    // events.
    void copyToOpensTheEditorWithTheDropDateAndAllFields()
    {
        addEvent(kTue, "9:00 AM", "Dentist", "d", 13);
        WriteSetting("Events\\14\\Locations", "9:00 AM", "Main St");
        WriteSetting("Events\\14\\Reminders\\Week Before", "9:00 AM", "Yes");
        open();
        dragRow(0);
        QVERIFY(dropOn(kMon));
        // Waits for the menu, which need not be visible yet when dropOn() returns.
        QTRY_VERIFY(m_window->pop_Drop->isVisible());
        QCOMPARE(actionTexts(m_window->pop_Drop), (QStringList{"Move To", "Copy To", "-", "Cancel Menu"}));
        QCOMPARE(m_window->dropDate(), kMon);
        bool seen = false;
        runInEditor(m_window->mnu_CopyListItems, [&](Tfrm_NewEvent* dlg) {
            QVERIFY(!dlg->isEditMode());
            QCOMPARE(dlg->findChild<DateEdit*>("oph_Date")->text(), QString("1/20/2003"));
            QCOMPARE(dlg->findChild<TimeEdit*>("oph_Time")->text(), QString("9:00 AM"));
            QCOMPARE(dlg->findChild<QPlainTextEdit*>("txt_Description")->toPlainText(), QString("Dentist"));
            QCOMPARE(dlg->findChild<QLineEdit*>("txt_Location")->text(), QString("Main St"));
            QVERIFY(dlg->findChild<QCheckBox*>("chk_WeekBefore")->isChecked());
            QVERIFY(!dlg->findChild<QCheckBox*>("chk_DayBefore")->isChecked());
            QCOMPARE(dlg->frequencyIndex(), 2);
            QCOMPARE(dlg->findChild<IconPaletteGrid*>("Grid2")->currentIndex(), 13);
            // The copy arrives as monthly, index 2. Index 0 files it for the single date instead,
            // so it is looked up under "1/20/2003" and not "20".
            dlg->setFrequencyIndex(0);
            // A failed check in the lambda leaves only the lambda. The flag is set after the
            // checks, so it stays false if one of them fails.
            seen = true;
            dlg->findChild<QPushButton*>("btn_Save")->click();
        });
        QVERIFY(seen);
        QCOMPARE(EventStore::eventDescription("1/20/2003", "9:00 AM"), QString("Dentist"));
        QCOMPARE(ReadSetting("Events\\1/20/2003\\Locations", "9:00 AM"), QString("Main St"));
        QCOMPARE(EventStore::eventDescription("14", "9:00 AM"), QString("Dentist")); // left in place
        // The copy belongs to another day, so the list of the selected day still has its one row.
        QCOMPARE(m_window->dayRows().size(), 1);
    }

    // A copy filed under one of the selected day's own keys shows at once, so a
    // later write-back of the day keeps it.
    void aCopyOnTheSameWeekdaySurvivesTheNextWriteBack()
    {
        addEvent(kTue, "9:00 AM", "Stand-up", "ddd");
        addEvent(kTue, "1:00 PM", "Lunch");
        open();
        dragRow(0);
        // 21 January is also a Tuesday, so the weekly copy goes under "Tue", the key that already
        // holds the original. The new time, 10:00 AM, keeps the two apart.
        QVERIFY(dropOn(kTue.addDays(7)));
        runInEditor(m_window->mnu_CopyListItems, [](Tfrm_NewEvent* dlg) {
            dlg->findChild<TimeEdit*>("oph_Time")->setText("10:00 AM");
            dlg->findChild<QPushButton*>("btn_Save")->click();
        });
        QCOMPARE(m_window->dayRows().size(), 3);
        // The rows run 9:00 AM, 10:00 AM, 1:00 PM, so index 2 is the event that was there besides
        // the original and its copy.
        list()->setCurrentItem(list()->topLevelItem(2)); // Lunch
        // Deleting writes the day back from the rows the window holds. A copy missing from them
        // would be lost from "Tue" at this point.
        m_window->btn_DeleteClick();
        QCOMPARE(EventStore::eventDescription("Tue", "10:00 AM"), QString("Stand-up"));
        QCOMPARE(EventStore::eventDescription("Tue", "9:00 AM"), QString("Stand-up"));
    }

    // Moving never overwrites another event unasked, whatever the key form:
    // Yes replaces it; No keeps the editor open, and Cancel then leaves the
    // store as it was. A moved recurring event keeps its form.
    void moveOntoAnEventAtTheSameTimeAsks_data()
    {
        // Each key form is run with both answers, eight rows in all. The two key columns say where
        // the event should be found: targetKey for the day it is dropped on and sourceKey for the
        // day it came from.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QDate>("target");
        QTest::addColumn<QString>("targetKey");
        QTest::addColumn<QString>("sourceKey");
        QTest::addColumn<bool>("replace");
        const struct
        {
            const char* name;
            const char* form;
            QDate target;
            const char* targetKey;
            const char* sourceKey;
        } cases[] = {
            {"one day", "ddddd", kMon, "1/20/2003", "1/14/2003"},
            {"weekly", "ddd", QDate(2003, 1, 16), "Thu", "Tue"},
            {"monthly", "d", kMon, "20", "14"},
            {"yearly", "m/d", kMon, "1/20", "1/14"},
        };
        for (const auto& c : cases) {
            for (bool replace : {true, false}) {
                QTest::addRow("%s, %s", c.name, replace ? "yes" : "no, cancel")
                    << QString(c.form) << c.target << QString(c.targetKey) << QString(c.sourceKey) << replace;
            }
        }
    }
    void moveOntoAnEventAtTheSameTimeAsks()
    {
        QFETCH(QString, form);
        QFETCH(QDate, target);
        QFETCH(QString, targetKey);
        QFETCH(QString, sourceKey);
        QFETCH(bool, replace);
        addEvent(kTue, "9:00 AM", "Moved", form);
        addEvent(kTue, "4:00 PM", "Stays");
        // Same time and same form as the moved event, so both would end up under the same key and
        // value name.
        addEvent(target, "9:00 AM", "Was there", form);
        const QList<EventRow> before = EventStore::gatherDay(kTue);
        open();
        dragRow(0);
        QVERIFY(dropOn(target));
        // Queued before the editor opens, because "Save" asks its question while the click is
        // being handled.
        m_services->answers << (replace ? MsgButton::Yes : MsgButton::No);
        runInEditor(m_window->mnu_MoveListItems, [&](Tfrm_NewEvent* dlg) {
            QVERIFY(dlg->isEditMode());
            dlg->findChild<QPushButton*>("btn_Save")->click();
            // After Yes the editor closes by itself. After No it has to be cancelled here, or
            // runInEditor() would wait in vain for it to go.
            if (!replace) {
                QVERIFY(dlg->isVisible()); // still open after No
                dlg->findChild<QPushButton*>("btn_Cancel")->click();
            }
        });
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(),
                 QString("You already have an event for this date and time. Do you want to replace it?"));
        QCOMPARE(EventStore::eventDescription(targetKey, "9:00 AM"), QString(replace ? "Moved" : "Was there"));
        // After Yes the old place is empty, so the event was moved and not copied; after No and
        // Cancel it is back under its old key.
        QCOMPARE(EventStore::eventDescription(sourceKey, "9:00 AM"), QString(replace ? "" : "Moved"));
        QCOMPARE(EventStore::eventDescription("1/14/2003", "4:00 PM"), QString("Stays"));
        // Compared without sorting, so the order of the gathered rows has to be the same as before
        // too.
        if (!replace)
            QCOMPARE(EventStore::gatherDay(kTue), before);
        QCOMPARE(m_window->selectedDate(), kTue);
    }

    // The day's only event moves away. An icon of the day's own is asked
    // about (No keeps it on the emptied day); the icon the event brought goes
    // with it, unasked.
    void movingTheOnlyEventAndTheDayIcon_data()
    {
        QTest::addColumn<QString>("dayIcon");
        QTest::addColumn<int>("eventIcon");
        QTest::addColumn<QList<MsgButton>>("answers");
        QTest::addColumn<QString>("left");
        using Answers = QList<MsgButton>;
        QTest::newRow("day icon, yes") << "4" << 0 << Answers{MsgButton::Yes} << "";
        QTest::newRow("day icon, no") << "4" << 0 << Answers{MsgButton::No} << "4";
        QTest::newRow("day icon beside the event's, no") << "4" << 6 << Answers{MsgButton::No} << "4";
        QTest::newRow("the event's icon") << "6" << 6 << Answers{} << "";
    }
    void movingTheOnlyEventAndTheDayIcon()
    {
        QFETCH(QString, dayIcon);
        QFETCH(int, eventIcon);
        QFETCH(QList<MsgButton>, answers);
        QFETCH(QString, left);
        addEvent(kTue, "9:00 AM", "Dentist", "ddddd", eventIcon);
        // Comes after addEvent(), which can set the day icon from the event's; this value has to
        // be the one that stays.
        WriteSetting("Events\\1/14/2003", "CalIndex", dayIcon);
        open();
        dragRow(0);
        QVERIFY(dropOn(kMon));
        m_services->answers = answers;
        runInEditor(m_window->mnu_MoveListItems,
                    [](Tfrm_NewEvent* dlg) { dlg->findChild<QPushButton*>("btn_Save")->click(); });
        // With an empty list of answers this requires that no question was asked at all.
        QCOMPARE(m_services->messages.size(), answers.size());
        if (!answers.isEmpty())
            QCOMPARE(m_services->lastMessage(), EventStore::removeIconQuestion(kTue));
        QCOMPARE(EventStore::eventDescription("1/20/2003", "9:00 AM"), QString("Dentist"));
        // The event's own icon moves with it, and "no icon" is stored as "0".
        QCOMPARE(ReadSetting("Events\\1/20/2003\\Icons", "9:00 AM"), QString::number(eventIcon));
        QCOMPARE(EventStore::gatherDay(kTue).size(), 0);
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), left);
        QCOMPARE(m_window->dayRows().size(), 0);
    }

    // A grey day of the next month is offered like any other; the grid stays
    // on the selected date's month.
    void dropOnAGreyDayMovesThere()
    {
        addEvent(kTue, "9:00 AM", "Dentist");
        open();
        dragRow(0);
        // 31 January 2003 is a Friday, so 1 February falls in the same week and is shown in
        // January's grid.
        QVERIFY(dropOn(QDate(2003, 2, 1)));
        QTRY_VERIFY(m_window->pop_Drop->isVisible());
        QCOMPARE(m_window->findChild<QLabel*>("pnl_Date")->text(), QString("January 2003"));
        runInEditor(m_window->mnu_MoveListItems, [](Tfrm_NewEvent* dlg) {
            QCOMPARE(dlg->findChild<DateEdit*>("oph_Date")->text(), QString("2/1/2003"));
            dlg->findChild<QPushButton*>("btn_Save")->click();
        });
        QCOMPARE(EventStore::eventDescription("2/1/2003", "9:00 AM"), QString("Dentist"));
        QCOMPARE(EventStore::gatherDay(kTue).size(), 0);
        // The drop moves the event but not the selection: the window stays on the day the event
        // came from.
        QCOMPARE(m_window->selectedDate(), kTue);
    }

private:
    void open()
    {
        m_window = new Tfrm_Events(nullptr);
        // The recorder is attached before the window is shown, so it is in place for the first
        // mouse event.
        m_drag.attach(m_window);
        m_window->show();
        // Waits until the window is on screen, because the tests take row positions from the
        // laid-out list and send mouse events there.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    QTreeWidget* list() { return m_window->findChild<QTreeWidget*>("lsv_Events"); }
    // Presses on the row and moves 40 pixels down, well over the limit of 10. No release is sent,
    // since the drop is delivered separately by dropOn().
    void dragRow(int index)
    {
        QWidget* viewport = list()->viewport();
        const QPoint from = list()->visualItemRect(list()->topLevelItem(index)).center();
        sendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        sendMouse(viewport, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + QPoint(0, 40));
        QCOMPARE(m_drag.drags, 1);
    }
    bool dropOn(const QDate& date) { return m_drag.dropOn(m_window, date); }
    // Chooses a pop_Drop command and runs act on the editor it opens.
    void runInEditor(QAction* command, std::function<void(Tfrm_NewEvent*)> act)
    {
        // Declared before the timer, so it outlives the timer whose callback refers to it.
        bool done = false;
        QTimer poll;
        // The timer looks for the editor because trigger() may not return while the editor is
        // open; a step written after it would then come too late.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (frm_NewEvent && frm_NewEvent->isVisible() && !done) {
                // Set before act runs: act can open a question or otherwise let the event loop
                // run, and the timer would then start it a second time.
                done = true;
                act(frm_NewEvent);
            }
        });
        poll.start(10);
        // The command is triggered directly and not by a click in the menu, so the menu has to be
        // closed by hand.
        m_window->pop_Drop->hide();
        command->trigger();
        QTRY_VERIFY(done);
        // The editor pointer becomes null once the editor is gone. Waiting for that lets the
        // caller read the store and the rows after the window has dealt with the result.
        QTRY_VERIFY(!frm_NewEvent);
    }

    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    QPointer<Tfrm_Events> m_window;
    // Kept for the whole test run, unlike the window and the environment; open() attaches it to
    // each new window.
    DragRecorder m_drag;
};

QTEST_MAIN(TestEventDrag)
#include "tst_eventdrag.moc"
