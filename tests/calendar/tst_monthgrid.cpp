// The month grid of a larger Events Calendar lists each day's events in its
// cell; at the original size a day with events is marked. Read through the
// grid's accessible cells, as a screen reader reads them.
#include "CalendarFixtures.h"

#include "calendar/IconSet.h"
#include "common/StoreWatch.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QDir>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {

const QDate kToday(2003, 1, 14); // a Tuesday
const QDate kDay(2003, 1, 16); // the day under test, not the current cell
// Large enough for the cells to list their events. Tests that call open() without a size see the
// marked cells instead.
const QSize kLarge(1200, 760);

// Follows the current DateFormats settings, so a test that changes the locale must do so before it
// calls this.
QString timeName(int hour, int minute)
{
    return DateFormats::format(QStringLiteral("t"), QDateTime(kDay, QTime(hour, minute)));
}

} // namespace

class TestMonthGrid : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env.emplace(QDateTime(kToday, QTime(10, 0))); }
    void cleanup()
    {
        // The window goes before the environment it was opened in. The pointer is cleared because
        // the next test may fail before open() sets it, and cleanup() would then delete the same
        // window twice.
        delete m_window;
        m_window = nullptr;
        m_env.reset();
    }

    // Every key form, in time order, with the time as the locale writes it.
    void largeCellsListTheDaysEvents_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("listed");
        QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates)
                                       << "9:05 AM Team meeting; 11:15 AM Ann's birthday; 2:30 PM Dentist";
        QTest::newRow("Germany") << QLocale(QLocale::German, QLocale::Germany)
                                 << "09:05 Team meeting; 11:15 Ann's birthday; 14:30 Dentist";
    }
    void largeCellsListTheDaysEvents()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, listed);
        // Comes first because timeName() writes both the stored times and the expected ones in
        // this locale.
        DateFormats::setCurrent(FormatSettings::fromLocale(locale));
        // Added out of time order, so the expected list cannot result from the order of storing.
        addEvent(kDay, timeName(14, 30), "Dentist");
        addEvent(kDay, timeName(9, 5), "Team meeting", "ddd");
        addEvent(kDay, timeName(11, 15), "Ann's birthday", "m/d");
        open(kLarge);
        QVERIFY2(cellName(kDay).endsWith(", 3 events: " + listed), qPrintable(cellName(kDay)));

        // Another process adds one: the cell shows it once the window follows the store.
        addEvent(kDay, timeName(8, 0), "Post", "d");
        // Nothing touches the window between the write and this call, so the new text can only
        // come by way of the store watch. At 8:00 the added event precedes the one at 9:05 and is
        // listed first.
        StoreWatch::instance().check();
        QVERIFY2(cellName(kDay).contains(", 4 events: " + timeName(8, 0) + " Post; "), qPrintable(cellName(kDay)));
    }

    void smallCellsMarkDaysWithEventsAndNoIcon()
    {
        QDir().mkpath(IconSet::folder());
        // Takes index 0, so that the blue Image1 has index 1, the icon index given to the Friday
        // event below.
        writeIcon(IconSet::folder(), 0, Qt::white);
        writeIcon(IconSet::folder(), 1, Qt::blue);
        QImage large(32, 32, QImage::Format_RGB32); // its own picture for two device pixels to a pixel
        large.fill(Qt::red);
        QVERIFY(large.save(IconSet::folder() + "/Image1@2x.png"));
        // Three cases: the 16th has an event without an icon, the 17th an event with one, the 23rd
        // nothing.
        const QDate withIcon = kDay.addDays(1), empty = kDay.addDays(7);
        addEvent(kDay, "9:00 AM", "Dentist");
        addEvent(withIcon, "9:00 AM", "Party", "ddddd", 1);
        open();
        QCOMPARE(cellName(kDay), QString("Thursday, January 16, 2003, 1 event, marked with a dot"));
        QCOMPARE(cellName(withIcon), QString("Friday, January 17, 2003, 1 event"));
        QCOMPARE(cellName(empty), QString("Thursday, January 23, 2003"));
        // The dot sits where an icon would.
        const QImage grid = m_window->Grid1->grab().toImage();
        QCOMPARE(grid.pixelColor(iconCenter(kDay)), QColor(Qt::black));
        QCOMPARE(grid.pixelColor(iconCenter(withIcon)), QColor(Qt::blue));
        QCOMPARE(grid.pixelColor(iconCenter(empty)), QColor(Qt::white));
        // At a ratio of 2 each logical pixel covers 2 x 2 pixels of this image, so the sampled
        // positions are doubled. The icon now comes out red, from the large file, where the
        // ordinary grab above showed the blue one.
        QImage sharp(m_window->Grid1->size() * 2, QImage::Format_ARGB32);
        sharp.setDevicePixelRatio(2);
        m_window->Grid1->render(&sharp);
        QCOMPARE(sharp.pixelColor(iconCenter(withIcon) * 2), QColor(Qt::red));
        QCOMPARE(sharp.pixelColor(iconCenter(kDay) * 2), QColor(Qt::black));
    }

    void crowdedCellsSayHowManyMore()
    {
        for (int i = 0; i < 12; ++i)
            addEvent(kDay, timeName(8 + i, 0), QString("Event %1").arg(i));
        open(kLarge);
        // Drops the date and count before the first ": ". The colons inside the times are not
        // followed by a space, so they do not split the text.
        const QStringList lines = cellName(kDay).section(": ", 1).split("; ");
        // The last entry is the remainder note, not an event. If five events fit, there are six
        // entries and the note must read "+7 more".
        const int listed = int(lines.size()) - 1;
        // Without this floor a cell that lists no event at all, only "+12 more", would pass the
        // checks below.
        QVERIFY2(listed >= 2, qPrintable(cellName(kDay)));
        QCOMPARE(lines.last(), QString("+%1 more").arg(12 - listed));
        for (int i = 0; i < listed; ++i)
            QCOMPARE(lines.at(i), timeName(8 + i, 0) + QString(" Event %1").arg(i));
    }

    void clicksOnAnEventLineChooseItsRowAndOpenIt()
    {
        addEvent(kDay, "9:00 AM", "Breakfast");
        addEvent(kDay, "11:00 AM", "Review", "ddd");
        addEvent(kDay, "4:00 PM", "Call");
        open(kLarge);
        int column = 0, row = 0;
        QVERIFY(findCell(m_window, kDay, &column, &row));
        // Lines count from 0 in time order: 1 is the 11:00 event, and 2, used further down, the
        // one at 4:00 PM.
        const QPoint second = m_window->eventLineRect(column, row, 1).center();
        QTest::mouseClick(m_window->Grid1, Qt::LeftButton, {}, second);
        QCOMPARE(m_window->selectedDate(), kDay);
        const QTreeWidgetItem* item = m_window->lsv_Events->currentItem();
        QVERIFY(item && item->isSelected());
        QCOMPARE(item->text(1), QString("Review"));

        QString edited;
        // Set up before the double click, because the editor opens and closes within it: the text
        // is compared right after.
        whenEditorOpens([&edited](Tfrm_NewEvent* dlg) {
            edited = dlg->findChild<QPlainTextEdit*>("txt_Description")->toPlainText();
            dlg->findChild<QPushButton*>("btn_Cancel")->click();
        });
        QTest::mouseDClick(m_window->Grid1, Qt::LeftButton, {}, m_window->eventLineRect(column, row, 2).center());
        QCOMPARE(edited, QString("Call"));
        QCOMPARE(m_window->lsv_Events->currentItem()->text(1), QString("Call"));
        QCOMPARE(m_env->services().messages.size(), 0);
    }

