// The Events Calendar's own controls as a screen reader sees them: the month
// grid and the icon palette, tables of named cells whose current cell is both
// the selection and the focus; the day list with its hidden columns.
#include "CalendarFixtures.h"

#include "calendar/IconPaletteGrid.h"
#include "calendar/IconSet.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {

// Row 2, column 2 of the table, since the week row above the 5th begins on Sunday, December 29,
// 2002. The dates, weekday names and cell positions expected in the tests below are worked out
// from this day, so changing it means recomputing them.
const QDate kToday(2003, 1, 14); // a Tuesday

// Qt keeps one interface per widget and owns it, so callers don't delete the result and asking
// twice gives the same pointer. The tests rely on that when they compare interfaces by address.
QAccessibleInterface* accessible(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w);
}

// Takes null, so a cell or header that isn't found shows up as "(none)" in a failed comparison
// instead of crashing the run. Callers pass value(0) of a header list for the same reason: an
// empty list gives null.
QString name(QAccessibleInterface* iface)
{
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("(none)");
}

// Presses Tab until the control has the focus; false when a whole round
// never reaches it.
bool tabTo(QWidget* window, const char* control)
{
    // Focus is tested before each press, so no key is sent when the control already has it. The
    // limit of 40 ends the loop in a window where Tab goes round without meeting the name.
    for (int i = 0; i < 40; ++i) {
        QWidget* focus = window->focusWidget();
        if (focus && focus->objectName() == QLatin1String(control))
            return true;
        // The key goes to the widget that has the focus, as a real one would, so a control that
        // swallows Tab is noticed. The window itself gets it while nothing has the focus.
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return false;
}

} // namespace

