/*
 * Runs delete, edit and move in the calendar window, triggers Undo, and checks that the store and
 * the event list are back as they were, or that the undo was refused with a message. A test first
 * fills the store, then calls open(), then picks a row with selectTime(), because the buttons and
 * move() act on the selected row. Two snapshots serve the comparisons: eventsDump() takes the
 * stored text exactly, and storeAsRead() takes what the program reads from it. The environment,
 * its services and the window are rebuilt for each test.
 */
#include "CalendarFixtures.h"

#include "calendar/EventUndo.h"
#include "common/SettingsStore.h"
#include "support/AccessibleTree.h"
#include "support/TestEnvironment.h"

#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {
// The literal "1/14/2003" in the tests below is the day key of this date, so the two must be
// changed together.
const QDate kTue(2003, 1, 14);
const QDate kMon(2003, 1, 20);

// Every value below "Events" and every key, empty ones included, sorted:
// the store as a reader sees it, whatever order the values were written in.
QStringList eventsDump(const QString& path = "Events")
{
    auto& store = SettingsStore::instance();
    const SettingsStore::Key key = store.openKey(kStoreRoot + path, false);
    // A key that does not open adds no line, while an open but empty key still adds its own path,
    // so the two states compare as different.
    if (!key.isValid())
        return {};
    QStringList out{path};
    for (const QString& name : store.valueNames(key))
        out << path + " | " + name + " = " + store.readValue(key, name);
    // Each nested call returns a sorted list, and the sort below orders the merged whole again. An
    // event line looks like "Events\1/14/2003\Events | 4:00 PM = Changed elsewhere".
    for (const QString& sub : store.subkeyNames(key))
        out << eventsDump(path + "\\" + sub);
    out.sort();
    return out;
}
// The two days' events and day keys as the program reads them: how the
// values are spelled out (an empty reminder written or not) does not count.
QStringList storeAsRead()
{
    QStringList out;
    for (const QDate& date : {kTue, kMon}) {
        for (const EventRow& r : EventStore::gatherDay(date)) {
            out << QStringList{r.dayKey,     r.timeName,     r.description,    r.location,
                               r.dayBefore,  r.weekBefore,   r.twoWeeksBefore, r.monthBefore,
                               QString::number(r.iconIndex)}
                       .join(" | ");
        }
        // A date can be keyed in four forms. Reading the values of each catches day settings that
        // are not part of any event row.
        for (KeyForm form : {KeyForm::Day, KeyForm::Weekly, KeyForm::Monthly, KeyForm::Yearly}) {
            const QString key = EventStore::dayKey(date, form);
            for (const auto& [name, text] : SettingsStore::instance().values(kStoreRoot + EventStore::dayKeyPath(key)))
                out << key + " | " + name + " = " + text;
        }
    }
    out.sort();
    return out;
}
} // namespace

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists, with
// init() and cleanup() around every run. No event or window carries over from one row to the next.
class TestEventUndo : public QObject
{
    Q_OBJECT

private slots:
    // Emplacing builds a new environment with the time 10:00 on kTue. The services pointer comes
    // from that environment, so it is taken afresh here and must not be used after cleanup().
    void init() { m_services = &m_env.emplace(QDateTime(kTue, QTime(10, 0))).services(); }
    // The window goes first, while the environment it works in still exists. If a test stopped
    // before open(), the pointer is null and the delete does nothing.
    void cleanup() { delete m_window.data(); m_env.reset(); }

    void editMenuHoldsUndo()
    {
        open();
        auto* edit = m_window->findChild<QMenu*>("mnu_Edit");
        QVERIFY(edit);
        QCOMPARE(edit->title(), QString("&Edit"));
        QCOMPARE(m_window->findChild<QMenuBar*>()->actions().indexOf(edit->menuAction()), 1);
        QCOMPARE(edit->actions(), QList<QAction*>{undo()});
        QCOMPARE(undo()->shortcut(), QKeySequence(QKeySequence::Undo));
        QVERIFY(!undo()->isEnabled());
        QCOMPARE(undo()->text(), QString("&Undo"));
        undo()->trigger(); // nothing to undo: nothing happens
        QVERIFY(m_services->messages.isEmpty());
    }

