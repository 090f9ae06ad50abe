/*
 * Checks how a window's place and size are stored and brought back. The restoring rules are tested
 * as a table: ComputeRestoredPlacement gets stored texts, a design size and a fixed screen, and
 * answers with move, maximise or keep. The other tests take real widgets through PlacementKey's
 * save or restore and check the settings or the widget. Each gets a fresh TestHome, as some rely
 * on finding nothing stored under their section.
 */
#include "common/Settings.h"
#include "support/TestHome.h"
#include "widgets/ToolForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

Q_DECLARE_METATYPE(StoredPlacement)
Q_DECLARE_METATYPE(RestoredPlacement::Kind)

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void restoreRules_data()
    {
        QTest::addColumn<StoredPlacement>("stored");
        QTest::addColumn<QSize>("design");
        QTest::addColumn<bool>("useSize");
        QTest::addColumn<RestoredPlacement::Kind>("kind");
        QTest::addColumn<QRect>("rect");
        // The stored texts stand in the order Max, Left, Top, Width, Height, and an empty one
        // counts as not stored. Centring this size gives (1024 - 400) / 2 = 312 and (768 - 300) /
        // 2 = 234.
        const QSize d(400, 300);
        // Screen 1024 x 768 throughout.
        QTest::newRow("first run: centred at design size")
            << StoredPlacement{} << d << true << RestoredPlacement::Move << QRect(312, 234, 400, 300);
        QTest::newRow("stored place and size")
            << StoredPlacement{"No", "10", "20", "500", "200"} << d << true << RestoredPlacement::Move
            << QRect(10, 20, 500, 200);
        QTest::newRow("position only ignores stored size")
            << StoredPlacement{"No", "10", "20", "500", "200"} << d << false << RestoredPlacement::Move
            << QRect(10, 20, 400, 300);
        // Only the left edge is centred, as 3000 is off the screen; the stored top of 5 stays.
        QTest::newRow("left beyond the screen centres")
            << StoredPlacement{"", "3000", "5", "", ""} << d << true << RestoredPlacement::Move
            << QRect(312, 5, 400, 300);
        // 900 + 400 passes 1024, so left becomes 1024 - 400 = 624. The missing height comes from
        // the design size.
        QTest::newRow("right edge pulled back onto the screen")
            << StoredPlacement{"", "900", "0", "400", ""} << QSize(200, 100) << true << RestoredPlacement::Move
            << QRect(624, 0, 400, 100);
        // 700 + 300 passes 768, so top becomes 768 - 300 = 468.
        QTest::newRow("bottom edge pulled back")
            << StoredPlacement{"", "0", "700", "", ""} << d << true << RestoredPlacement::Move
            << QRect(0, 468, 400, 300);
        QTest::newRow("negative edges become 0")
            << StoredPlacement{"", "-50", "-7", "", ""} << d << true << RestoredPlacement::Move
            << QRect(0, 0, 400, 300);
        // Centring alone would give (1024 - 1200) / 2 = -88. Pulling the right edge back then
        // gives 1024 - 1200 = -176, and the rule that negative edges become 0 is not applied to
        // that result.
        QTest::newRow("wider than the screen: negative left")
            << StoredPlacement{} << QSize(1200, 300) << true << RestoredPlacement::Move
            << QRect(-176, 234, 1200, 300);
        QTest::newRow("maximised ignores the rest")
            << StoredPlacement{"Yes", "10", "10", "10", "10"} << d << true << RestoredPlacement::Maximise << QRect();
        QTest::newRow("Max other than Yes is not maximised")
            << StoredPlacement{"yes", "10", "20", "", ""} << d << true << RestoredPlacement::Move
            << QRect(10, 20, 400, 300);
        QTest::newRow("left not a number abandons")
            << StoredPlacement{"No", "ten", "20", "", ""} << d << true << RestoredPlacement::Keep << QRect();
        QTest::newRow("top not a number abandons")
            << StoredPlacement{"No", "10", "2O", "", ""} << d << true << RestoredPlacement::Keep << QRect();
        QTest::newRow("width not a number abandons")
            << StoredPlacement{"No", "10", "20", "wide", ""} << d << true << RestoredPlacement::Keep << QRect();
        // An empty size falls back to the design size, but a blank before the digit makes the text
        // no number.
        QTest::newRow("height with a blank abandons")
            << StoredPlacement{"No", "10", "20", "", " 5"} << d << true << RestoredPlacement::Keep << QRect();
    }
    void restoreRules()
    {
        QFETCH(StoredPlacement, stored);
        QFETCH(QSize, design);
        QFETCH(bool, useSize);
        QFETCH(RestoredPlacement::Kind, kind);
        QFETCH(QRect, rect);
        const RestoredPlacement p = ComputeRestoredPlacement(stored, design, QSize(1024, 768), useSize);
        QCOMPARE(p.kind, kind);
        // The rectangle has a meaning only for Move; the other rows leave it empty.
        if (kind == RestoredPlacement::Move)
            QCOMPARE(p.rect, rect);
    }

    void normalWindowStoresPlaceAndSize()
    {
        QWidget w;
        w.resize(320, 240);
        w.move(40, 50);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PlacementKey{"Events Window"}.save(&w);
        QCOMPARE(ReadSetting("Events Window", "Max"), QString("No"));
        // The stored place is compared with where the window really is, as a window system need
        // not put it at 40, 50.
        QCOMPARE(ReadSetting("Events Window", "Left"), QString::number(w.geometry().left()));
        QCOMPARE(ReadSetting("Events Window", "Top"), QString::number(w.geometry().top()));
        QCOMPARE(ReadSetting("Events Window", "Width"), QString("320"));
        QCOMPARE(ReadSetting("Events Window", "Height"), QString("240"));

        QWidget again;
        // A size other than the stored one, so that the check below can only pass if restore sets
        // it.
        again.resize(100, 100);
        PlacementKey{"Events Window"}.restore(&again);
        QCOMPARE(again.size(), QSize(320, 240));
        QCOMPARE(again.geometry().topLeft(), w.geometry().topLeft());
    }

    void positionOnlyWindowStoresNoSize()
    {
        QWidget w;
        w.resize(320, 240);
        w.move(40, 50);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PlacementKey{"Alarm Form", PlacementKey::PositionOnly}.save(&w);
        // Nothing was stored under these keys before, so empty text shows that save left the size
        // out.
        QCOMPARE(ReadSetting("Alarm Form", "Width"), QString());
        QCOMPARE(ReadSetting("Alarm Form", "Height"), QString());
        QVERIFY(!ReadSetting("Alarm Form", "Left").isEmpty());
    }

    void maximisedStoresOnlyMax()
    {
        // These stand for an earlier normal window; save must leave them as they are while the
        // window is maximised.
        WriteSetting("Events Window", "Left", "11");
        WriteSetting("Events Window", "Width", "333");
        QWidget w;
        w.resize(320, 240);
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PlacementKey{"Events Window"}.save(&w);
        QCOMPARE(ReadSetting("Events Window", "Max"), QString("Yes"));
        QCOMPARE(ReadSetting("Events Window", "Left"), QString("11"));
        QCOMPARE(ReadSetting("Events Window", "Width"), QString("333"));

        QWidget again;
        PlacementKey{"Events Window"}.restore(&again);
        QVERIFY(again.windowState() & Qt::WindowMaximized);
    }

    void minimisedStoresNoAndKeepsTheOldPlace_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        // Minimised is what it is now, whatever it was before.
        QTest::newRow("minimised from maximised") << int(Qt::WindowMinimized | Qt::WindowMaximized);
    }
    void minimisedStoresNoAndKeepsTheOldPlace()
    {
        QFETCH(int, state);
        // Max starts as Yes, so reading No later proves that save wrote it. Width is not set here,
        // so an empty width shows that the minimised window's size was not stored.
        WriteSetting("Task Window", "Max", "Yes");
        WriteSetting("Task Window", "Left", "11");
        WriteSetting("Task Window", "Top", "12");
        QWidget w;
        w.resize(320, 240);
        w.move(200, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setWindowState(Qt::WindowStates(state));
        PlacementKey{"Task Window"}.save(&w);
        QCOMPARE(ReadSetting("Task Window", "Max"), QString("No"));
        QCOMPARE(ReadSetting("Task Window", "Left"), QString("11"));
        QCOMPARE(ReadSetting("Task Window", "Top"), QString("12"));
        QCOMPARE(ReadSetting("Task Window", "Width"), QString());
    }

    void firstRunCentresTheRealWindow()
    {
        QWidget w;
        w.resize(300, 200);
        PlacementKey{"Zones Window"}.restore(&w);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // The whole screen counts, not just the part free of panels: on 1024 x 768 the window
        // would land at (362, 284).
        QCOMPARE(w.pos(), QPoint((screen.width() - 300) / 2, (screen.height() - 200) / 2));
        QCOMPARE(w.size(), QSize(300, 200));
    }

    void storedTextThatIsNoNumberLeavesTheWindowAlone()
    {
        WriteSetting("Zones Window", "Left", "10");
        // Ends in the letter O, not a zero. One bad text rejects the whole placement, so the valid
        // Left of 10 must not move the window either.
        WriteSetting("Zones Window", "Top", "1O");
        QWidget w;
        w.resize(300, 200);
        w.move(77, 88);
        PlacementKey{"Zones Window"}.restore(&w);
        QCOMPARE(w.pos(), QPoint(77, 88));
        QCOMPARE(w.size(), QSize(300, 200));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
