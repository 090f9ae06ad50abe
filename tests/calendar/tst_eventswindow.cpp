/*
 * Drives the calendar window as a user would, with clicks, keys and menu commands, and checks the
 * selected date, the captions, the grid, the pop-up menu and the saved preferences. Most tests
 * first write settings or events, then call open(), and read the result from the window or from an
 * image the grid is rendered into. The clock is set to 10:00 on kToday, so what counts as today
 * does not depend on the real date. open() keeps the window in m_window, which label() and
 * cleanup() use. Grid cells are addressed as column, then row, with row 0 as the header and the
 * weeks in rows 1 to 6.
 */
#include "CalendarFixtures.h"

#include "common/ColorNumbers.h"
#include "common/SettingsStore.h"
#include "common/ToolCommands.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace fixtures;
using namespace ColorNumbers;

namespace {
const QDate kToday(2003, 1, 14); // a Tuesday
}

class TestEventsWindow : public QObject
{
    Q_OBJECT

private slots:
    // Sets the clock before a window exists. The pointer leads to the services of this
    // environment, so it is good only until cleanup() resets m_env.
    void init() { m_services = &m_env.emplace(QDateTime(kToday, QTime(10, 0))).services(); }
    void cleanup()
    {
        // The window goes first, while the environment it works in still exists. If a test has
        // already closed it, the QPointer is null and the delete does nothing.
        delete m_window.data();
        // The command table outlives a test, while the functions put into it capture that test's
        // local variables by reference. Emptying it keeps a later test from calling into variables
        // that are gone.
        ToolCommands::table() = {};
        m_env.reset();
    }

    void opensOnTodayWithItsControls()
    {
        Tfrm_Events* w = open();
        QCOMPARE(w->windowTitle(), QString("Events Calendar"));
        QVERIFY(w->isWindow());
        QCOMPARE(frm_Events, w);
        for (const char* name : {"btn_BackYear", "btn_BackMonth", "pnl_Date", "btn_ForwardMonth", "btn_ForwardYear",
                                 "Grid1", "btn_BackDay", "pnl_Day", "btn_ForwardDay", "lsv_Events", "gbx_Custom",
                                 "btn_Icons", "btn_Delete", "btn_Edit", "btn_New", "btn_Close", "pop_Cal",
                                 "pop_Events"}) {
            QVERIFY2(w->findChild<QObject*>(name), name);
        }
        QVERIFY(!w->findChild<QWidget*>("gbx_Custom")->isVisible());
        QCOMPARE(w->selectedDate(), kToday);
        QCOMPARE(label("pnl_Date")->text(), QString("January 2003"));
        QCOMPARE(label("pnl_Day")->text(), QString("Tuesday, January 14"));
        // 1 January 2003 is a Wednesday, so row 1 begins with Sunday 29 December. Row 2 begins
        // with the 5th and row 3 with the 12th, which puts Tuesday the 14th in row 3, column 2.
        QCOMPARE(w->Grid1->row(), 3);
        QCOMPARE(w->Grid1->col(), 2);
        auto* list = w->findChild<QTreeWidget*>("lsv_Events");
        QCOMPARE(list->columnCount(), 10);
        QCOMPARE(list->headerItem()->text(8), QString("Type"));
        QCOMPARE(list->headerItem()->text(9), QString("ddddd"));
        // Columns 4 to 9 hold data for the code and stay hidden; the user sees columns 0 to 3.
        for (int c = 4; c < 10; ++c)
            QVERIFY(list->isColumnHidden(c));
        // The four columns fit the list: an empty day does not scroll sideways.
        for (int c = 0; c < 4; ++c)
            QVERIFY(list->columnWidth(c) > 0);
        QVERIFY(list->header()->length() <= list->viewport()->width());
    }

    void closingDropsTheGlobal()
    {
        Tfrm_Events* w = open();
        QPointer<Tfrm_Events> guard(w);
        w->findChild<QPushButton*>("btn_Close")->click();
        // The window is not necessarily gone when click() returns, so the check lets events run
        // until the guard turns null. Only then is the global expected to be cleared.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(frm_Events, nullptr);
    }

    void goesWithItsOwner()
    {
        auto* owner = new QWidget;
        auto* w = new Tfrm_Events(owner);
        QPointer<Tfrm_Events> guard(w);
        // Without a Qt parent the window is not deleted as a child of its owner, so the link to
        // the owner has to be kept in another way. The guard shows that it works.
        QVERIFY(w->parent() == nullptr); // a taskbar entry of its own
        delete owner;
        QVERIFY(guard.isNull());
    }