    // Each change, undone, leaves the store and the list as they were before
    // it: the event, an event it replaced, the day icon it took away.
    void undoRestoresTheStoreAndTheList_data()
    {
        // The first word is the kind of change and also the word expected in the menu text; the
        // words after it choose the events set up beforehand.
        QTest::addColumn<QString>("action");
        // These are the replies to the questions the action asks. Their number is also the number
        // of messages expected: one for the Yes rows, none for the others.
        QTest::addColumn<QList<MsgButton>>("answers");
        using Answers = QList<MsgButton>;
        QTest::newRow("delete") << "Delete" << Answers{};
        QTest::newRow("delete the last event and the day icon") << "Delete last" << Answers{MsgButton::Yes};
        QTest::newRow("edit") << "Edit" << Answers{};
        QTest::newRow("edit onto another event's time") << "Edit replacing" << Answers{MsgButton::Yes};
        QTest::newRow("move") << "Move" << Answers{};
        QTest::newRow("move onto another event's time") << "Move replacing" << Answers{MsgButton::Yes};
    }
    void undoRestoresTheStoreAndTheList()
    {
        QFETCH(QString, action);
        QFETCH(QList<MsgButton>, answers);
        addEvent(kTue, "9:00 AM", "Dentist", "ddddd", 3);
        // Without this second event the 9:00 AM one is the last of its day, which is the case
        // where the delete asks about the day icon.
        if (action != "Delete last")
            addEvent(kTue, "4:00 PM", "Stays", "ddd");
        WriteSetting("Events\\1/14/2003", "CalIndex", "5");
        WriteSetting("Events\\1/14/2003", "CalColor", "255");
        addEvent(kMon, "11:00 AM", "Monday's", "ddddd", 2);
        if (action == "Edit replacing")
            addEvent(kTue, "11:00 AM", "Was there at eleven");
        // The move keeps the time of day, so an event at 9:00 AM on Monday is the one it runs
        // into.
        if (action == "Move replacing")
            addEvent(kMon, "9:00 AM", "Was there on Monday");
        const QStringList before = storeAsRead();
        open();
        const QList<EventRow> rowsBefore = m_window->dayRows();
        selectTime("9:00 AM");
        // The replies must be in place before the action, since the questions come up while it
        // runs.
        m_services->answers = answers;
        // "Edit replacing" gives "Edit", which selects the branch below and completes the expected
        // text "&Undo Edit".
        const QString kind = action.section(' ', 0, 0);
        if (kind == "Delete") {
            m_window->btn_Delete->click();
        } else if (kind == "Edit") {
            // The handler has to be set up before the click on btn_Edit, which opens the editor it
            // fills in and saves.
            whenEditorOpens([&](Tfrm_NewEvent* dlg) {
                dlg->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("Dentist, new time");
                if (action == "Edit replacing")
                    dlg->findChild<TimeEdit*>("oph_Time")->setText("11:00 AM");
                dlg->findChild<QPushButton*>("btn_Save")->click();
            });
            m_window->btn_Edit->click();
        } else {
            move(kMon);
        }
        QCOMPARE(m_services->messages.size(), answers.size());
        // Proves that the action changed something; otherwise the comparison after the undo would
        // pass with nothing undone.
        QVERIFY(storeAsRead() != before);
        QVERIFY(undo()->isEnabled());
        QCOMPARE(undo()->text(), "&Undo " + kind);
        // A screen reader reads the item as it is shown.
        QCOMPARE(AccessibleMenuItems(m_window->findChild<QMenu*>("mnu_Edit")), QStringList{"Undo " + kind});

        // This is 23 January, neither of the two days in use, so the later check for kTue passes
        // only if the undo itself changes the selection.
        m_window->setSelectedDate(kMon.addDays(3)); // the undo shows the day again
        undo()->trigger();
        QCOMPARE(m_services->messages.size(), answers.size()); // nothing more asked or told
        QCOMPARE(storeAsRead(), before);
        QCOMPARE(m_window->selectedDate(), kTue);
        // Both sides are sorted because the order of rows in the list is not what is tested here.
        QCOMPARE(sortedRows(m_window->dayRows()), sortedRows(rowsBefore));
        QVERIFY(!undo()->isEnabled());
        QCOMPARE(undo()->text(), QString("&Undo"));
    }