// Drives a real Tfrm_Events and compares what its accessible interfaces report with the window's
// selection and the event store. Qt Test calls init and cleanup around each test and each data
// row, so a test starts from a new environment with the clock at 10:00 on kToday. A test seeds
// events, holidays or icon files first, then calls open(), then acts through keys or the
// accessible press action. Focus matters throughout: keys and focused states need the active
// window that open() waits for.
class TestCalendarAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // Emplacing replaces the whole environment, and m_services points into it, so the pointer is
    // good just until cleanup resets m_env.
    void init() { m_services = &m_env.emplace(QDateTime(kToday, QTime(10, 0))).services(); }
    void cleanup()
    {
        // The window goes before the environment it was opened in. Clearing the pointer matters
        // because a test may never call open(), as with iconsCarryTheirNames: cleanup then deletes
        // null, not the previous test's window again.
        delete m_window;
        m_window = nullptr;
        m_env.reset();
    }

    void monthGridIsATableOfDates()
    {
        // Today gets a holiday, a one-day event and a weekly one, so its name must join all the
        // parts and count both kinds of event. The 15th has one event, for the singular wording,
        // and the 16th has none, for the bare date.
        setHoliday(kToday, "Festival");
        addEvent(kToday, "9:00 AM", "Dentist");
        addEvent(kToday, "2:00 PM", "Tea", "ddd");
        addEvent(kToday.addDays(1), "9:00 AM", "Post");
        open();
        QAccessibleInterface* grid = accessible(m_window->Grid1);
        QCOMPARE(grid->role(), QAccessible::Table);
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 7);
        // Six week rows. The weekday headings are not counted here, though they are children of
        // the grid.
        QCOMPARE(table->rowCount(), 6);
        const QStringList days = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(table->columnDescription(c), days.at(c));
            QCOMPARE(grid->child(c)->role(), QAccessible::ColumnHeader);
            QCOMPARE(name(grid->child(c)), days.at(c));
        }

        // Today is selected and has the focus: its cell says so and names it.
        QAccessibleInterface* today = table->cellAt(2, 2);
        QCOMPARE(name(today), QString("Tuesday, January 14, 2003, Festival, 2 events, marked with a dot"));
        // Compared by address, so the grid must hand out the same interface for a cell each time,
        // whether it is reached by position, focus, selection or index.
        QCOMPARE(grid->focusChild(), today);
        QVERIFY(today->state().focused && today->state().selected);
        QCOMPARE(table->selectedCells(), QList<QAccessibleInterface*>{today});
        QCOMPARE(name(today->tableCellInterface()->columnHeaderCells().value(0)), QString("Tuesday"));
        // Children are the seven headings, then the cells row by row: 7 + 2 * 7 + 2 = 23 for
        // today. The next check goes back from that index to the cell.
        QCOMPARE(grid->indexOfChild(today), 7 + 2 * 7 + 2);
        QCOMPARE(grid->child(grid->indexOfChild(today)), today);

        QCOMPARE(name(table->cellAt(2, 3)), QString("Wednesday, January 15, 2003, 1 event, marked with a dot"));
        QCOMPARE(name(table->cellAt(2, 4)), QString("Thursday, January 16, 2003"));
        QCOMPARE(name(table->cellAt(0, 0)), QString("Sunday, December 29, 2002"));
        QVERIFY(!table->cellAt(2, 3)->state().selected);
        // cellRect takes the column first and counts the heading row, so its row 3 is the table's
        // row 2. Both calls mean January 15.
        const QRect cell = m_window->Grid1->cellRect(3, 3);
        // Accessible rectangles are in screen coordinates, hence mapToGlobal. childAt below takes
        // screen coordinates too.
        QCOMPARE(table->cellAt(2, 3)->rect(), QRect(m_window->Grid1->mapToGlobal(cell.topLeft()), cell.size()));
        QCOMPARE(grid->childAt(table->cellAt(2, 3)->rect().center().x(), table->cellAt(2, 3)->rect().center().y()),
                 table->cellAt(2, 3));
    }

    void keysMoveTheAccessibleFocus_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QDate>("reached");
        QTest::newRow("right") << kToday << int(Qt::Key_Right) << QDate(2003, 1, 15);
        QTest::newRow("left") << kToday << int(Qt::Key_Left) << QDate(2003, 1, 13);
        QTest::newRow("down") << kToday << int(Qt::Key_Down) << QDate(2003, 1, 21);
        QTest::newRow("up") << kToday << int(Qt::Key_Up) << QDate(2003, 1, 7);
        // A grey day of the month before: the grid turns to December.
        QTest::newRow("into the month before") << QDate(2003, 1, 1) << int(Qt::Key_Left) << QDate(2002, 12, 31);
    }
    void keysMoveTheAccessibleFocus()
    {
        QFETCH(QDate, start);
        QFETCH(int, key);
        QFETCH(QDate, reached);
        // Must come before open(), as the window starts with today selected; that is how each row
        // gets its starting date.
        m_env->setToday(start);
        open();
        QTest::keyClick(m_window->Grid1, Qt::Key(key));
        QCOMPARE(m_window->selectedDate(), reached);

        // No events or holidays are seeded here, so a cell's name is just its long date.
        const QString expected = DateFormats::format("dddddd", reached);
        QAccessibleInterface* focused = accessible(m_window->Grid1)->focusChild();
        QCOMPARE(name(focused), expected);
        QVERIFY(focused->state().focused && focused->state().selected);
        // The list must hold this one cell: after a move the old cell may not stay selected beside
        // the new one.
        QCOMPARE(accessible(m_window->Grid1)->tableInterface()->selectedCells(), QList<QAccessibleInterface*>{focused});
    }

    void pressActionSelectsTheDate_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QDate>("selected");
        QTest::addColumn<QString>("month");
        QTest::newRow("same month") << 3 << 3 << QDate(2003, 1, 22) << "January 2003";
        // Row 4 starts on January 26, so column 6 is February 1. Pressing it must select the date
        // and also turn the grid to its month.
        QTest::newRow("grey day of the next month") << 4 << 6 << QDate(2003, 2, 1) << "February 2003";
    }
    void pressActionSelectsTheDate()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QDate, selected);
        QFETCH(QString, month);
        open();
        QAccessibleInterface* cell = accessible(m_window->Grid1)->tableInterface()->cellAt(row, column);
        QAccessibleActionInterface* action = cell->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_window->selectedDate(), selected);
        QCOMPARE(m_window->findChild<QLabel*>("pnl_Date")->text(), month);
        // The focused cell is asked for again after the press, because turning the month puts
        // dates at other positions: February 1 was in row 4 of January's layout.
        QCOMPARE(name(accessible(m_window->Grid1)->focusChild()), DateFormats::format("dddddd", selected));
    }

    void iconsCarryTheirNames()
    {
        const QString folder = m_env->path() + "/icons";
        QVERIFY(QDir().mkpath(folder));
        // The gaps are deliberate: positions in the palette follow the files present, while names
        // follow the file numbers. Number 60 has no name of its own and falls back to "Icon 60".
        for (int n : {0, 1, 5, 60})
            writeIcon(folder, n, Qt::blue);
        const QList<QImage> icons = IconSet::load(folder);
        IconPaletteGrid palette;
        palette.setImages(icons);
        QCOMPARE(palette.cellName(0), QString("No icon"));
        QCOMPARE(palette.cellName(1), QString("Birthday"));
        QCOMPARE(palette.cellName(2), QString("Payment")); // file 5, the third present
        QCOMPARE(palette.cellName(3), QString("Icon 60"));
        QCOMPARE(palette.cellName(4), QString("Empty"));
        // 109 is the last of the 11 x 10 cells; those past the loaded images are still named.
        QCOMPARE(palette.cellName(109), QString("Empty"));
    }

    // The palette of "Customize Selected Date": a table of icon names; the
    // press action, and Enter, give the selected date the icon.
    void paletteIsATableOfIcons()
    {
        // The icon files are written before the window opens, so they are there whenever it loads
        // them.
        QVERIFY(QDir().mkpath(IconSet::folder()));
        for (int n = 0; n < 4; ++n)
            writeIcon(IconSet::folder(), n, Qt::red);
        open();
        m_window->findChild<QPushButton*>("btn_Icons")->click();
        IconPaletteGrid* palette = m_window->Grid2;
        QAccessibleInterface* grid = accessible(palette);
        QCOMPARE(grid->role(), QAccessible::Table);
        QAccessibleTableInterface* table = grid->tableInterface();
        QCOMPARE(table->columnCount(), 11);
        QCOMPARE(table->rowCount(), 10);
        // 11 x 10 cells and nothing else, so here a child's index is row * 11 + column, without
        // the offset of 7 that the month grid has.
        QCOMPARE(grid->childCount(), 110); // no header row
        QCOMPARE(name(table->cellAt(0, 0)), QString("No icon"));
        QCOMPARE(name(table->cellAt(0, 3)), QString("Travel"));
        QVERIFY(table->cellAt(9, 0)->state().offscreen); // scrolled out of view

        // One press does both things: it moves the current cell and stores the icon for the
        // selected date, which is still kToday.
        table->cellAt(0, 2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(palette->currentIndex(), 2);
        QCOMPARE(EventStore::dayIconForPalette(kToday), 2);

        palette->setFocus();
        QVERIFY(palette->hasFocus());
        // The press left index 2 current, so Right leads to index 3 in the same row.
        QTest::keyClick(palette, Qt::Key_Right);
        QCOMPARE(grid->focusChild(), table->cellAt(0, 3));
        QVERIFY(table->cellAt(0, 3)->state().focused);
        QCOMPARE(EventStore::dayIconForPalette(kToday), 2); // moving alone changes nothing
        QTest::keyClick(palette, Qt::Key_Return);
        QCOMPARE(EventStore::dayIconForPalette(kToday), 3);
    }

    // The hidden columns carry the rest of each event row: what a screen
    // reader finds there reads as words, never as a format code.
    void dayListReadsAsWords()
    {
        // The two rows differ in key form: the default is a one-day event, "ddd" a weekly one.
        // Their times put them in rows 0 and 1.
        addEvent(kToday, "9:00 AM", "Dentist");
        addEvent(kToday, "2:00 PM", "Tea", "ddd");
        open();
        QAccessibleInterface* list = accessible(m_window->findChild<QTreeWidget*>("lsv_Events"));
        QCOMPARE(name(list), QString("Events of the day"));
        QAccessibleTableInterface* table = list->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c) {
            // Headings are reached through the cells of the first row, so the list must not be
            // empty here.
            const QList<QAccessibleInterface*> header = table->cellAt(0, c)->tableCellInterface()->columnHeaderCells();
            headers << name(header.value(0));
        }
        QCOMPARE(headers, QStringList({"Time", "Description", "Location", "Date", "Day Before", "Week Before",
                                       "2 Weeks Before", "Month Before", "Frequency", "Day shown"}));
        // Column 8 is "Frequency". Its accessible name is the wording, while the item's own text
        // stays the code, as the last check shows for the weekly row.
        QCOMPARE(name(table->cellAt(0, 8)), QString("This Day Only"));
        QCOMPARE(name(table->cellAt(1, 8)), QString("Weekly"));
        QCOMPARE(name(table->cellAt(1, 9)), QString("1/14/2003"));
        // The list itself still keeps the row as stored.
        QCOMPARE(m_window->findChild<QTreeWidget*>("lsv_Events")->topLevelItem(1)->text(8), QString("ddd"));
    }

    // Without a mouse: through the months, then a new event, an edit and a
    // delete, every step from the keyboard.
    void keyboardAlone()
    {
        open();
        QTest::keyClick(m_window->Grid1, Qt::Key_Right);
        QCOMPARE(m_window->selectedDate(), QDate(2003, 1, 15));
        QVERIFY(tabTo(m_window, "btn_ForwardMonth"));
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Space);
        // Turning the month keeps the day number: January 15 becomes February 15. Down then adds a
        // week and gives the 22nd.
        QCOMPARE(m_window->selectedDate(), QDate(2003, 2, 15));
        QVERIFY(tabTo(m_window, "Grid1"));
        QTest::keyClick(m_window->Grid1, Qt::Key_Down);
        const QDate day(2003, 2, 22);
        QCOMPARE(m_window->selectedDate(), day);

        QVERIFY(tabTo(m_window, "btn_New"));
        bool saved = false;
        // Has to be set up before the key that opens the editor, because that key press doesn't
        // return until the modal editor closes. This also keeps the reference to saved valid while
        // the callback runs.
        whenEditorOpens([&saved](Tfrm_NewEvent* dlg) {
            // The editor starts in the description.
            if (dlg->focusWidget() != dlg->findChild<QPlainTextEdit*>("txt_Description")) {
                // The editor must be closed on this path too, or its modal loop would keep the
                // test waiting. saved stays false, so the check after the key press fails.
                dlg->findChild<QPushButton*>("btn_Cancel")->click();
                return;
            }
            QTest::keyClicks(dlg->findChild<QPlainTextEdit*>("txt_Description"), "Dentist");
            saved = tabTo(dlg, "btn_Save");
            QTest::keyClick(dlg->focusWidget(), Qt::Key_Space);
        });
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Space);
        QVERIFY(saved);
        // value(0) gives an empty row when nothing was stored, so a lost event fails the
        // comparison instead of reading past the end.
        QCOMPARE(EventStore::gatherDay(day).value(0).description, QString("Dentist"));

        QVERIFY(tabTo(m_window, "btn_Edit"));
        whenEditorOpens([](Tfrm_NewEvent* dlg) {
            // End puts the cursor behind the existing text, so the typing adds to "Dentist"
            // wherever the editor had placed it.
            QTest::keyClick(dlg->findChild<QPlainTextEdit*>("txt_Description"), Qt::Key_End);
            QTest::keyClicks(dlg->findChild<QPlainTextEdit*>("txt_Description"), " at noon");
            if (tabTo(dlg, "btn_Save"))
                QTest::keyClick(dlg->focusWidget(), Qt::Key_Space);
            else
                dlg->findChild<QPushButton*>("btn_Cancel")->click();
        });
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Space);
        QCOMPARE(EventStore::gatherDay(day).value(0).description, QString("Dentist at noon"));

        QVERIFY(tabTo(m_window, "btn_Delete"));
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Space);
        // Checked in the store and in the list, so neither a row left on screen nor an event left
        // behind goes unnoticed.
        QVERIFY(EventStore::gatherDay(day).isEmpty());
        QCOMPARE(m_window->findChild<QTreeWidget*>("lsv_Events")->topLevelItemCount(), 0);
    }

private:
    // Call it after seeding. It waits until the window is active, since a widget has no keyboard
    // focus before that, and checks that the month grid is where the focus starts.
    void open()
    {
        m_window = new Tfrm_Events(nullptr);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QVERIFY(m_window->Grid1->hasFocus());
    }

    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    Tfrm_Events* m_window = nullptr;
};

QTEST_MAIN(TestCalendarAccessibility)
#include "tst_calendaraccessibility.moc"
