/*
 * Drives the Holiday Editor and its New Holiday dialog through their buttons and fields, then
 * compares the list on screen with what HolidayStore holds. Before each test a new TestEnvironment
 * fixes the clock at 14 January 2003, and TestServices records messages and supplies queued
 * answers. Some tests write to the settings directly, as another writer would, to see what the
 * open window makes of it. The New Holiday dialog is modal, so a test must arm whenModal before it
 * clicks New; the click returns only after the dialog has closed.
 */
#include "HolidayFixtures.h"

#include "calendar/EventStore.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "common/StoreWatch.h"
#include "holidays/HolidayStore.h"
#include "holidays/Unt_holidays.h"
#include "holidays/Unt_newholiday.h"
#include "support/TestEnvironment.h"
#include "widgets/DateEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {

// Writes past both the editor and HolidayStore::write, so a test can play another writer. A failed
// QVERIFY returns only from this helper: the failure is recorded, but the calling test runs on.
void setHoliday(const QDate& date, const QString& text)
{
    QVERIFY(WriteSetting(HolidayStore::keyPath(date), QString(), text));
}

// Reads the rows in display order, so comparing the result checks the sorting as well as the
// content. The date is taken as shown, in the current date format.
QStringList listed(Tfrm_Holidays* w)
{
    QStringList rows;
    for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w->ListView1->topLevelItem(i);
        rows << item->text(0) + " " + item->text(1);
    }
    return rows;
}

// The fixed month/day pattern does not follow DateFormats, so an expectation such as "12/25 Late"
// holds under whatever locale a test sets.
QStringList storedYear(int year)
{
    QStringList rows;
    for (const auto& h : HolidayStore::year(year))
        rows << h.date.toString("M/d") + " " + h.text;
    return rows;
}

} // namespace

