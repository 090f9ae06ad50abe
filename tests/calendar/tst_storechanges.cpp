// The Events Calendar beside other writers of the same store: another
// process importing a calendar, and the tray's "New Event..." while the
// window's editor is open. The window follows the store and its write-back
// keeps what it did not load. The second process is this test program run
// again with a role argument.
#include "CalendarFixtures.h"

#include "calendar/ICalendar.h"
#include "common/SettingsStore.h"
#include "common/StoreWatch.h"
#include "support/TestEnvironment.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {

// Each test seeds events for one Tuesday, opens the window, changes the store behind it, then
// checks what the window shows and, where the window writes back, what the store holds.
// EventStore::gatherDay reads the store's side; texts() and dayRows() read the window's. init()
// and cleanup() run around every data row, so each row gets its own environment and window. main()
// either runs the tests or, given the import role, becomes the second process that writes to the
// same store.
const QDate kTue(2003, 1, 14);

// The UIDs end in 1, 2 and 3 so that the entries count as three separate events.
QByteArray calendarOfTuesday()
{
    QByteArray events;
    int n = 0;
    for (const char* line : {"DTSTART:20030114T100000\r\nSUMMARY:Imported one",
                             "DTSTART:20030114T130000\r\nSUMMARY:Imported two",
                             "DTSTART:20030114T160000\r\nSUMMARY:Imported three"}) {
        events += "BEGIN:VEVENT\r\nUID:store-changes-" + QByteArray::number(++n)
            + "@example.com\r\nDTSTAMP:20030101T000000Z\r\n" + line + "\r\nEND:VEVENT\r\n";
    }
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// Child: imports a file into the store CHRONVALE_HOME names, as
// "chronvale --import-ics" does beside a running instance.
int importChild(const QString& file)
{
    // The child never passes through init(), so it must set the formats and the year window itself
    // before importing.
    UseUnitedStatesFormats();
    DateFormats::setYearWindow(YearWindow::sliding(50));
    ICalendar::ImportSummary summary;
    QString error;
    return ICalendar::importFile(file, &summary, &error) ? 0 : 1;
}

// Sorting makes comparisons independent of row order but keeps duplicates, so an event stored
// twice still fails. By text, "Imported three" comes before "Imported two".
QStringList descriptionsIn(const QList<EventRow>& rows)
{
    QStringList out;
    for (const EventRow& r : rows)
        out << r.description;
    out.sort();
    return out;
}

} // namespace

