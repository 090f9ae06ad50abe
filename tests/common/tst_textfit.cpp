// Every window at a small and a large desktop font (and, as a second run,
// at twice the scale): each visible text fits the widget that shows it.
#include "calendar/CalendarFixtures.h"
#include "calendar/IconPaletteGrid.h"
#include "shell/Scheduler.h"
#include "shell/Unt_main.h"
#include "support/ProgramWindows.h"
#include "support/TestEnvironment.h"
#include "support/TextFit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Logs each problem before giving the verdict, so one failing run names all the clipped texts of a
// window instead of just the first. An empty list is the pass.
bool allFit(QWidget* window)
{
    const QStringList problems = TextFitProblems(window);
    for (const QString& problem : problems)
        qWarning().noquote() << problem;
    return problems.isEmpty();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so a row starts with a new
// TestEnvironment and the font the application began with, whatever the row before it did.
class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    // The font has to be saved before a row changes it: setPointSize() derives from it and
    // cleanup() puts it back.
    void initTestCase() { m_font = QApplication::font(); }
    void init() { m_env.emplace(); }
    // Runs after a failed row too. The test's window is a local there, so it is already destroyed
    // when the environment goes.
    void cleanup() { m_env.reset(); QApplication::setFont(m_font); }

    void everyTextFits_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("points");
        // The row carries the window's position in the list rather than a pointer, and the window
        // itself is made later, inside the test, under the row's font.
        for (int points : {9, 13})
            for (int i = 0; i < ProgramWindows::all().size(); ++i)
                QTest::addRow("%s, %d pt", ProgramWindows::all().at(i).first, points) << i << points;
    }
    void everyTextFits()
    {
        QFETCH(int, window);
        QFETCH(int, points);
        // Set before the window is constructed, so that anything its constructor measures or lays
        // out already uses this font.
        setPointSize(points);
        // Owned here because a failing QVERIFY returns from the function at once; the window is
        // still deleted then.
        std::unique_ptr<QWidget> w(ProgramWindows::all().at(window).second());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(allFit(w.get()));
    }

    // The customisation group opens over the day list with its icons and colours.
    void customizePanelFits_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("9 pt") << 9;
        QTest::newRow("13 pt") << 13;
    }
    void customizePanelFits()
    {
        QFETCH(int, points);
        setPointSize(points);
        std::unique_ptr<Tfrm_Events> w(new Tfrm_Events(nullptr));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->findChild<QPushButton*>("btn_Icons")->click();
        // Guards the check below: if the click had not opened the group, its texts would be hidden
        // and would not really be tested.
        QVERIFY(w->findChild<QGroupBox*>("gbx_Custom")->isVisible());
        QVERIFY(allFit(w.get()));
        // The icon palette shows whole rows only, also once the window grows.
        for (int grow : {0, 7, 30}) {
            // Each step adds to the height the last one left, so the window is tried at its
            // opening height, then 7 and then 37 pixels taller. Odd amounts like these leave a
            // part of a row over.
            w->resize(w->width(), w->height() + grow);
            QVERIFY(onlyWholeCells(w->Grid2));
        }
    }

    // The lists as they are used: a day's events with icons and the widest
    // times, a task list with every kind of priority.
    void filledListsFit_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("points");
        for (int points : {9, 13}) {
            // The 0 and 12 are positions in ProgramWindows::all() and must follow its order. The
            // test also compares with 0 to pick the list's name and the expected row count.
            QTest::addRow("Events Calendar, %d pt", points) << 0 << points;
            QTest::addRow("Task Lists, %d pt", points) << 12 << points;
        }
    }
    void filledListsFit()
    {
        QFETCH(int, window);
        QFETCH(int, points);
        setPointSize(points);
        const QDate day(2003, 12, 31);
        // The clock, the icons, the events and the task file are all in place before the window is
        // made, so it opens on finished data.
        m_env->setToday(day);
        const QString icons = m_env->path() + "/Event Images";
        QVERIFY(QDir().mkpath(icons));
        for (int i = 0; i < 3; ++i)
            fixtures::writeIcon(icons, i, QColor(150, 230, 150));
        fixtures::addEvent(day, "12:00 AM", "Midnight", "ddddd", 1);
        fixtures::addEvent(day, "12:58 PM", "Lunch", "ddddd", 2);
        const QString tasks = m_env->path() + "/Task Folders";
        QVERIFY(QDir().mkpath(tasks));
        QFile list(tasks + "/Errands.lst");
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Post|12/28/2003|High|0|\r\nBank|12/29/2003|Low|1|\r\nRent|12/30/2003|Top|0|\r\n");
        // Closing flushes the buffered text to disk before the window can read it.
        list.close();

        std::unique_ptr<QWidget> w(ProgramWindows::all().at(window).second());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* rows = w->findChild<QTreeWidget*>(window == 0 ? "lsv_Events" : "ListView1");
        QVERIFY(rows);
        // Waits for the rows, as they may arrive after the window is shown: 2 events or 3 tasks.
        // Without this an empty list could pass the fit check.
        QTRY_COMPARE(rows->topLevelItemCount(), window == 0 ? 2 : 3);
        QVERIFY(allFit(w.get()));
    }

    // A reminder with the longest kind and a long date.
    void filledReminderFits_data() { customizePanelFits_data(); }
    void filledReminderFits()
    {
        QFETCH(int, points);
        setPointSize(points);
        DueReminder due;
        due.kind = "2 Weeks Before";
        due.target = QDate(2003, 9, 24); // a Wednesday in September
        due.dayKey = "9/24/2003";
        due.timeName = "12:00 AM";
        due.description = "Dentist";
        std::unique_ptr<Tfrm_Reminder> w(new Tfrm_Reminder(nullptr));
        // Filled before it is shown, so the window is first laid out with the long texts.
        w->fill(due);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(allFit(w.get()));
    }

    // Without a tray, the program's own window holds the tray's commands.
    void trayStandInFits_data() { customizePanelFits_data(); }
    void trayStandInFits()
    {
        QFETCH(int, points);
        setPointSize(points);
        // Must come before the main object is made, so that it already finds no tray while it is
        // being constructed.
        TClass_Chronvale::setTrayAvailableProbe([] { return false; });
        auto main = std::make_unique<TClass_Chronvale>();
        QWidget* standIn = main->trayStandIn();
        QVERIFY(standIn);
        QVERIFY(QTest::qWaitForWindowExposed(standIn));
        // Kept in a variable because a failing QVERIFY here would return before the main object is
        // deleted and the probe is cleared.
        const bool fits = allFit(standIn);
        main.reset();
        TClass_Chronvale::setTrayAvailableProbe({});
        QVERIFY(fits);
    }

private:
    // A cell passes when it lies fully inside the viewport or fully outside it. With a viewport
    // 100 high, a cell from 90 to 120 fails, while one starting at 100 is merely scrolled out of
    // sight.
    static bool onlyWholeCells(IconPaletteGrid* grid)
    {
        const QRect shown = grid->viewport()->rect();
        const int cells = grid->accessibleRowCount() * grid->accessibleColumnCount();
        for (int i = 0; i < cells; ++i) {
            const QRect cell = grid->cellRect(i);
            if (shown.intersects(cell) && !shown.contains(cell)) {
                qWarning() << "cell" << i << cell << "cut by" << shown;
                return false;
            }
        }
        return true;
    }

    void setPointSize(int points)
    {
        // Starts from the saved font, not the current one, so only the size differs between rows.
        QFont font = m_font;
        font.setPointSize(points);
        QApplication::setFont(font);
    }

    QFont m_font;
    // Optional, so the environment can be built and torn down for each row while the test object
    // lives on.
    std::optional<TestEnvironment> m_env;
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
