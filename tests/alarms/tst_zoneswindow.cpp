/*
 * Opens the Time Zones window through the Alarm Manager's button, as a user would, and checks its
 * list, its remembered selection and its lifetime. The clock is pinned at 03:00 UTC on 2026-12-15,
 * so each zone's expected time can be worked out by hand. Tests that depend on a stored setting or
 * another date must arrange it before openZones, because the window reads both as it opens.
 */
#include "alarms/Unt_alarms.h"
#include "alarms/Unt_zones.h"
#include "alarms/ZoneTable.h"
#include "common/Settings.h"
#include "support/TestEnvironment.h"

#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class TestZonesWindow : public QObject
{
    Q_OBJECT

private:
    std::optional<TestEnvironment> m_env;
    QPointer<Tfrm_Alarms> m_alarms;

    // Returns the window that the click has just put into frm_Zones, or null with a warning. Each
    // call opens a further window.
    Tfrm_Zones* openZones()
    {
        m_alarms->btn_Zones->click();
        Tfrm_Zones* z = frm_Zones;
        if (!z)
            qWarning("no Time Zones window");
        return z;
    }
    // Finds a zone by its exact name in the first column; null when the list doesn't have it.
    static QTreeWidgetItem* row(Tfrm_Zones* z, const QString& name)
    {
        const auto found = z->ListView1->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    void init()
    {
        // Built in UTC and then converted, so the instant is the same whatever zone the machine is
        // in.
        m_env.emplace(QDateTime(QDate(2026, 12, 15), QTime(3, 0), Qt::UTC).toLocalTime());
        m_alarms = frm_Alarms = new Tfrm_Alarms();
        m_alarms->show();
    }
    // The window goes before the environment it was made in, and takes its zone windows with it.
    void cleanup() { delete m_alarms; m_env.reset(); }

    void offsetTexts_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("India") << 19800 << "(GMT+05:30)";
        QTest::newRow("Newfoundland") << -12600 << "(GMT-03:30)";
        // The hour part is 0 here and can't carry a sign, so the minus must come from the whole
        // offset.
        QTest::newRow("half an hour west") << -1800 << "(GMT-00:30)";
        QTest::newRow("UTC") << 0 << "(GMT)";
        QTest::newRow("Hawaii") << -36000 << "(GMT-10:00)";
    }
    void offsetTexts()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(ZoneTable::offsetText(seconds), text);
    }

    void everyZoneWithItsOwnTime()
    {
        Tfrm_Zones* z = openZones();
        QVERIFY(z);
        QCOMPARE(z->windowTitle(), QString("Time Zones"));
        QCOMPARE(z->parentWidget(), m_alarms.data()); // owned by the Alarm Manager
        // A loose lower bound, because the number of zones depends on the time zone data
        // installed.
        QVERIFY(z->ListView1->topLevelItemCount() > 300);
        QCOMPARE(z->ListView1->headerItem()->text(0), QString("Zone"));
        QCOMPARE(z->ListView1->headerItem()->text(1), QString("Current Time"));
        QCOMPARE(z->ListView1->headerItem()->text(2), QString("Location"));
        QTreeWidgetItem* kolkata = row(z, "Asia/Kolkata");
        QVERIFY(kolkata);
        // 03:00 UTC plus 5:30.
        QCOMPARE(kolkata->text(1), QString("8:30 AM"));
        QVERIFY2(kolkata->text(2).startsWith("(GMT+05:30) Kolkata"), qPrintable(kolkata->text(2)));
        QTreeWidgetItem* honolulu = row(z, "Pacific/Honolulu");
        QVERIFY(honolulu);
        // 03:00 UTC less ten hours falls on the evening before; only the time is shown.
        QCOMPARE(honolulu->text(1), QString("5:00 PM"));
        QVERIFY(honolulu->text(2).startsWith("(GMT-10:00)"));
        QTreeWidgetItem* utcRow = row(z, "UTC");
        QVERIFY(utcRow);
        QCOMPARE(utcRow->text(1), QString("3:00 AM"));
        // Sorted by name, names unique.
        for (int i = 1; i < z->ListView1->topLevelItemCount(); ++i)
            QVERIFY(z->ListView1->topLevelItem(i - 1)->text(0) < z->ListView1->topLevelItem(i)->text(0));
    }

    void daylightTimeIsEachZonesOwn()
    {
        // July: New York keeps daylight time, Tokyo and Phoenix have none.
        m_env->setNow(QDateTime(QDate(2026, 7, 15), QTime(3, 0), Qt::UTC).toLocalTime());
        Tfrm_Zones* z = openZones();
        // Four hours behind UTC in July, so 03:00 becomes 11:00 PM, while the location text keeps
        // the winter offset of five.
        QCOMPARE(row(z, "America/New_York")->text(1), QString("11:00 PM"));
        QVERIFY(row(z, "America/New_York")->text(2).startsWith("(GMT-05:00)")); // the standard offset
        QCOMPARE(row(z, "Asia/Tokyo")->text(1), QString("12:00 PM"));
        QCOMPARE(row(z, "America/Phoenix")->text(1), QString("8:00 PM"));
        QCOMPARE(row(z, "UTC")->text(1), QString("3:00 AM"));
    }

    void timesFollowTheMinute()
    {
        Tfrm_Zones* z = openZones();
        // An hour and a minute, so both parts must change: 8:30 becomes 9:31. The refresh is
        // called directly to avoid waiting for a timer.
        m_env->advance(61 * 60);
        z->refreshTimes();
        QCOMPARE(row(z, "Asia/Kolkata")->text(1), QString("9:31 AM"));
    }

    void lastZoneIsSelectedShortlyAfterShowing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected"); // -1: none
        QTest::newRow("missing is 0") << "" << 0;
        QTest::newRow("fifth") << "5" << 5;
        // A number outside the list selects nothing, while a missing or unreadable value counts as
        // 0 and selects the first zone.
        QTest::newRow("too large") << "100000" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("not a number") << "x" << 0;
    }
    void lastZoneIsSelectedShortlyAfterShowing()
    {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        WriteSetting("Preferences", "Last Zone", stored);
        Tfrm_Zones* z = openZones();
        // Nothing is selected yet: the choice is made when Timer1 fires 100 ms later, and the
        // timer then stops.
        QVERIFY(z->ListView1->selectedItems().isEmpty());
        QVERIFY(z->Timer1->isActive());
        QCOMPARE(z->Timer1->interval(), 100);
        QTRY_VERIFY(!z->Timer1->isActive());
        const auto items = z->ListView1->selectedItems();
        if (selected < 0) {
            QVERIFY(items.isEmpty());
            return;
        }
        QCOMPARE(items.size(), 1);
        QCOMPARE(z->ListView1->indexOfTopLevelItem(items.first()), selected);
    }

    void closingKeepsTheChoiceAndThePlace()
    {
        Tfrm_Zones* z = openZones();
        // The window is deleted some time after the click, so the test watches it through a
        // guarded pointer and reads the settings only once it is gone.
        QPointer<Tfrm_Zones> guard(z);
        z->ListView1->setCurrentItem(z->ListView1->topLevelItem(7));
        z->resize(500, 400);
        z->btn_Close->click();
        QTRY_VERIFY(!guard);
        QCOMPARE(ReadSetting("Preferences", "Last Zone"), QString("7"));
        QCOMPARE(ReadSetting("Zones Window", "Width"), QString("500"));
    }

    void severalWindowsGoWithTheAlarmManager()
    {
        QPointer<Tfrm_Zones> a = openZones();
        QPointer<Tfrm_Zones> b = openZones();
        // A second click opens another window beside the first instead of reusing it.
        QVERIFY(a && b && a != b);
        delete m_alarms;
        // Both are children of the Alarm Manager, so its deletion destroys them at once, without
        // waiting for the event loop.
        QVERIFY(!a && !b);
        QVERIFY(ReadSetting("Preferences", "Last Zone").isEmpty()); // no close steps ran
    }
};

QTEST_MAIN(TestZonesWindow)
#include "tst_zoneswindow.moc"