class TestStoreChanges : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_services = &m_env.emplace(QDateTime(kTue, QTime(8, 0))).services(); }
    // The window goes before the environment it works in. If a test failed before open(), data()
    // is null and the delete does nothing.
    void cleanup() { delete m_window.data(); m_env.reset(); }

    void importByAnotherProcessSurvivesADelete_data()
    {
        QTest::addColumn<bool>("windowNoticedFirst");
        QTest::newRow("delete before the window notices") << false;
        QTest::newRow("delete after the window shows the import") << true;
    }
    void importByAnotherProcessSurvivesADelete()
    {
        QFETCH(bool, windowNoticedFirst);
        addEvent(kTue, "9:00 AM", "Mine");
        open();
        QCOMPARE(texts(), QStringList{"Mine"});

        const QString file = m_env->path() + "/tuesday.ics";
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(calendarOfTuesday());
        out.close();
        // QProcess hands on this process's environment, which leads the child to the same store.
        // waitForFinished() blocks without running this process's event loop, so the window cannot
        // react to the import yet; the "before the window notices" row depends on that.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--import-child", file});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList imported = {"Imported one", "Imported three", "Imported two"};
        QCOMPARE(descriptionsIn(EventStore::gatherDay(kTue)), imported + QStringList{"Mine"});

        if (windowNoticedFirst) {
            // QTRY_COMPARE runs the event loop while it waits, which gives the watch its chance.
            // One own event plus three imported ones makes 4.
            QTRY_COMPARE(texts().size(), 4);
            QCOMPARE(list()->currentItem()->text(1), QString("Mine")); // still the row the user chose
        } else {
            QCOMPARE(texts(), QStringList{"Mine"}); // nothing has run the watch yet
        }
        const QList<QTreeWidgetItem*> mine = list()->findItems("Mine", Qt::MatchExactly, 1);
        QCOMPARE(mine.size(), 1);
        list()->setCurrentItem(mine.first());
        m_window->findChild<QPushButton*>("btn_Delete")->click();

        // In the first data row the window had loaded only "Mine", so writing back its own list
        // alone would lose the three imports. The next comparison checks that the window has taken
        // them in too.
        QCOMPARE(descriptionsIn(EventStore::gatherDay(kTue)), imported);
        QCOMPARE(descriptionsIn(m_window->dayRows()), imported);
        QCOMPARE(list()->selectedItems().size(), 0);
    }

    // The editor's copy of the day is from before the tray's new event.
    void newEventFromTheTrayWhileAnEditorIsOpen_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QStringList>("tuesday");
        QTest::newRow("edit") << false << QStringList{"Dentist, checked", "Gym"};
        QTest::newRow("move to Wednesday") << true << QStringList{"Gym"};
    }
    void newEventFromTheTrayWhileAnEditorIsOpen()
    {
        QFETCH(bool, move);
        QFETCH(QStringList, tuesday);
        addEvent(kTue, "9:00 AM", "Dentist");
        open();
        bool newStored = false;
        // Plays the user while the first editor is open: stores "Gym" through a second editor,
        // then saves the first. The inner answer is set up before runForNewEvent(), whose result
        // is read as soon as it returns. The QPointer turns null if the first editor is destroyed
        // meanwhile, and then it is left alone.
        const auto answer = [&newStored, move](Tfrm_NewEvent* edit) {
            QPointer<Tfrm_NewEvent> editor(edit);
            whenEditorOpens([](Tfrm_NewEvent* fresh) {
                fresh->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("Gym");
                fresh->findChild<QPushButton*>("btn_Save")->click();
            });
            newStored = Tfrm_NewEvent::runForNewEvent(nullptr, QDateTime(kTue, QTime(15, 0)));
            if (!editor)
                return;
            if (!move)
                editor->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("Dentist, checked");
            editor->findChild<QPushButton*>("btn_Save")->click();
        };
        if (move) {
            DragRecorder drag;
            drag.attach(m_window);
            QWidget* viewport = list()->viewport();
            const QPoint from = list()->visualItemRect(list()->topLevelItem(0)).center();
            sendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
            // Moving 40 pixels with the button held exceeds Qt's default drag distance of 10, so
            // the press becomes a drag.
            sendMouse(viewport, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + QPoint(0, 40));
            QCOMPARE(drag.drags, 1);
            QVERIFY(drag.dropOn(m_window, kTue.addDays(1)));
            QVERIFY(list()->currentItem() && list()->currentItem()->isSelected());
            m_window->pop_Drop->hide();
            // The command runs once the menu has closed.
            bool answered = false;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (frm_NewEvent && frm_NewEvent->isVisible() && !answered) {
                    // Set before the call, because answer() opens a second editor and the timer
                    // may fire again during it; that editor would then be answered here too.
                    answered = true;
                    answer(frm_NewEvent);
                }
            });
            poll.start(10);
            m_window->mnu_MoveListItems->trigger();
            QTRY_VERIFY(answered);
            QTRY_VERIFY(!frm_NewEvent);
        } else {
            whenEditorOpens(answer);
            m_window->findChild<QPushButton*>("btn_Edit")->click();
        }
        QVERIFY(newStored);
        QCOMPARE(descriptionsIn(EventStore::gatherDay(kTue)), tuesday);
        QCOMPARE(descriptionsIn(m_window->dayRows()), tuesday);
        if (move)
            QCOMPARE(descriptionsIn(EventStore::gatherDay(kTue.addDays(1))), QStringList{"Dentist"});
    }

    // A change made elsewhere shows without the user's order or chosen row
    // being lost; a row chosen but not selected stays unselected.
    void followingTheStoreKeepsTheUsersPlace_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("selected") << true;
        QTest::newRow("chosen, not selected") << false;
    }
    void followingTheStoreKeepsTheUsersPlace()
    {
        QFETCH(bool, selected);
        addEvent(kTue, "9:00 AM", "Banana");
        addEvent(kTue, "10:00 AM", "Apple");
        addEvent(kTue, "11:00 AM", "Cherry");
        open();
        m_window->lsv_EventsColumnClick(1);
        QCOMPARE(texts(), (QStringList{"Apple", "Banana", "Cherry"}));
        // setCurrentItem() also selects the row; clearSelection() then drops the selection but
        // leaves the row current.
        list()->setCurrentItem(list()->findItems("Cherry", Qt::MatchExactly, 1).first());
        if (!selected)
            list()->clearSelection();

        // 7:00 AM would come first by time but comes second by description, so its place shows
        // which order survived. Cherry moves from index 2 to 3, so restoring the row by index
        // would fail.
        addEvent(kTue, "7:00 AM", "Avocado");
        StoreWatch::instance().check();
        QCOMPARE(texts(), (QStringList{"Apple", "Avocado", "Banana", "Cherry"}));
        QCOMPARE(m_window->selectedDate(), kTue);
        QCOMPARE(list()->currentItem()->text(1), QString("Cherry"));
        QCOMPARE(list()->currentItem()->isSelected(), selected);
    }

private:
    void open()
    {
        m_window = new Tfrm_Events(nullptr);
        m_window->show();
    }
    QTreeWidget* list() { return m_window->findChild<QTreeWidget*>("lsv_Events"); }
    QStringList texts()
    {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out << list()->topLevelItem(i)->text(1);
        return out;
    }

    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    QPointer<Tfrm_Events> m_window;
};

int main(int argc, char* argv[])
{
    // Checked before a QApplication exists, so the child runs on QCoreApplication and needs no
    // display.
    if (argc == 3 && qstrcmp(argv[1], "--import-child") == 0) {
        QCoreApplication app(argc, argv);
        return importChild(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestStoreChanges test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storechanges.moc"