class TestHolidayEditor : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. m_services points into the environment
    // held by m_env, so it has to be fetched again after every emplace.
    void init() { m_services = &m_env.emplace(QDateTime(QDate(2003, 1, 14), QTime(10, 0))).services(); }
    // The window goes first, while the environment it was opened in still exists. If the editor
    // has already deleted itself, m_window is null and the delete does nothing.
    void cleanup() { delete m_window.data(); m_env.reset(); }

    // A date outside 2003 must reach the store under its full year while the list stays on 2003
    // and gains no row. The last two rows stand on either side of the split for two-digit years.
    void addingFromTheDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored");
        QTest::addColumn<QStringList>("shown"); // rows of 2003 afterwards
        QTest::newRow("shown year") << "7/4/2003" << QDate(2003, 7, 4) << QStringList{"7/4/2003 Picnic"};
        QTest::newRow("other year stays out") << "7/4/2004" << QDate(2004, 7, 4) << QStringList{};
        QTest::newRow("two digits: 80 is 1980") << "7/4/80" << QDate(1980, 7, 4) << QStringList{};
        QTest::newRow("two digits: 79 is 2079") << "7/4/79" << QDate(2079, 7, 4) << QStringList{};
    }
    void addingFromTheDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        QFETCH(QStringList, shown);
        Tfrm_Holidays* w = open();
        QString preset;
        // Capturing by reference works because the click on New below stays inside the dialog's
        // loop until this has run, so the locals are still alive.
        whenModal<Tfrm_NewHoliday>([&](Tfrm_NewHoliday* dlg) {
            preset = dlg->oph_Date->text();
            dlg->oph_Date->setText(typed);
            dlg->txt_Holiday->setText("Picnic");
            dlg->btn_Save->click();
        });
        w->btn_New->click();
        QCOMPARE(preset, QString("1/14/2003")); // the navigation date
        QCOMPARE(HolidayStore::text(stored), QString("Picnic"));
        QCOMPARE(w->pnl_Date->text(), QString("2003"));
        QCOMPARE(listed(w), shown);
    }

    void addingAndListingUnderOtherLocales_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "25/12/2003"
                               << QStringList{"02/03/2003 Early", "25/12/2003 Late"};
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "25.12.2003"
                               << QStringList{"02.03.2003 Early", "25.12.2003 Late"};
    }
    void addingAndListingUnderOtherLocales()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        // Set before the window opens, so that the list and the dialog work with these formats
        // from the start.
        DateFormats::setCurrent(FormatSettings::fromLocale(locale));
        // 2 March shows as 02/03/2003 in en_GB. Read month first, that would be 3 February, so
        // this date reveals a swap of day and month that still yields a valid date; 25/12 could
        // not, as there is no month 25.
        HolidayStore::write(QDate(2003, 3, 2), "Early");
        Tfrm_Holidays* w = open();
        whenModal<Tfrm_NewHoliday>([&](Tfrm_NewHoliday* dlg) {
            dlg->oph_Date->setText(typed);
            dlg->txt_Holiday->setText("Late");
            dlg->btn_Save->click();
            // Had Save refused the typed date, the dialog would stay open and the click on New
            // would never return. Rejecting it lets the checks below report the failure instead.
            if (dlg->isVisible())
                dlg->reject();
        });
        w->btn_New->click();
        QCOMPARE(m_services->messages.size(), 0);
        QCOMPARE(listed(w), shown);
        QCOMPARE(HolidayStore::text(QDate(2003, 12, 25)), QString("Late"));
        // Row 0 is the 2 March holiday. Deleting it shows that the editor gets from the row back
        // to the right stored date in this locale, leaving just 25 December.
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
        w->btn_Delete->click();
        QCOMPARE(storedYear(2003), QStringList{"12/25 Late"});
    }

    void secondHolidayOnADateReplacesTheFirst()
    {
        Tfrm_Holidays* w = open();
        for (const QString text : {"Founders' Day", "Founders Day <b>"}) {
            // Each run of whenModal serves one dialog, so it is armed again for each pass of the
            // loop.
            whenModal<Tfrm_NewHoliday>([text](Tfrm_NewHoliday* dlg) {
                dlg->oph_Date->setText("3/1/2003");
                dlg->txt_Holiday->setText(text);
                QTest::keyClick(dlg->txt_Holiday, Qt::Key_Return); // Save is the default button
            });
            w->btn_New->click();
        }
        // One row remains, with the second text. The angle brackets come back unchanged, and the
        // empty message list below shows that the replacement was made without a question.
        QCOMPARE(listed(w), QStringList{"3/1/2003 Founders Day <b>"});
        QVERIFY(m_services->messages.isEmpty());
    }

    void emptyTextIsRefused()
    {
        Tfrm_Holidays* w = open();
        bool stillOpen = false;
        whenModal<Tfrm_NewHoliday>([&](Tfrm_NewHoliday* dlg) {
            dlg->btn_Save->click();
            // Sampled before Escape closes the dialog; afterwards it would be false in either
            // case.
            stillOpen = dlg->isVisible();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        w->btn_New->click();
        QVERIFY(stillOpen);
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(), QString("You must enter a description first!"));
        QCOMPARE(m_services->messages.first().icon, MsgIcon::Information);
        // Looks for the key itself and not just for a value: a refused entry must not leave even
        // an empty Holidays key behind.
        QVERIFY(!SettingsStore::instance().openKey(kStoreRoot + "Holidays", false).isValid());
    }

    void rowsInDateOrderWhateverTheStoreOrder()
    {
        // Written out of order: the store lists subkeys in its own order.
        setHoliday(QDate(2003, 12, 25), "Christmas");
        setHoliday(QDate(2003, 1, 1), "New Year");
        setHoliday(QDate(2003, 11, 27), "Thanksgiving");
        setHoliday(QDate(2003, 2, 14), "Valentine");
        setHoliday(QDate(2004, 1, 1), "Next year");
        Tfrm_Holidays* w = open();
        // Sorted as text, 11/27 and 12/25 would come before 2/14, so this order proves a sort by
        // date. The 2004 entry is in the store but does not belong to the year shown.
        QCOMPARE(listed(w), (QStringList{"1/1/2003 New Year", "2/14/2003 Valentine", "11/27/2003 Thanksgiving",
                                         "12/25/2003 Christmas"}));
        QVERIFY(!w->ListView1->topLevelItem(0)->icon(0).isNull());
    }

    void deletingOneOfTwoKeepsTheOther()
    {
        setHoliday(QDate(2003, 1, 1), "New Year");
        setHoliday(QDate(2003, 12, 25), "Christmas");
        // A subkey the list cannot read is not the list's to drop.
        QVERIFY(WriteSetting("Holidays\\2003\\Easter", QString(), "moves"));
        Tfrm_Holidays* w = open();
        w->btn_Delete->click(); // nothing selected: nothing happens
        // Two and not three: HolidayStore::year passes over the Easter subkey, which names no
        // date.
        QCOMPARE(storedYear(2003).size(), 2);

        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1));
        w->btn_Delete->click();
        QCOMPARE(listed(w), QStringList{"1/1/2003 New Year"});
        QCOMPARE(storedYear(2003), QStringList{"1/1 New Year"});
        // Deleting Christmas must take away that one entry. Clearing the year and writing back the
        // listed rows would lose this value.
        QCOMPARE(ReadSetting("Holidays\\2003\\Easter", QString()), QString("moves"));
        QVERIFY(m_services->messages.isEmpty());
    }

    // The list was filled before another writer added and changed holidays:
    // a Delete removes only the holiday the user chose, and the editor then
    // shows what the year holds.
    void deleteKeepsWhatChangedSinceTheListWasFilled()
    {
        setHoliday(QDate(2003, 1, 1), "New Year");
        setHoliday(QDate(2003, 7, 4), "Picnic");
        Tfrm_Holidays* w = open();
        setHoliday(QDate(2003, 12, 25), "Christmas");
        setHoliday(QDate(2003, 7, 4), "Independence Day");
        // No StoreWatch check has run since the two writes, so the list still has the old rows.
        // The Delete below therefore acts on an outdated list, which is the case under test.
        QCOMPARE(listed(w), (QStringList{"1/1/2003 New Year", "7/4/2003 Picnic"}));

        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
        w->btn_Delete->click();
        QCOMPARE(storedYear(2003), (QStringList{"7/4 Independence Day", "12/25 Christmas"}));
        // The refresh after the Delete picks up both outside changes: the new text for 4 July and
        // the added 25 December.
        QCOMPARE(listed(w), (QStringList{"7/4/2003 Independence Day", "12/25/2003 Christmas"}));

        // A holiday changed since it was listed is not deleted unseen.
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1));
        // The selected row still says "Christmas" while the store now says "Christmas Day". The
        // texts differ, so the Delete must leave the entry alone.
        setHoliday(QDate(2003, 12, 25), "Christmas Day");
        w->btn_Delete->click();
        QCOMPARE(storedYear(2003), (QStringList{"7/4 Independence Day", "12/25 Christmas Day"}));
        QVERIFY(m_services->messages.isEmpty());
    }

    // The editor follows a change made elsewhere and keeps the chosen date.
    void followsTheStore()
    {
        setHoliday(QDate(2003, 1, 1), "New Year");
        setHoliday(QDate(2003, 7, 4), "Picnic");
        Tfrm_Holidays* w = open();
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1));
        setHoliday(QDate(2003, 3, 17), "Parade");
        // Makes the watch look at the store now, so the test need not wait for it to notice the
        // write.
        StoreWatch::instance().check();
        QCOMPARE(listed(w), (QStringList{"1/1/2003 New Year", "3/17/2003 Parade", "7/4/2003 Picnic"}));
        // Parade pushes Picnic from row 1 to row 2. A selection kept by row number would now be on
        // Parade; it has to be kept by date.
        QCOMPARE(w->ListView1->currentItem()->text(1), QString("Picnic"));
        QVERIFY(w->ListView1->currentItem()->isSelected());
    }

    void deletingTheLastHolidayRemovesTheYear()
    {
        setHoliday(QDate(2003, 5, 5), "Only");
        Tfrm_Holidays* w = open();
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
        w->btn_Delete->click();
        QVERIFY(listed(w).isEmpty());
        // With its last holiday gone, the year's own key goes too, so no empty year is left in the
        // store.
        QVERIFY(!SettingsStore::instance().openKey(kStoreRoot + "Holidays\\2003", false).isValid());
    }

    void yearStepsFromLeapDay()
    {
        m_env->setToday(QDate(2004, 2, 29));
        setHoliday(QDate(2003, 6, 1), "in 2003");
        Tfrm_Holidays* w = open();
        QCOMPARE(w->pnl_Date->text(), QString("2004"));
        w->btn_BackYear->click();
        QCOMPARE(w->pnl_Date->text(), QString("2003"));
        QCOMPARE(listed(w), QStringList{"6/1/2003 in 2003"});
        w->btn_ForwardYear->click();
        QCOMPARE(w->pnl_Date->text(), QString("2004"));
        // 29 February 2004 less one year is 28 February 2003, as 2003 has no leap day. One year
        // forward from there gives 28 February 2004: the step starts from the current date and
        // does not remember the 29th.
        QCOMPARE(w->navigationDate().date(), QDate(2004, 2, 28));
        QVERIFY(listed(w).isEmpty());
    }

    void copyToNextYear_data()
    {
        QTest::addColumn<MsgButton>("answer");
        QTest::addColumn<QStringList>("next"); // 2004 afterwards
        QTest::addColumn<QString>("shownAfter");
        // 29 February 2004 has no 2005 day; the same text already there is no question.
        QTest::newRow("replace") << MsgButton::Yes
                                 << QStringList{"1/1 New Year", "7/4 Independence Day", "12/25 Christmas"} << "2005";
        QTest::newRow("keep") << MsgButton::No << QStringList{"1/1 New Year", "7/4 Independence Day", "12/25 Xmas"}
                              << "2005";
        // 4 July comes before the conflict on 25 December, yet after Cancel it is missing from
        // 2005. So the questions must be settled before anything is written, and the editor stays
        // on 2004.
        QTest::newRow("cancel") << MsgButton::Cancel << QStringList{"1/1 New Year", "12/25 Xmas"} << "2004";
    }
    void copyToNextYear()
    {
        QFETCH(MsgButton, answer);
        QFETCH(QStringList, next);
        QFETCH(QString, shownAfter);
        // The four holidays of 2004 cover the four cases: 1 January has the same text in 2005, 29
        // February has no day there, 4 July is free, and 25 December has another text and so
        // raises the single question.
        m_env->setToday(QDate(2004, 3, 1));
        setHoliday(QDate(2004, 1, 1), "New Year");
        setHoliday(QDate(2004, 2, 29), "Leap Day");
        setHoliday(QDate(2004, 7, 4), "Independence Day");
        setHoliday(QDate(2004, 12, 25), "Christmas");
        setHoliday(QDate(2005, 1, 1), "New Year");
        setHoliday(QDate(2005, 12, 25), "Xmas");
        Tfrm_Holidays* w = open();
        // Queued before the click, since the question comes up while the copy is running.
        m_services->answers << answer;
        w->btn_CopyToNextYear->click();
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(),
                 QString("12/25/2005 already has the holiday \"Xmas\". Do you want to replace it with \"Christmas\"?"));
        QCOMPARE(storedYear(2005), next);
        // 29 February must be left out, not moved on to 1 March.
        QCOMPARE(HolidayStore::text(QDate(2005, 3, 1)), QString());
        QCOMPARE(storedYear(2004).size(), 4);
        QCOMPARE(w->pnl_Date->text(), shownAfter);
    }

    void copyNeedsHolidaysToCopy()
    {
        Tfrm_Holidays* w = open();
        QVERIFY(!w->btn_CopyToNextYear->isEnabled());
        setHoliday(QDate(2003, 8, 8), "Eight");
        // The button was set when 2003 was still empty. Stepping to 2002 and back makes the editor
        // read 2003 again and find the new holiday.
        w->btn_BackYear->click();
        w->btn_ForwardYear->click();
        QVERIFY(w->btn_CopyToNextYear->isEnabled());
    }

    void placementsAndHelp()
    {
        Tfrm_Holidays* w = open();
        w->move(60, 70);
        w->resize(420, 500);
        whenModal<Tfrm_NewHoliday>([](Tfrm_NewHoliday* dlg) {
            dlg->move(90, 100);
            dlg->btn_Close->click();
        });
        w->btn_New->click();
        // The help file is created empty in the test folder. Its content does not matter here,
        // because TestServices only records the keyword it is asked to show.
        QFile help(m_env->path() + "/chronvale.hlp");
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.close();
        w->btn_Help->click();
        QCOMPARE(m_services->helpKeywords, QStringList{"Holiday Editor"});
        w->btn_Close->click();
        // The closed editor deletes itself, which may take a turn of the event loop, so the check
        // is repeated until the QPointer clears.
        QTRY_VERIFY(m_window.isNull());
        QCOMPARE(ReadSetting("Holidays Editor", "Width"), QString("420"));
        QCOMPARE(ReadSetting("Holidays Editor", "Height"), QString("500"));
        QVERIFY(!ReadSetting("New Holiday", "Left").isEmpty());
        // The dialog keeps its position but not its size, unlike the editor above.
        QCOMPARE(ReadSetting("New Holiday", "Width"), QString());
    }

private:
    // The caller gets a plain pointer and must not delete it; cleanup does so through m_window. A
    // test calls this after setting up the date, formats and holidays that the window should start
    // with.
    Tfrm_Holidays* open()
    {
        auto* w = new Tfrm_Holidays;
        m_window = w;
        w->show();
        return w;
    }

    std::optional<TestEnvironment> m_env;
    // Not owned, and valid only between init and cleanup.
    TestServices* m_services = nullptr;
    QPointer<Tfrm_Holidays> m_window;
};

QTEST_MAIN(TestHolidayEditor)
#include "tst_holidayeditor.moc"
