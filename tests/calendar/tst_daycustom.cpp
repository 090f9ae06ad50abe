#include "CalendarFixtures.h"

#include "calendar/IconPaletteGrid.h"
#include "common/ColorNumbers.h"
#include "common/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QColorDialog>
#include <QDrag>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {
const QDate kTue(2003, 1, 14);
const QString kDayKey = "Events\\1/14/2003";
const QStringList kTueKeys = {"Events\\1/14/2003", "Events\\Tue", "Events\\14", "Events\\1/14"};

bool keyExists(const QString& path)
{
    return SettingsStore::instance().openKey(kStoreRoot + path, false).isValid();
}

} // namespace

class TestDayCustom : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_services = &m_env.emplace(QDateTime(kTue, QTime(10, 0))).services(); m_drag.reset(); }
    void cleanup() { delete m_window.data(); m_env.reset(); }

    void customSwitchesBetweenListAndGroup()
    {
        open();
        QPushButton* icons = push("btn_Icons");
        QVERIFY(icons->isEnabled());
        icons->click();
        QVERIFY(m_window->gbx_Custom->isVisible());
        // Opaque over the day list it stands in for.
        QVERIFY(m_window->gbx_Custom->autoFillBackground());
        QVERIFY(m_window->gbx_Custom->geometry().contains(m_window->lsv_Events->geometry()));
        QCOMPARE(m_window->gbx_Custom->title(), QString("Customize Selected Date"));
        QCOMPARE(icons->text(), QString("<-Back"));
        QCOMPARE(m_window->pnl_Active->text(), QString("00"));
        for (const char* name : {"pnl_Active", "btn_Color", "btn_Default", "btn_ClearIcon", "Grid2"})
            QVERIFY2(m_window->gbx_Custom->findChild<QWidget*>(name)->isVisible(), name);
        QCOMPARE(push("btn_ClearIcon")->text(), QString("Clear Icon"));
        icons->click();
        QVERIFY(!m_window->gbx_Custom->isVisible());
        QCOMPARE(icons->text(), QString("Custom"));
    }

    // White means no colour: it is removed rather than stored, and a day key
    // left empty goes with it. A cancelled dialog changes nothing.
    void colourFromTheDialog_data()
    {
        QTest::addColumn<std::optional<QColor>>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("keyLeft");
        QTest::newRow("red") << std::optional<QColor>(QColor(255, 0, 0)) << "255" << true;
        QTest::newRow("white removes") << std::optional<QColor>(QColor(Qt::white)) << "" << false;
        QTest::newRow("cancelled") << std::optional<QColor>() << "65535" << true;
    }
    void colourFromTheDialog()
    {
        QFETCH(std::optional<QColor>, answer);
        QFETCH(QString, stored);
        QFETCH(bool, keyLeft);
        WriteSetting(kDayKey, "CalColor", "65535");
        open();
        clickDay(kTue);
        QCOMPARE(m_window->activeColor(), 65535);
        m_services->colorAnswers << answer;
        m_services->customColorsToDefine << qMakePair(3, QColor(0, 0, 128));
        push("btn_Color")->click();
        QCOMPARE(m_services->colorStarts, QList<QColor>{QColor(255, 255, 0)}); // starts at the panel's colour
        QCOMPARE(ReadSetting(kDayKey, "CalColor"), stored);
        QCOMPARE(keyExists(kDayKey), keyLeft);
        QCOMPARE(m_window->pnl_Active->palette().color(QPalette::Window),
                 answer.value_or(QColor(255, 255, 0)));
        // The user's custom colours are kept when a colour is chosen.
        QCOMPARE(ReadCustomColorSlots(kStoreRoot)[3].has_value(), answer.has_value());
    }

    void defaultRemovesTheColourButKeepsTheEvents()
    {
        addEvent(kTue, "9:00 AM", "Dentist");
        WriteSetting(kDayKey, "CalColor", "255");
        open();
        clickDay(kTue);
        push("btn_Default")->click();
        QCOMPARE(m_window->activeColor(), ColorNumbers::kWhite);
        QCOMPARE(ReadSetting(kDayKey, "CalColor"), QString());
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("Dentist"));
        QVERIFY(m_window->cellLookAt(m_window->Grid1->col(), m_window->Grid1->row()).background
                != ColorNumbers::kRed);
    }

    // A click on a day moves the panel to its colour and the palette to its
    // icon, the weekly key's included; a grey day moves the palette only.
    void theGroupFollowsTheClickedDay()
    {
        WriteSetting("Events\\1/20/2003", "CalColor", "65280");
        WriteSetting("Events\\Mon", "CalIndex", "13");
        WriteSetting("Events\\2/1/2003", "CalColor", "255");
        WriteSetting("Events\\2/1/2003", "CalIndex", "5");
        open();
        clickDay(QDate(2003, 1, 20));
        QCOMPARE(m_window->activeColor(), 65280);
        QCOMPARE(m_window->Grid2->currentIndex(), 13);
        clickDay(kTue);
        QCOMPARE(m_window->activeColor(), ColorNumbers::kWhite);
        QCOMPARE(m_window->Grid2->currentIndex(), 0);
        clickDay(QDate(2003, 2, 1));
        QCOMPARE(m_window->Grid2->currentIndex(), 5);
        QCOMPARE(m_window->activeColor(), ColorNumbers::kWhite);
    }

    // Moving by day, month or year marks the icon of the day moved to, or
    // "No icon" when it has none or one the palette has no cell for.
    void thePaletteFollowsTheButtons()
    {
        WriteSetting("Events\\1/14/2003", "CalIndex", "13");
        WriteSetting("Events\\2/14/2003", "CalIndex", "7");
        WriteSetting("Events\\2/15/2003", "CalIndex", "500");
        open();
        QCOMPARE(m_window->Grid2->currentIndex(), 13);
        m_window->findChild<QAbstractButton*>("btn_ForwardMonth")->click();
        QCOMPARE(m_window->Grid2->currentIndex(), 7);
        m_window->findChild<QAbstractButton*>("btn_ForwardDay")->click();
        QCOMPARE(m_window->Grid2->currentIndex(), 0);
        m_window->findChild<QAbstractButton*>("btn_BackDay")->click();
        QCOMPARE(m_window->Grid2->currentIndex(), 7);
        m_window->findChild<QAbstractButton*>("btn_ForwardYear")->click();
        QCOMPARE(m_window->Grid2->currentIndex(), 0);
    }

    // Cell 0 removes the icon wherever the day inherits it from; another cell
    // files the icon on the date alone, so no recurring icon shows through.
    void paletteClickSetsOrRemovesTheIcon_data()
    {
        QTest::addColumn<QString>("inherited");
        QTest::addColumn<int>("cell");
        QTest::newRow("weekly, cell 0") << "Events\\Tue" << 0;
        QTest::newRow("monthly, cell 0") << "Events\\14" << 0;
        QTest::newRow("yearly, cell 0") << "Events\\1/14" << 0;
        QTest::newRow("monthly, cell 13") << "Events\\14" << 13;
    }
    void paletteClickSetsOrRemovesTheIcon()
    {
        QFETCH(QString, inherited);
        QFETCH(int, cell);
        addEvent(kTue, "9:00 AM", "Stand-up", "ddd"); // keeps the weekly key alive
        WriteSetting(inherited, "CalIndex", "7");
        open();
        clickDay(kTue);
        push("btn_Icons")->click();
        QWidget* palette = m_window->Grid2->viewport();
        QTest::mouseClick(palette, Qt::LeftButton, {}, m_window->Grid2->cellRect(cell).center());
        for (const QString& key : kTueKeys)
            QCOMPARE(ReadSetting(key, "CalIndex"), key == kDayKey && cell ? QString::number(cell) : QString());
        QCOMPARE(EventStore::dayIconForPainting(kTue).value_or(0), cell);
        // Keys left empty are deleted; the weekly one still holds its event.
        QCOMPARE(keyExists(kDayKey), cell != 0);
        QCOMPARE(keyExists(inherited), inherited == "Events\\Tue");
        QCOMPARE(EventStore::gatherDay(kTue).size(), 1);
    }

    void clearIconScrollsBackAndRemovesTheIcon()
    {
        WriteSetting(kDayKey, "CalIndex", "100");
        WriteSetting(kDayKey, "CalColor", "255");
        open();
        clickDay(kTue);
        push("btn_Icons")->click();
        QCOMPARE(m_window->Grid2->currentIndex(), 100);
        push("btn_ClearIcon")->click();
        QCOMPARE(m_window->Grid2->currentIndex(), 0);
        QVERIFY(m_window->Grid2->cellRect(0).top() >= 0); // scrolled into view
        QCOMPARE(ReadSetting(kDayKey, "CalIndex"), QString());
        QCOMPARE(ReadSetting(kDayKey, "CalColor"), QString("255"));
    }

    // The right button drags an icon once the mouse has gone more than three
    // pixels; the left button never drags, it picks the cell it is released on.
    void onlyTheRightButtonDragsAnIcon_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("drags");
        QTest::newRow("right, 3 px") << Qt::RightButton << 3 << false;
        QTest::newRow("right, 4 px") << Qt::RightButton << 4 << true;
        QTest::newRow("left, 6 px") << Qt::LeftButton << 6 << false;
    }
    void onlyTheRightButtonDragsAnIcon()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, distance);
        QFETCH(bool, drags);
        open();
        push("btn_Icons")->click();
        QWidget* palette = m_window->Grid2->viewport();
        const QPoint from = m_window->Grid2->cellRect(13).topLeft() + QPoint(2, 2);
        const QPoint to = from + QPoint(distance, 0);
        sendMouse(palette, QEvent::MouseButtonPress, button, button, from);
        sendMouse(palette, QEvent::MouseMove, Qt::NoButton, button, to);
        if (m_drag.drags == 0)
            sendMouse(palette, QEvent::MouseButtonRelease, button, Qt::NoButton, to);
        QCOMPARE(m_drag.drags, drags ? 1 : 0);
        if (drags)
            QCOMPARE(m_drag.dragged->data("application/x-chronvale-day-icon"), QByteArray("13"));
        // A left release picks the cell under it for the selected date.
        QCOMPARE(ReadSetting(kDayKey, "CalIndex"), button == Qt::LeftButton ? QString("13") : QString());
    }

    // Dropped on a grey day of the next month: that day gets the icon, becomes
    // the selected date, and the grid shows its month.
    void droppedIconOnAGreyDaySwitchesTheMonth()
    {
        open();
        push("btn_Icons")->click();
        dragPaletteCell(13);
        QVERIFY(dropOn(QDate(2003, 2, 1)));
        QCOMPARE(ReadSetting("Events\\2/1/2003", "CalIndex"), QString("13"));
        QCOMPARE(m_window->selectedDate(), QDate(2003, 2, 1));
        QCOMPARE(m_window->findChild<QLabel*>("pnl_Date")->text(), QString("February 2003"));
        QCOMPARE(m_window->Grid2->currentIndex(), 13);
        QCOMPARE(ReadSetting(kDayKey, "CalIndex"), QString()); // the old selection is untouched
    }

    void droppedCellZeroClearsAllFourKeys()
    {
        addEvent(kTue, "9:00 AM", "Stand-up", "ddd");
        for (const QString& key : kTueKeys)
            WriteSetting(key, "CalIndex", "9");
        open();
        clickDay(QDate(2003, 1, 20));
        push("btn_Icons")->click();
        dragPaletteCell(0);
        QVERIFY(dropOn(kTue));
        for (const QString& key : kTueKeys)
            QCOMPARE(ReadSetting(key, "CalIndex"), QString());
        QCOMPARE(m_window->selectedDate(), kTue);
        QVERIFY(!keyExists(kDayKey));
        QVERIFY(keyExists("Events\\Tue"));
    }

    // The pop-up's date, not the selected one; the monthly key loses its icon
    // for every month. Keys are left as they are.
    void removeDaysIconTakesTheMonthlyIcon()
    {
        WriteSetting("Events\\20", "CalIndex", "6");
        WriteSetting("Events\\1/20/2003", "CalColor", "255");
        open();
        QVERIFY(m_window->RemoveDaysIcon1->isEnabled());
        m_window->buildDayPopup(QDate(2003, 1, 20));
        m_window->RemoveDaysIcon1->trigger();
        QCOMPARE(ReadSetting("Events\\20", "CalIndex"), QString());
        QVERIFY(!EventStore::dayIconForPainting(QDate(2003, 2, 20)));
        QCOMPARE(ReadSetting("Events\\1/20/2003", "CalColor"), QString("255"));
        QCOMPARE(m_window->selectedDate(), kTue);
        QVERIFY(!keyExists("Events\\Mon")); // no key is made to clear a value
    }

    // A gesture the store refuses is said and leaves the day as it was.
    void refusedGestureIsToldAndChangesNothing()
    {
        WriteSetting("Events\\14", "CalIndex", "7");
        open();
        clickDay(kTue);
        push("btn_Icons")->click();
        SettingsStore::instance().setBusyTimeout(50);
        SettingsStore other(SettingsStore::instance().fileName());
        {
            SettingsStore::Transaction lock(other);
            QTest::mouseClick(m_window->Grid2->viewport(), Qt::LeftButton, {}, m_window->Grid2->cellRect(4).center());
        }
        QCOMPARE(m_services->lastMessage(), EventStore::notSavedMessage());
        QCOMPARE(ReadSetting("Events\\14", "CalIndex"), QString("7"));
        QCOMPARE(ReadSetting(kDayKey, "CalIndex"), QString());
    }

private:
    void open()
    {
        m_window = new Tfrm_Events(nullptr);
        m_drag.attach(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    QPushButton* push(const char* name) { return m_window->findChild<QPushButton*>(name); }
    void clickDay(const QDate& date)
    {
        int c = 0, r = 0;
        QVERIFY(findCell(m_window, date, &c, &r));
        QTest::mouseClick(m_window->Grid1, Qt::LeftButton, {}, cellCenter(m_window, c, r));
    }
    void dragPaletteCell(int index)
    {
        QWidget* palette = m_window->Grid2->viewport();
        const QPoint from = m_window->Grid2->cellRect(index).center();
        sendMouse(palette, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
        sendMouse(palette, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, from + QPoint(0, 4));
        QCOMPARE(m_drag.drags, 1);
    }
    bool dropOn(const QDate& date) { return m_drag.dropOn(m_window, date); }

    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    QPointer<Tfrm_Events> m_window;
    DragRecorder m_drag;
};

QTEST_MAIN(TestDayCustom)
#include "tst_daycustom.moc"
