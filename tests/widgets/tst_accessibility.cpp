// Every window, as a screen reader walks it: each control that takes the
// focus has a name, and each window reads as a window or dialog.
#include "support/AccessibleTree.h"
#include "support/ProgramWindows.h"
#include "support/TestEnvironment.h"
#include "widgets/Accessibility.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Lists every problem (a failure message would cut a long list short).
bool noProblems(QWidget* window)
{
    const QStringList problems = AccessibilityProblems(window);
    for (const QString& problem : problems)
        qWarning().noquote() << problem;
    return problems.isEmpty();
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallAccessibility(); }
    void init() { m_env.emplace(); }
    void cleanup() { m_env.reset(); }

    void everyWindowIsNamedThrough_data()
    {
        QTest::addColumn<int>("window");
        for (int i = 0; i < ProgramWindows::all().size(); ++i)
            QTest::newRow(ProgramWindows::all().at(i).first) << i;
    }
    void everyWindowIsNamedThrough()
    {
        QFETCH(int, window);
        std::unique_ptr<QWidget> w(ProgramWindows::all().at(window).second());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(noProblems(w.get()));
    }

    // The customisation group stands hidden over the day list until "Custom".
    void customizeSelectedDateIsNamedThrough()
    {
        std::unique_ptr<Tfrm_Events> w(new Tfrm_Events(nullptr));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->findChild<QPushButton*>("btn_Icons")->click();
        QVERIFY(w->findChild<QGroupBox*>("gbx_Custom")->isVisible());
        QVERIFY(noProblems(w.get()));
    }

    // Every menu of a window, the menu bar's and the pop-ups, reads as a menu
    // that lists its items.
    void menusListTheirItems_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("Events Calendar") << 0;
        QTest::newRow("Task Lists") << 12;
    }
    void menusListTheirItems()
    {
        QFETCH(int, window);
        QCOMPARE(ProgramWindows::all().at(window).first, QTest::currentDataTag());
        std::unique_ptr<QWidget> w(ProgramWindows::all().at(window).second());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QList<QMenu*> menus = w->findChildren<QMenu*>();
        QVERIFY(menus.size() >= 3);
        for (QMenu* menu : menus) {
            const QStringList items = AccessibleMenuItems(menu);
            QVERIFY2(!items.isEmpty(), qPrintable(menu->objectName() + " " + menu->title()));
            QCOMPARE(items, MenuItemTexts(menu));
        }
    }

    // A label whose text changes reads that text, now and after each change.
    void changingLabelsReadTheirText_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("label");
        QTest::newRow("alarm, description") << 8 << "Label2";
        QTest::newRow("Alarm Manager, time") << 6 << "Panel1";
        QTest::newRow("Alarm Manager, zone") << 6 << "lbl_Zone";
        QTest::newRow("Holiday Editor, year") << 4 << "pnl_Date";
        QTest::newRow("Calendar Sync, last sync") << 15 << "lbl_Status";
    }
    void changingLabelsReadTheirText()
    {
        QFETCH(int, window);
        QFETCH(QString, label);
        QVERIFY(QString(QTest::currentDataTag()).startsWith(ProgramWindows::all().at(window).first));
        std::unique_ptr<QWidget> w(ProgramWindows::all().at(window).second());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* shown = w->findChild<QLabel*>(label);
        QVERIFY(shown);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shown);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), shown->text());
        shown->setText("Wake up 7:15");
        QCOMPARE(iface->text(QAccessible::Name), QString("Wake up 7:15"));
        QVERIFY(!iface->text(QAccessible::Description).isEmpty());
    }

    // A window opens with the focus where its work starts, not in the first
    // control Tab would reach.
    void firstFocus_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("Events Calendar") << 0 << "Grid1";
        QTest::newRow("event editor") << 1 << "txt_Description";
    }
    void firstFocus()
    {
        QFETCH(int, window);
        QFETCH(QString, control);
        QCOMPARE(ProgramWindows::all().at(window).first, QTest::currentDataTag());
        std::unique_ptr<QWidget> w(ProgramWindows::all().at(window).second());
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QVERIFY(w->focusWidget());
        QCOMPARE(w->focusWidget()->objectName(), control);
    }

private:
    std::optional<TestEnvironment> m_env;
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