    // Another window or program changed what the undo would put back: the
    // user is told and nothing is written; a change elsewhere on the day does
    // not stand in the way.
    void undoAfterAnotherWriter_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("other"); // what the other writer does
        QTest::addColumn<bool>("undone");
        QTest::newRow("delete, a new event at its time") << "Delete" << "add at nine" << false;
        QTest::newRow("delete, another event changed") << "Delete" << "change four" << true;
        QTest::newRow("edit, the event changed") << "Edit" << "change nine" << false;
        QTest::newRow("edit, the day icon changed") << "Edit" << "day icon" << true;
        QTest::newRow("move, the moved event deleted") << "Move" << "delete on Monday" << false;
        QTest::newRow("move, another event changed") << "Move" << "change four" << true;
    }
    void undoAfterAnotherWriter()
    {
        QFETCH(QString, action);
        QFETCH(QString, other);
        QFETCH(bool, undone);
        addEvent(kTue, "9:00 AM", "Dentist", "ddddd", 3);
        addEvent(kTue, "4:00 PM", "Stays");
        // The exact dump is used in this test because a refused undo must leave every stored value
        // untouched, spelling included.
        const QStringList before = eventsDump();
        open();
        selectTime("9:00 AM");
        if (action == "Delete") {
            m_window->btn_Delete->click();
        } else if (action == "Edit") {
            whenEditorOpens([](Tfrm_NewEvent* dlg) {
                // Only the description changes. The event stays at 9:00 AM, the value that "change
                // nine" then overwrites.
                dlg->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("Dentist at noon");
                dlg->findChild<QPushButton*>("btn_Save")->click();
            });
            m_window->btn_Edit->click();
        } else {
            move(kMon);
        }
        QVERIFY(undo()->isEnabled());
        // These writes go straight to the store and not through the window, as another program's
        // would, after the window has recorded its undo.
        if (other == "add at nine")
            addEvent(kTue, "9:00 AM", "Added elsewhere");
        else if (other == "change four")
            WriteSetting("Events\\1/14/2003\\Events", "4:00 PM", "Changed elsewhere");
        else if (other == "change nine")
            WriteSetting("Events\\1/14/2003\\Events", "9:00 AM", "Changed elsewhere");
        else if (other == "day icon")
            EventStore::setDayIcon(kTue, 7);
        else if (other == "delete on Monday")
            EventStore::saveDayList(kMon, EventStore::gatherDay(kMon), {}, [] { return false; });
        // Taken after the other writer, so a refused undo is measured against that writer's result
        // and not against the starting state.
        const QStringList changed = eventsDump();

        undo()->trigger();
        // One attempt uses up the undo, whether it was carried out or refused.
        QVERIFY(!undo()->isEnabled());
        if (undone) {
            QVERIFY(m_services->messages.isEmpty());
            QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("Dentist"));
            // For a move this shows that the event has left Monday again; in the delete and edit
            // rows Monday never held one.
            QCOMPARE(EventStore::gatherDay(kMon).size(), 0);
            // The other writer's change stays.
            if (other == "day icon")
                QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("7"));
            else
                QCOMPARE(EventStore::eventDescription("1/14/2003", "4:00 PM"), QString("Changed elsewhere"));
            return;
        }
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(),
                 "The event was changed by another window or program after your " + action.toLower() + ", so the "
                     + action.toLower() + " cannot be undone. Nothing was changed.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        QCOMPARE(eventsDump(), changed);
        QVERIFY(changed != before);
    }

    // Only the last change is kept: an undone delete does not bring back an
    // earlier one, and a failed write leaves the last change to undo.
    void onlyTheLastChangeIsUndone()
    {
        addEvent(kTue, "9:00 AM", "First");
        addEvent(kTue, "4:00 PM", "Second");
        open();
        selectTime("9:00 AM");
        m_window->btn_Delete->click();
        selectTime("4:00 PM");
        m_window->btn_Delete->click();
        QCOMPARE(m_window->dayRows().size(), 0);
        undo()->trigger();
        // One row and not two: the second delete replaced the first as the change to undo, so
        // "First" stays deleted.
        QCOMPARE(m_window->dayRows().size(), 1);
        QCOMPARE(m_window->dayRows().at(0).description, QString("Second"));
        QVERIFY(!undo()->isEnabled());
    }

    void ctrlZReachesUndo()
    {
        addEvent(kTue, "9:00 AM", "Dentist");
        open();
        m_window->activateWindow();
        // Qt delivers shortcuts to the active window only, so the key press has to wait until
        // activation has happened.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        selectTime("9:00 AM");
        m_window->btn_Delete->click();
        QCOMPARE(m_window->dayRows().size(), 0);
        m_window->lsv_Events->setFocus();
        QTest::keyClick(m_window->lsv_Events, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_window->dayRows().size(), 1);
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("Dentist"));
        QVERIFY(!undo()->isEnabled());
    }