    void cellDates_data()
    {
        // The expected dates follow from one sum: the first of the shown month, minus its weekday
        // column (Sunday is 0), plus 7 for each row after row 1, plus the column. For August 2003
        // the 1st is in column 5, so row 1, column 0 is 27 July, and row 6, column 0 is 35 days
        // later, 31 August.
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("inMonth");
        QTest::addColumn<int>("day");
        // June 2003 starts on a Sunday: no days of May in the first week.
        QTest::newRow("1st on Sunday") << QDate(2003, 6, 10) << 0 << 1 << QDate(2003, 6, 1) << true << 1;
        QTest::newRow("1st on Sunday, last day") << QDate(2003, 6, 10) << 1 << 5 << QDate(2003, 6, 30) << true << 30;
        QTest::newRow("1st on Sunday, next month") << QDate(2003, 6, 10) << 2 << 5 << QDate(2003, 7, 1) << false << 1;
        QTest::newRow("1st on Sunday, row 6") << QDate(2003, 6, 10) << 6 << 6 << QDate(2003, 7, 12) << false << 12;
        // August 2003: 31 days from a Friday fill all six weeks.
        QTest::newRow("Friday start, before") << QDate(2003, 8, 5) << 0 << 1 << QDate(2003, 7, 27) << false << 27;
        QTest::newRow("Friday start, 1st") << QDate(2003, 8, 5) << 5 << 1 << QDate(2003, 8, 1) << true << 1;
        QTest::newRow("Friday start, 31st") << QDate(2003, 8, 5) << 0 << 6 << QDate(2003, 8, 31) << true << 31;
        QTest::newRow("Friday start, after") << QDate(2003, 8, 5) << 1 << 6 << QDate(2003, 9, 1) << false << 1;
        // March 2003: 31 days from a Saturday.
        QTest::newRow("Saturday start, 1st") << QDate(2003, 3, 5) << 6 << 1 << QDate(2003, 3, 1) << true << 1;
        QTest::newRow("Saturday start, 31st") << QDate(2003, 3, 5) << 1 << 6 << QDate(2003, 3, 31) << true << 31;
        QTest::newRow("Saturday start, February") << QDate(2003, 3, 5) << 5 << 1 << QDate(2003, 2, 28) << false << 28;
        // January: the previous month is December of the year before.
        QTest::newRow("January") << QDate(2003, 1, 14) << 0 << 1 << QDate(2002, 12, 29) << false << 29;
        QTest::newRow("December") << QDate(2003, 12, 1) << 6 << 6 << QDate(2004, 1, 10) << false << 10;
        // The header row still yields a date.
        QTest::newRow("header") << QDate(2003, 6, 10) << 3 << 0 << QDate(2003, 5, 28) << false << 28;
    }
    void cellDates()
    {
        QFETCH(QDate, shown);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QDate, date);
        QFETCH(bool, inMonth);
        QFETCH(int, day);
        Tfrm_Events* w = open();
        w->setSelectedDate(shown);
        // CellDate() depends on the month shown, so the date has to be selected before the cell is
        // asked for.
        const MonthLayout::Cell cell = w->CellDate(column, row);
        QCOMPARE(cell.date, date);
        QCOMPARE(cell.inShownMonth, inMonth);
        QCOMPARE(cell.day, day);
        // The selected date's cell is the current one.
        QCOMPARE(w->CellDate(w->Grid1->col(), w->Grid1->row()).date, shown);
    }

    void monthStepsKeepTheDayOrTakeTheLast_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QDate>("to");
        // February has no 31st, so the step stops at its last day rather than running on into
        // March. The leap-year row below ends on the 29th for the same reason.
        QTest::newRow("31 Jan + month") << QDate(2003, 1, 31) << "btn_ForwardMonth" << QDate(2003, 2, 28);
        QTest::newRow("31 Jan + month, leap") << QDate(2004, 1, 31) << "btn_ForwardMonth" << QDate(2004, 2, 29);
        QTest::newRow("31 Mar - month") << QDate(2003, 3, 31) << "btn_BackMonth" << QDate(2003, 2, 28);
        QTest::newRow("29 Feb + year") << QDate(2004, 2, 29) << "btn_ForwardYear" << QDate(2005, 2, 28);
        QTest::newRow("back year") << QDate(2003, 1, 14) << "btn_BackYear" << QDate(2002, 1, 14);
        QTest::newRow("back day over the month") << QDate(2003, 3, 1) << "btn_BackDay" << QDate(2003, 2, 28);
        QTest::newRow("forward day over the year") << QDate(2003, 12, 31) << "btn_ForwardDay" << QDate(2004, 1, 1);
    }
    void monthStepsKeepTheDayOrTakeTheLast()
    {
        QFETCH(QDate, from);
        QFETCH(QString, button);
        QFETCH(QDate, to);
        Tfrm_Events* w = open();
        w->setSelectedDate(from);
        w->findChild<QToolButton*>(button)->click();
        QCOMPARE(w->selectedDate(), to);
        // Besides the selected date, the grid's current cell and the month caption have to follow,
        // also when the step leaves the month or the year.
        QCOMPARE(w->CellDate(w->Grid1->col(), w->Grid1->row()).date, to);
        QCOMPARE(label("pnl_Date")->text(), DateFormats::format("mmmm yyyy", to));
    }

    void doubleClickOnAPanelGoesToToday()
    {
        Tfrm_Events* w = open();
        w->setSelectedDate(QDate(1999, 5, 5));
        QTest::mouseDClick(label("pnl_Day"), Qt::LeftButton);
        QCOMPARE(w->selectedDate(), kToday);
        // The first double click has already gone back to today. Without moving away again, the
        // second check would pass even if the month panel did nothing.
        w->setSelectedDate(QDate(1999, 5, 5));
        QTest::mouseDClick(label("pnl_Date"), Qt::LeftButton);
        QCOMPARE(w->selectedDate(), kToday);
    }

    void clickingAGreyDaySwitchesMonthAndLoadsIt()
    {
        addEvent(QDate(2003, 2, 1), "9:00 AM", "Ski trip");
        Tfrm_Events* w = open();
        int c = 0, r = 0;
        // findCell() fills in the column and row at which the shown month's grid has the date. The
        // grid runs past the month at both ends, so a day of February can be found while January
        // is shown.
        QVERIFY(findCell(w, QDate(2003, 2, 1), &c, &r));
        QVERIFY(!w->CellDate(c, r).inShownMonth);
        QTest::mouseClick(w->Grid1, Qt::LeftButton, {}, cellCenter(w, c, r));
        QCOMPARE(w->selectedDate(), QDate(2003, 2, 1));
        QCOMPARE(label("pnl_Date")->text(), QString("February 2003"));
        // In January's grid 1 February was in row 5; in February's own grid it is the Saturday of
        // the first week. The selection has to move to the new cell, not stay under the mouse.
        QCOMPARE(w->Grid1->row(), 1);
        QCOMPARE(w->Grid1->col(), 6);
        QCOMPARE(w->dayRows().size(), 1);
        QCOMPARE(w->dayRows().at(0).description, QString("Ski trip"));
    }


    // A double click arrives as a press, a release, a double-click press and a
    // release; the first press already switched the month under the mouse.
    void doubleClickingAGreyDayStaysOnIt_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::newRow("next month") << QDate(2003, 2, 1);
        QTest::newRow("previous month") << QDate(2002, 12, 31);
        QTest::newRow("shown month") << QDate(2003, 1, 22);
    }
    void doubleClickingAGreyDayStaysOnIt()
    {
        QFETCH(QDate, day);
        Tfrm_Events* w = open();
        int c = 0, r = 0;
        QVERIFY(findCell(w, day, &c, &r));
        const QPoint at = cellCenter(w, c, r);
        QTest::mouseClick(w->Grid1, Qt::LeftButton, {}, at);
        // The double-click press is sent by hand, so the grid gets exactly one plain click before
        // it and one release after it, at the same point.
        QMouseEvent second(QEvent::MouseButtonDblClick, at, w->Grid1->mapToGlobal(at), Qt::LeftButton,
                           Qt::LeftButton, {});
        QApplication::sendEvent(w->Grid1, &second);
        QTest::mouseRelease(w->Grid1, Qt::LeftButton, {}, at);
        // After the first click the same cell can stand for another day. For 1 February the cell
        // is column 6, row 5, which in February's grid is 1 March. The selection must stay on 1
        // February, while the pop-up date becomes 1 March.
        QCOMPARE(w->selectedDate(), day);
        QCOMPARE(w->popupDate(), w->CellDate(c, r).date); // the press still sets the pop-up date
    }

    void clickingADayOfTheMonthLoadsIt()
    {
        addEvent(QDate(2003, 1, 20), "9:00 AM", "Dentist");
        // Colour numbers keep red in the lowest byte, then green, then blue. 65535 is 255 + 255 *
        // 256, so red and green are full and blue is 0, which gives the yellow checked below.
        WriteSetting("Events\\1/20/2003", "CalColor", "65535");
        Tfrm_Events* w = open();
        int c = 0, r = 0;
        QVERIFY(findCell(w, QDate(2003, 1, 20), &c, &r));
        QTest::mouseClick(w->Grid1, Qt::LeftButton, {}, cellCenter(w, c, r));
        QCOMPARE(w->selectedDate(), QDate(2003, 1, 20));
        QCOMPARE(w->dayRows().size(), 1);
        QCOMPARE(label("pnl_Day")->palette().color(QPalette::Window), QColor(255, 255, 0));
    }

    void arrowKeysMoveTheSelection()
    {
        Tfrm_Events* w = open();
        w->setSelectedDate(QDate(2003, 1, 31)); // a Friday
        w->Grid1->setFocus();
        QTest::keyClick(w->Grid1, Qt::Key_Left);
        QCOMPARE(w->selectedDate(), QDate(2003, 1, 30));
        // Up moves by a whole week, from the 30th to the 23rd, while Left and Right move by one
        // day.
        QTest::keyClick(w->Grid1, Qt::Key_Up);
        QCOMPARE(w->selectedDate(), QDate(2003, 1, 23));
        w->setSelectedDate(QDate(2003, 1, 31));
        QTest::keyClick(w->Grid1, Qt::Key_Right); // a grey day of February
        QCOMPARE(w->selectedDate(), QDate(2003, 2, 1));
        QCOMPARE(label("pnl_Date")->text(), QString("February 2003"));
    }

    // The painting rules on real store content, decided for each cell.
    void paintingRules_data()
    {
        // A row gives the selected date, the cell looked at, the settings written first and the
        // look expected. Where a colour is set, the text turns white on the dark backgrounds, such
        // as 255 (red), and black on the light ones, such as 65535 (yellow).
        QTest::addColumn<QDate>("selected");
        QTest::addColumn<QDate>("cell");
        QTest::addColumn<QStringList>("writes"); // path|name|value
        QTest::addColumn<int>("background");
        QTest::addColumn<int>("text");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("todayFrame");

        const QDate jan20(2003, 1, 20);
        QTest::newRow("red Sunday") << jan20 << QDate(2003, 1, 5) << QStringList{"Events\\1/5/2003|CalColor|255"}
                                    << 255 << kWhite << false << false;
        QTest::newRow("yellow Sunday") << jan20 << QDate(2003, 1, 12)
                                       << QStringList{"Events\\1/12/2003|CalColor|65535"} << 65535 << kBlack << false
                                       << false;
        // The day's colour keeps the background and the holiday takes over the text. The green
        // 32768 comes from the preference; the next row sets none and expects red.
        QTest::newRow("holiday on red") << jan20 << QDate(2003, 1, 5)
                                        << QStringList{"Events\\1/5/2003|CalColor|255", "Holidays\\2003\\1/5||Feast",
                                                       "Preferences|Holiday Color|32768"}
                                        << 255 << 32768 << false << false;
        QTest::newRow("holiday on a weekday") << jan20 << QDate(2003, 1, 1)
                                              << QStringList{"Holidays\\2003\\1/1||New Year"} << kWhite << kRed
                                              << false << false;
        // The holiday is still in the store, but with the preference set to No the cell looks like
        // a plain weekday.
        QTest::newRow("holidays hidden") << jan20 << QDate(2003, 1, 1)
                                         << QStringList{"Holidays\\2003\\1/1||New Year",
                                                        "Preferences|Show Holidays|No"}
                                         << kWhite << kBlack << false << false;
        QTest::newRow("weekly colour in the month") << jan20 << QDate(2003, 1, 8)
                                                    << QStringList{"Events\\Wed|CalColor|8421504"} << 8421504
                                                    << kBlack << false << false;
        // 5 February 2003 is a Wednesday outside the shown month. A stored colour wins over the
        // grey of such days, and the repeating keys count there as well.
        QTest::newRow("weekly colour on a grey day") << jan20 << QDate(2003, 2, 5)
                                                     << QStringList{"Events\\Wed|CalColor|8421504"} << 8421504
                                                     << kBlack << false << false;
        QTest::newRow("weekly colour before the month") << jan20 << QDate(2002, 12, 31)
                                                        << QStringList{"Events\\Tue|CalColor|8421504"} << 8421504
                                                        << kBlack << false << false;
        // The key "9" stands for the 9th of a month, "1/9" for 9 January of a year and "1/9/2003"
        // for that one day. 9 January 2003 matches all three forms, which is why it is used for
        // these rows.
        QTest::newRow("monthly colour") << jan20 << QDate(2003, 1, 9) << QStringList{"Events\\9|CalColor|128"} << 128
                                        << kWhite << false << false;
        QTest::newRow("yearly colour") << jan20 << QDate(2003, 1, 9) << QStringList{"Events\\1/9|CalColor|16711680"}
                                       << 16711680 << kWhite << false << false;
        // Both keys match the day; the green of the one-day key has to win over the blue of the
        // yearly key.
        QTest::newRow("one-day colour first") << jan20 << QDate(2003, 1, 9)
                                              << QStringList{"Events\\1/9|CalColor|16711680",
                                                             "Events\\1/9/2003|CalColor|65280"}
                                              << 65280 << kBlack << false << false;
        QTest::newRow("grey day") << jan20 << QDate(2003, 2, 7) << QStringList{} << k3DLight << kBlack << false
                                  << false;
        // 18 January 2003 is a Saturday. With no preference written, weekend cells use the
        // system's tooltip colours; the row after this one replaces the background by a colour of
        // the user's.
        QTest::newRow("weekend") << jan20 << QDate(2003, 1, 18) << QStringList{} << kTooltipBack << kTooltipText
                                 << false << false;
        QTest::newRow("own weekend colour") << jan20 << QDate(2003, 1, 18)
                                            << QStringList{"Preferences|Weekend Back Color|8388736"} << 8388736
                                            << kWhite << false << false;
        QTest::newRow("today, not selected") << jan20 << kToday << QStringList{} << kWhite << kBlack << false
                                             << true;
        // A selected day without a colour gets the system's highlight colours. In the row after
        // this one the day's own colour stays, and only the focus rectangle marks the selection.
        QTest::newRow("today, selected") << kToday << kToday << QStringList{} << kHighlight << kHighlightText << true
                                         << true;
        QTest::newRow("selected with a colour") << jan20 << jan20 << QStringList{"Events\\1/20/2003|CalColor|255"}
                                                << 255 << kWhite << true << false;
    }
    void paintingRules()
    {
        QFETCH(QDate, selected);
        QFETCH(QDate, cell);
        QFETCH(QStringList, writes);
        QFETCH(int, background);
        QFETCH(int, text);
        QFETCH(bool, focus);
        QFETCH(bool, todayFrame);
        for (const QString& w : writes) {
            // Empty parts are kept, so "Holidays\2003\1/1||New Year" splits into the path, an
            // empty value name and the text. The holiday's name is therefore stored under the
            // empty value name of its key.
            const QStringList parts = w.split('|');
            WriteSetting(parts.at(0), parts.at(1), parts.at(2));
        }
        Tfrm_Events* w = open();
        w->setSelectedDate(selected);
        int c = 0, r = 0;
        QVERIFY(findCell(w, cell, &c, &r));
        // Asks for the decision about the cell, not for pixels, so the colours can be compared as
        // numbers. What reaches the screen is left to paintedPixels().
        const CellLook look = w->cellLookAt(c, r);
        QCOMPARE(look.background, background);
        QCOMPARE(look.text, text);
        QCOMPARE(look.focusRect, focus);
        QCOMPARE(look.todayFrame, todayFrame);
    }

    void paintedPixels()
    {
        WriteSetting("Events\\1/5/2003", "CalColor", "255");
        WriteSetting("Preferences", "Holiday Color", "16711680"); // blue
        Tfrm_Events* w = open();
        // Moves the selection away from today; a selected cell would have the highlight colour and
        // not the white background checked at the end.
        w->setSelectedDate(QDate(2003, 1, 20));
        QImage image(w->Grid1->size(), QImage::Format_RGB32);
        w->Grid1->render(&image);
        int c = 0, r = 0;
        QVERIFY(findCell(w, QDate(2003, 1, 5), &c, &r));
        const QRect red = w->Grid1->cellRect(c, r);
        QCOMPARE(image.pixelColor(red.center() + QPoint(0, 4)), QColor(255, 0, 0));
        QVERIFY(findCell(w, kToday, &c, &r));
        const QRect today = w->Grid1->cellRect(c, r);
        // The frame around today takes the holiday colour, which was set to blue above. Two
        // opposite corners are sampled, so both the top left and the bottom right edges have to be
        // drawn.
        QCOMPARE(image.pixelColor(today.topLeft()), QColor(0, 0, 255));
        QCOMPARE(image.pixelColor(today.bottomRight()), QColor(0, 0, 255));
        QCOMPARE(image.pixelColor(today.center() + QPoint(0, 4)), QColor(255, 255, 255));
    }

    void dayIconIsDrawnRightOfTheNumber()
    {
        const QString folder = m_env->path() + "/Event Images";
        QDir().mkpath(folder);
        writeIcon(folder, 0, Qt::white);
        writeIcon(folder, 1, QColor(0, 128, 0));
        WriteSetting("Events\\1/9/2003", "CalIndex", "1");
        // 9 and 16 January 2003 are both Thursdays. The 9th has an icon under its one-day key as
        // well, while the 16th has only the weekly one and has to stay white.
        WriteSetting("Events\\Thu", "CalIndex", "1"); // the weekly key is not painted
        Tfrm_Events* w = open();
        w->setSelectedDate(QDate(2003, 1, 20));
        QImage image(w->Grid1->size(), QImage::Format_RGB32);
        w->Grid1->render(&image);
        int c = 0, r = 0;
        QVERIFY(findCell(w, QDate(2003, 1, 9), &c, &r));
        const QRect cell = w->Grid1->cellRect(c, r);
        // QRect::right() is the last column inside the cell, so 1 is added to get the edge, and
        // the icon starts 17 pixels before that. In a cell ending at x = 159 it starts at 143, and
        // the sample 8 pixels in is at 151.
        const QPoint iconAt(cell.right() + 1 - 17, cell.top() + 1);
        QCOMPARE(image.pixelColor(iconAt + QPoint(8, 8)), QColor(0, 128, 0));
        QVERIFY(findCell(w, QDate(2003, 1, 16), &c, &r));
        const QRect plain = w->Grid1->cellRect(c, r);
        QCOMPARE(image.pixelColor(QPoint(plain.right() + 1 - 17, plain.top() + 1) + QPoint(8, 8)),
                 QColor(255, 255, 255));
    }

    // Row 0: the user's short day names from Sunday on, in button colours with
    // a highlight line along the top and left edges.
    void headerRow()
    {
        Tfrm_Events* w = open();
        // Renders the grid anew at each call, so the same function shows the header before and
        // after the locale changes.
        auto header = [w](int column) {
            QImage image(w->Grid1->size(), QImage::Format_RGB32);
            w->Grid1->render(&image);
            return image.copy(w->Grid1->cellRect(column, 0));
        };
        const QImage sunday = header(0);
        const QImage monday = header(1);
        const int right = monday.width() - 1;
        const int bottom = monday.height() - 1;
        // The bottom left corner lies on the left line and the top right corner on the top line,
        // so both have the highlight colour. The bottom right corner is on neither and shows the
        // button face.
        QCOMPARE(monday.pixelColor(0, bottom), toColor(kButtonHighlight));
        QCOMPARE(monday.pixelColor(right, 0), toColor(kButtonHighlight));
        QCOMPARE(monday.pixelColor(right, bottom), toColor(kButtonFace));
        // Counts the pixels inside the edges that differ from the button face; a true comparison
        // adds 1. The exact shape of the text depends on the font, so the test asks only for more
        // than a few.
        int textPixels = 0;
        for (int y = 1; y < bottom; ++y) {
            for (int x = 1; x < right; ++x)
                textPixels += monday.pixelColor(x, y) != toColor(kButtonFace);
        }
        QVERIFY(textPixels > 10);

        // The window stays open while the format settings change. The header has to pick up the
        // new day names when it is painted, not keep those from its construction.
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany)));
        w->Grid1->update();
        QVERIFY(header(0) != sunday);
        QVERIFY(header(1) != monday);
        QCOMPARE(w->Grid1CellText(0, 0), QString("Sonntag"));
    }

    // The captions name the day and month as the user's locale writes them.
    void captionsInTheLocalesOrder_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::newRow("C") << QLocale::c() << "January 2003" << "Tuesday, 14 January";
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "January 2003"
                               << "Tuesday, January 14";
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "January 2003"
                               << "Tuesday, 14 January";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "Januar 2003" << "Dienstag, 14. Januar";
        QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << "2003年1月" << "1月14日火曜日";
    }
    void captionsInTheLocalesOrder()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, month);
        QFETCH(QString, day);
        // The locale is set before the window opens, as the captions are checked right after
        // opening, with nothing that would refresh them.
        DateFormats::setCurrent(FormatSettings::fromLocale(locale));
        open();
        QCOMPARE(label("pnl_Date")->text(), month);
        QCOMPARE(label("pnl_Day")->text(), day);
    }

    // An icon number the loaded set does not have draws nothing, in the grid and in the list.
    void dayIconBeyondTheLoadedIcons()
    {
        const QString folder = m_env->path() + "/Event Images";
        QDir().mkpath(folder);
        writeIcon(folder, 0, Qt::white);
        writeIcon(folder, 1, QColor(0, 128, 0));
        // The two icons have the numbers 0 and 1, so 2 is the first one past the end. The next
        // line tries a number below 0, and the event in the list has 7.
        WriteSetting("Events\\1/9/2003", "CalIndex", "2");
        WriteSetting("Events\\1/16/2003", "CalIndex", "-4");
        addEvent(kToday, "9:00 AM", "Far icon", "ddddd", 7);
        Tfrm_Events* w = open();
        QImage image(w->Grid1->size(), QImage::Format_RGB32);
        w->Grid1->render(&image);
        for (const QDate& date : {QDate(2003, 1, 9), QDate(2003, 1, 16)}) {
            int c = 0, r = 0;
            QVERIFY(findCell(w, date, &c, &r));
            const QRect cell = w->Grid1->cellRect(c, r);
            QCOMPARE(image.pixelColor(QPoint(cell.right() + 1 - 17, cell.top() + 1) + QPoint(8, 8)),
                     QColor(255, 255, 255));
        }
        QTreeWidgetItem* item = w->findChild<QTreeWidget*>("lsv_Events")->topLevelItem(0);
        QVERIFY(item->icon(0).isNull());
        QCOMPARE(w->dayRows().at(0).iconIndex, 7); // kept for the write-back
    }

    void dayPopupListsEntries()
    {
        const QString longText = QString(45, 'z') + "Y"; // 46 characters
        addEvent(kToday, "9:00 AM", "dentist");
        addEvent(kToday, "9:00 AM", "Team meeting", "ddd");
        // The three events of the day are stored in three ways: for the one day, for the weekday
        // and for the yearly date. The menu has to bring them together, in order of time.
        addEvent(kToday, "2:00 PM", longText, "m/d");
        setHoliday(kToday, "Founders Day");
        Tfrm_Events* w = open();
        int c = 0, r = 0;
        QVERIFY(findCell(w, kToday, &c, &r));
        QTest::mousePress(w->Grid1, Qt::RightButton, {}, cellCenter(w, c, r));
        QCOMPARE(w->popupDate(), kToday);
        QMenu* menu = w->pop_Cal;
        // The menu need not be open as soon as the press returns, so the check waits for it. It is
        // hidden again before its entries are read.
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        QStringList texts, names;
        const QList<QAction*> items = menu->actions();
        // The first four actions belong to the menu's design and stay; the entries made for the
        // day start at index 4.
        for (int i = 4; i < items.size(); ++i) {
            texts << (items.at(i)->isSeparator() ? QString("-") : items.at(i)->text());
            names << items.at(i)->objectName();
        }
        // A description of 46 characters is cut to 45 and gets three dots. The tab sends the time
        // to the column in which Qt menus show shortcuts.
        const QStringList expectedTexts = {"dentist\t9:00 AM", "Team meeting\t9:00 AM",
                                           QString(45, 'z') + "...\t2:00 PM", "-", "Holiday - Founders Day", "-",
                                           "Cancel Menu"};
        QCOMPARE(texts, expectedTexts);
        QCOMPARE(names.at(0), QString("mnu_Event0"));
        QCOMPARE(names.at(2), QString("mnu_Event2"));
        QCOMPARE(names.at(4), QString("mnu_Holiday1"));
        // The 10 matches the place of the entry in the whole menu: four design items and six
        // entries of the day come before it.
        QCOMPARE(names.at(6), QString("mnu_Cancel10"));
        QVERIFY(items.at(4 + 4)->isChecked());

        // A second right click starts again from the design items.
        w->buildDayPopup(QDate(2003, 1, 15));
        // The 15th has no events and no holiday, so the four design items and "Cancel Menu" make
        // 5. The entries of the earlier build have to be gone, or the menu would grow with each
        // right click.
        QCOMPARE(menu->actions().size(), 5);
        QCOMPARE(menu->actions().last()->text(), QString("Cancel Menu"));
    }

    // Markup in a holiday or a description is the user's text, not formatting.
    void markupIsShownAsText()
    {
        const QString holiday = "<b>x</b> <img src=\"/etc/hostname\">";
        const QString description = "<i>y</i> <img src=x.png>";
        setHoliday(kToday, holiday);
        addEvent(kToday, "9:00 AM", description);
        Tfrm_Events* w = open();
        QLabel* day = label("pnl_Day");
        QCOMPARE(day->text(), "1/14/2003 - " + holiday);
        // By default a QLabel guesses the format and would treat this text as rich text. Comparing
        // text() alone would not show that, so the format is checked too.
        QCOMPARE(day->textFormat(), Qt::PlainText);
        w->buildDayPopup(kToday);
        const QList<QAction*> items = w->pop_Cal->actions();
        QCOMPARE(items.at(4)->text(), description + "\t9:00 AM");
        // Index 5 is the separator between the events and the holiday.
        QCOMPARE(items.at(6)->text(), "Holiday - " + holiday);
    }

    void dayPopupWithoutHolidaysShown()
    {
        setHoliday(kToday, "Founders Day");
        WriteSetting("Preferences", "Show Holidays", "No");
        Tfrm_Events* w = open();
        w->buildDayPopup(kToday);
        QCOMPARE(w->pop_Cal->actions().size(), 5);
        // The preference also governs the day panel, which falls back to its usual caption
        // although the day has a holiday.
        QCOMPARE(label("pnl_Day")->text(), QString("Tuesday, January 14"));
    }

    void dayPanelShowsTheHoliday()
    {
        setHoliday(kToday, "Founders Day");
        WriteSetting("Preferences", "Holiday Color", "32768");
        Tfrm_Events* w = open();
        QCOMPARE(label("pnl_Day")->text(), QString("1/14/2003 - Founders Day"));
        // 32768 is 128 * 256, so green is 128 and the other two parts are 0.
        QCOMPARE(label("pnl_Day")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        // The next day has no holiday, so both the caption and its colour have to go back; the
        // holiday's green must not stay on the panel.
        w->findChild<QToolButton*>("btn_ForwardDay")->click();
        QCOMPARE(label("pnl_Day")->text(), QString("Wednesday, January 15"));
        QCOMPARE(label("pnl_Day")->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    }

    void choosingAnEntryOpensTheFirstRowWithThatTime()
    {
        addEvent(QDate(2003, 1, 21), "9:00 AM", "dentist");
        addEvent(QDate(2003, 1, 21), "9:00 AM", "Team meeting", "ddd");
        Tfrm_Events* w = open();
        w->buildDayPopup(QDate(2003, 1, 21));
        QString opened;
        // The handler is set up before the action is triggered. It closes the editor with Cancel,
        // and the text it has noted is compared as soon as trigger() returns.
        whenEditorOpens([&](Tfrm_NewEvent* dlg) {
            opened = dlg->findChild<QPlainTextEdit*>("txt_Description")->toPlainText();
            dlg->findChild<QPushButton*>("btn_Cancel")->click();
        });
        // An entry is looked up by its time once its day is selected, not by its own identity.
        // Both events are at 9:00 AM, so choosing the second one opens the first row with that
        // time, "dentist".
        w->pop_Cal->findChild<QAction*>("mnu_Event1")->trigger(); // "Team meeting"
        QCOMPARE(w->selectedDate(), QDate(2003, 1, 21));
        QCOMPARE(opened, QString("dentist"));
    }

    void popupNewEventMovesTheSelectionFirst()
    {
        Tfrm_Events* w = open();
        // Building the menu for 3 February does not select that day. The command has to do so
        // before the editor opens, because the editor takes its preset date from it.
        w->buildDayPopup(QDate(2003, 2, 3));
        QString presetDate, presetTime;
        whenEditorOpens([&](Tfrm_NewEvent* dlg) {
            presetDate = dlg->findChild<DateEdit*>("oph_Date")->text();
            presetTime = dlg->findChild<TimeEdit*>("oph_Time")->text();
            dlg->findChild<QPushButton*>("btn_Cancel")->click();
        });
        w->NewEvent1->trigger();
        QCOMPARE(w->selectedDate(), QDate(2003, 2, 3));
        QCOMPARE(presetDate, QString("2/3/2003"));
        QCOMPARE(presetTime, QString("12:00 AM"));
    }

    void floatingFromThePreference()
    {
        WriteSetting("Preferences", "Calendar OnTop", "Yes");
        Tfrm_Events* w = open();
        QVERIFY(w->mnu_OnTop->isChecked());
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        // Changing the window flags hides a widget in Qt, so the window has to be shown again
        // after it has been made to float.
        QVERIFY(w->isVisible());
    }

    void dialogsSwitchFloatingOff_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("New") << "btn_New";
        QTest::newRow("Help") << "mnu_ChronvaleHelp";
        QTest::newRow("About") << "mnu_About";
    }
    void dialogsSwitchFloatingOff()
    {
        QFETCH(QString, command);
        WriteSetting("Preferences", "Calendar OnTop", "Yes");
        writeHelpFile(m_env->path());
        bool aboutShown = false;
        ToolCommands::table().showAbout = [&] { aboutShown = true; };
        Tfrm_Events* w = open();
        QVERIFY(w->mnu_OnTop->isChecked());
        // Set up for all three commands, though only "New" is expected to open the editor.
        whenEditorOpens([](Tfrm_NewEvent* dlg) { dlg->findChild<QPushButton*>("btn_Cancel")->click(); });
        // The command is either a button or a menu action. For an action the search for a button
        // finds nothing and gives null, and the other branch triggers it.
        if (auto* button = w->findChild<QPushButton*>(command))
            button->click();
        else
            w->findChild<QAction*>(command)->trigger();
        QVERIFY(!w->mnu_OnTop->isChecked());
        QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
        // Floating is not just suspended while the dialog is open: the "No" is saved too, so the
        // preference would no longer make the next window float.
        QCOMPARE(ReadSetting("Preferences", "Calendar OnTop"), QString("No"));
        if (command == "mnu_ChronvaleHelp")
            QCOMPARE(m_services->helpKeywords, QStringList{"Contents"});
        // Compares both ways: the About command has to run for its own row and must not run for
        // the other two.
        QCOMPARE(aboutShown, command == "mnu_About");
    }

    void calendarMenuInOrder()
    {
        Tfrm_Events* w = open();
        auto* menu = w->findChild<QMenu*>("mnu_Calendar");
        QVERIFY(menu);
        QStringList items;
        // Text and object name are checked together, so a renamed action, a changed caption or a
        // different order fails the comparison.
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? QString("-") : a->text() + " " + a->objectName());
        const QStringList expected{"&Calendar Preferences mnu_CalPrefs",
                                   "&Holiday Editor mnu_HolidayEditor",
                                   "-",
                                   "&Print List of Events... mnu_CalPrint",
                                   "-",
                                   "&Save Calendar Events mnu_SaveCal",
                                   "&Import Calendar Events... mnu_ImportCal",
                                   "Export &to iCalendar... mnu_ExportIcs",
                                   "Import &from iCalendar... mnu_ImportIcs",
                                   "Sync &Now mnu_SyncNow",
                                   "-",
                                   "&Delete All Calendar Events mnu_DeleteCal",
                                   "-",
                                   "E&xit mnu_Exit"};
        QCOMPARE(items, expected);
        w->findChild<QAction*>("mnu_Exit")->trigger();
        QTRY_VERIFY(m_window.isNull());
    }

    void toolsMenuRunsTheTrayCommands()
    {
        int alarms = 0, tasks = 0;
        Tfrm_Events* w = open();
        w->findChild<QAction*>("mnu_Alarm")->trigger(); // nothing set: nothing happens
        // The commands are set after the window has opened, so the actions have to look into the
        // table when they are triggered. The first trigger came before that, which is why alarms
        // ends at 1 and not at 2.
        ToolCommands::table().openAlarms = [&] { ++alarms; };
        ToolCommands::table().openTasks = [&] { ++tasks; };
        w->findChild<QAction*>("mnu_Alarm")->trigger();
        w->findChild<QAction*>("mnu_TaskList")->trigger();
        QCOMPARE(alarms, 1);
        QCOMPARE(tasks, 1);
    }

    void reopensAtTheSamePlaceAndColumnWidths()
    {
        Tfrm_Events* w = open();
        w->move(40, 50);
        w->resize(400, 500);
        w->findChild<QTreeWidget*>("lsv_Events")->setColumnWidth(1, 123);
        const QRect before = w->geometry();
        w->close();
        // Size and column widths are read from the settings only after the window has gone, so
        // whatever it saves on closing is already there.
        QTRY_VERIFY(m_window.isNull());
        QCOMPARE(ReadSetting("Preferences", "Column1"), QString("123"));
        QCOMPARE(ReadSetting("Events Window", "Width"), QString("400"));
        QCOMPARE(ReadSetting("Events Window", "Height"), QString("500"));

        w = open();
        QCOMPARE(w->geometry().size(), before.size());
        // The size is compared with the window as it was, the position with the numbers that were
        // saved.
        QCOMPARE(w->geometry().topLeft(), QPoint(ReadSetting("Events Window", "Left").toInt(),
                                                      ReadSetting("Events Window", "Top").toInt()));
        QCOMPARE(w->findChild<QTreeWidget*>("lsv_Events")->columnWidth(1), 123);
        // The grid follows the width: cells share it out.
        QCOMPARE(w->Grid1->columnWidth(), (w->Grid1->width() - 6) / 7);
    }

    void panelsTakeTheCalendarColours()
    {
        // Takes the default width of the first column from a window built before the preferences
        // are written. That window is deleted at the end of the lambda, so it does not stay around
        // beside the one opened later.
        const int timeWidth = [] {
            std::unique_ptr<Tfrm_Events> plain(new Tfrm_Events(nullptr));
            return plain->findChild<QTreeWidget*>("lsv_Events")->columnWidth(0);
        }();
        WriteSetting("Preferences", "Weekday Back Color", "65535");
        WriteSetting("Preferences", "Cal Text Color", "255");
        // A stored width that is no number has to be ignored; the column then keeps the default
        // width measured above.
        WriteSetting("Preferences", "Column0", "not a number");
        Tfrm_Events* w = open();
        QCOMPARE(label("pnl_Date")->palette().color(QPalette::Window), QColor(255, 255, 0));
        QCOMPARE(label("pnl_Date")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(label("pnl_Day")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(w->findChild<QTreeWidget*>("lsv_Events")->columnWidth(0), timeWidth);
    }

private:
    // Only the latest window is remembered, and cleanup() deletes just that one. A test that opens
    // a second window therefore has to see the first one closed before.
    Tfrm_Events* open()
    {
        auto* w = new Tfrm_Events(nullptr);
        m_window = w;
        w->show();
        return w;
    }
    // Needs open() to have run, since it searches the window held in m_window.
    QLabel* label(const char* name) { return m_window->findChild<QLabel*>(name); }

    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    // Turns null by itself when the window is deleted, which the tests that close the window wait
    // for and which keeps cleanup() from deleting it twice.
    QPointer<Tfrm_Events> m_window;
};

QTEST_MAIN(TestEventsWindow)
#include "tst_eventswindow.moc"