private:
    // Without a valid size the window keeps the one it opens with. A failed check returns only
    // from here, not from the calling test.
    void open(const QSize& size = QSize())
    {
        m_window = new Tfrm_Events(nullptr);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        if (size.isValid()) {
            m_window->resize(size);
            // A window system may apply the new size later, and cell positions read before that
            // would be out of date.
            QTRY_COMPARE(m_window->size(), size);
        }
    }

    QString cellName(const QDate& date) const
    {
        int column = 0, row = 0;
        // A date that is not in the grid gives an empty name, so the caller's comparison fails
        // instead of reading another cell.
        if (!findCell(m_window, date, &column, &row))
            return QString();
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(m_window->Grid1)->tableInterface();
        // The accessible table leaves out the grid's row 0, so grid row 1 is its row 0.
        return table->cellAt(row - 1, column)->text(QAccessible::Name);
    }

    QPoint iconCenter(const QDate& date) const
    {
        int column = 0, row = 0;
        findCell(m_window, date, &column, &row);
        const QRect cell = m_window->Grid1->cellRect(column, row);
        // The 16 x 16 icon ends one pixel short of the cell's right edge and starts one pixel
        // below its top; 8 more reaches its middle. QRect::right() is left + width - 1, hence the
        // + 1. A 50 wide cell at x = 0 gives 49 + 1 - 17 + 8 = 41, with the icon on 33 to 48.
        return QPoint(cell.right() + 1 - 17 + 8, cell.top() + 1 + 8);
    }

    std::optional<TestEnvironment> m_env;
    // Created by open() without a parent, so cleanup() has to delete it.
    Tfrm_Events* m_window = nullptr;
};

QTEST_MAIN(TestMonthGrid)
#include "tst_monthgrid.moc"