private:
    void open()
    {
        m_window = new Tfrm_Events(nullptr);
        m_drag.attach(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    // Looks the action up through m_window, so open() must have run first.
    QAction* undo() { return m_window->findChild<QAction*>("mnu_Undo"); }
    void selectTime(const QString& time)
    {
        QTreeWidget* list = m_window->lsv_Events;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == time) {
                // Current and selected are separate states in Qt, and move() finds its row through
                // the current item.
                list->setCurrentItem(list->topLevelItem(i));
                list->topLevelItem(i)->setSelected(true);
                return;
            }
        }
        QFAIL(qPrintable("no row at " + time));
    }
    // Drags the selected row onto a day, chooses Move To and saves the editor.
    void move(const QDate& to)
    {
        QTreeWidget* list = m_window->lsv_Events;
        QWidget* viewport = list->viewport();
        // The rectangle is in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list.
        const QPoint from = list->visualItemRect(list->currentItem()).center();
        sendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        // A move event carries no button of its own, only the left button still held. Forty pixels
        // is well past Qt's default drag distance of 10.
        sendMouse(viewport, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + QPoint(0, 40));
        QVERIFY(m_drag.dropOn(m_window, to));
        m_window->pop_Drop->hide();
        // The command runs once the menu has closed, so the editor is looked for.
        bool saved = false;
        // Polls every 10 ms and is started before the trigger, so the editor is found whether it
        // opens during that call or later. The flag is set before the click so that a further tick
        // cannot save twice.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (frm_NewEvent && frm_NewEvent->isVisible() && !saved) {
                saved = true;
                frm_NewEvent->findChild<QPushButton*>("btn_Save")->click();
            }
        });
        poll.start(10);
        m_window->mnu_MoveListItems->trigger();
        // The waiting runs the event loop, which lets the timer fire. The second wait holds the
        // caller back until the editor is gone.
        QTRY_VERIFY(saved);
        QTRY_VERIFY(!frm_NewEvent);
    }
    static QList<EventRow> sortedRows(QList<EventRow> rows)
    {
        // Times compare as text, so "11:00 AM" comes before "9:00 AM". That is enough, since both
        // lists compared are sorted the same way.
        std::sort(rows.begin(), rows.end(), [](const EventRow& a, const EventRow& b) {
            return std::tie(a.dayKey, a.timeName) < std::tie(b.dayKey, b.timeName);
        });
        return rows;
    }

    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    // Becomes null when the window is destroyed, so cleanup() cannot delete it twice.
    QPointer<Tfrm_Events> m_window;
    DragRecorder m_drag;
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below.
QTEST_MAIN(TestEventUndo)
#include "tst_eventundo.moc"
