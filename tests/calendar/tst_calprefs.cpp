/*
 * Drives the calendar preferences dialog through its widgets and checks what it shows, what it
 * stores and when. Each test gets a fresh environment from init(), so the store starts empty; a
 * test seeds settings where it needs them, opens the dialog, queues answers for the colour dialog
 * in m_services, and clicks. Results are read back from the panels' palettes and from the store.
 * The last test goes through the calendar window instead, to see that it rereads the settings once
 * the dialog has closed.
 */
#include "CalendarFixtures.h"

#include "../holidays/HolidayFixtures.h"
#include "calendar/Unt_calprefs.h"
#include "common/ColorNumbers.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace fixtures;
using namespace ColorNumbers;

namespace {

QColor back(QLabel* panel)
{
    return panel->palette().color(QPalette::Window);
}
QColor text(QLabel* panel)
{
    return panel->palette().color(QPalette::WindowText);
}

// The order matters: the expected lists in the tests are compared position by position with what
// storedPrefs() returns, so a new or moved name means changing those lists too.
const QStringList kValues{"Weekday Back Color", "Weekend Back Color", "Cal Text Color", "Holiday Color",
                          "Show Holidays"};

// A value that was never written reads as an empty string, so five empty strings mean that Apply
// has not stored anything yet.
QStringList storedPrefs()
{
    QStringList values;
    for (const QString& name : kValues)
        values << ReadSetting("Preferences", name);
    return values;
}

} // namespace

class TestCalPrefs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_services = &m_env.emplace(QDateTime(QDate(2003, 1, 14), QTime(10, 0))).services();
        // Custom colours belong to QColorDialog as a whole and outlive a test's environment.
        // Without this reset, a colour defined in one test would still be there in the next.
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, Qt::white);
    }
    void cleanup()
    {
        // The windows go before the environment they were opened in. A dialog that has already
        // deleted itself leaves its QPointer null, and deleting null does nothing.
        delete m_dialog.data();
        delete m_events.data();
        m_env.reset();
    }

    void defaultsOnAnEmptyStoreAndApply()
    {
        Tfrm_CalPrefs* d = open();
        QCOMPARE(back(d->pnl_WeekdayBK), QColor(Qt::white));
        QCOMPARE(back(d->pnl_WeekendBK), toColor(kTooltipBack));
        QCOMPARE(back(d->pnl_DayNumbers), QColor(Qt::white));
        QCOMPARE(text(d->pnl_DayNumbers), QColor(Qt::black));
        QCOMPARE(back(d->pnl_HolidayNumbers), QColor(Qt::white));
        QCOMPARE(text(d->pnl_HolidayNumbers), QColor(Qt::red));
        QCOMPARE(d->pnl_DayNumbers->text(), QString("30"));
        QVERIFY(d->CheckBox1->isChecked());
        d->btn_Apply->click();
        // Apply has to destroy the dialog, not just hide it. QTRY_VERIFY keeps the event loop
        // running while it waits, which a deferred deletion needs.
        QTRY_VERIFY(m_dialog.isNull());
        // Colour numbers hold red in the lowest byte: white is 255 + 256 * 255 + 65536 * 255 =
        // 16777215 and red is 255. The weekend default is stored as its system colour number, not
        // as the RGB the panel shows. The extra parentheses keep the commas in the braces from
        // splitting the macro's arguments.
        QCOMPARE(storedPrefs(), (QStringList{"16777215", "-2147483624", "0", "255", "Yes"}));
    }

    // The comparison is case sensitive and leans towards showing: "no", "NO" and "0" leave the box
    // checked. Apply then writes Yes or No from the box, so a stored "0" becomes "Yes".
    void showHolidaysUnlessExactlyNo_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        QTest::newRow("No") << "No" << false;
        QTest::newRow("no") << "no" << true;
        QTest::newRow("NO") << "NO" << true;
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("other") << "0" << true;
    }
    void showHolidaysUnlessExactlyNo()
    {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        WriteSetting("Preferences", "Show Holidays", stored);
        Tfrm_CalPrefs* d = open();
        QCOMPARE(d->CheckBox1->isChecked(), checked);
        d->btn_Apply->click();
        QCOMPARE(ReadSetting("Preferences", "Show Holidays"), checked ? QString("Yes") : QString("No"));
    }

    void eachColourButtonRecoloursItsSamples_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QColor>("start");
        // Expected backgrounds of the four panels and texts of the two "30" samples.
        QTest::addColumn<QList<QColor>>("backs");
        QTest::addColumn<QList<QColor>>("texts");
        QTest::addColumn<QStringList>("applied");
        const QColor t = toColor(kTooltipBack);
        const QColor y(Qt::yellow);
        // Button1 recolours the weekday panel and the backgrounds of both "30" samples, but not
        // the weekend panel. Yellow is stored as 255 + 256 * 255 = 65535.
        QTest::newRow("weekday") << "Button1" << QColor(Qt::white) << QList<QColor>{y, t, y, y}
                                 << QList<QColor>{Qt::black, Qt::red}
                                 << QStringList{"65535", "-2147483624", "0", "255", "Yes"};
        QTest::newRow("weekend") << "Button2" << t << QList<QColor>{Qt::white, y, Qt::white, Qt::white}
                                 << QList<QColor>{Qt::black, Qt::red}
                                 << QStringList{"16777215", "65535", "0", "255", "Yes"};
        // This button and the next change a sample's text, so the backgrounds keep their defaults
        // and the colour dialog starts from the text colour.
        QTest::newRow("day numbers") << "Button3" << QColor(Qt::black)
                                     << QList<QColor>{Qt::white, t, Qt::white, Qt::white}
                                     << QList<QColor>{y, Qt::red}
                                     << QStringList{"16777215", "-2147483624", "65535", "255", "Yes"};
        QTest::newRow("holiday numbers") << "Button4" << QColor(Qt::red)
                                         << QList<QColor>{Qt::white, t, Qt::white, Qt::white}
                                         << QList<QColor>{Qt::black, y}
                                         << QStringList{"16777215", "-2147483624", "0", "65535", "Yes"};
    }
    void eachColourButtonRecoloursItsSamples()
    {
        QFETCH(QString, button);
        QFETCH(QColor, start);
        QFETCH(QList<QColor>, backs);
        QFETCH(QList<QColor>, texts);
        QFETCH(QStringList, applied);
        Tfrm_CalPrefs* d = open();
        m_services->colorAnswers << QColor(Qt::yellow);
        d->findChild<QPushButton*>(button)->click();
        QCOMPARE(m_services->colorStarts, QList<QColor>{start});
        const QList<QColor> shownBacks{back(d->pnl_WeekdayBK), back(d->pnl_WeekendBK), back(d->pnl_DayNumbers),
                                       back(d->pnl_HolidayNumbers)};
        QCOMPARE(shownBacks, backs);
        QCOMPARE((QList<QColor>{text(d->pnl_DayNumbers), text(d->pnl_HolidayNumbers)}), texts);
        QCOMPARE(storedPrefs(), (QStringList{"", "", "", "", ""})); // nothing until Apply
        d->btn_Apply->click();
        QCOMPARE(storedPrefs(), applied);
    }

    void customColoursAreKeptOnOkEvenWhenCancelled()
    {
        Tfrm_CalPrefs* d = open();
        // The user defines a custom colour but cancels the colour dialog: nothing is stored.
        m_services->customColorsToDefine << qMakePair(0, QColor(Qt::cyan));
        d->Button1->click();
        QCOMPARE(ReadSetting("Custom Colors", "ColorA"), QString());
        QCOMPARE(back(d->pnl_WeekdayBK), QColor(Qt::white));
        // Now with OK, then Cancel on the preferences.
        m_services->customColorsToDefine << qMakePair(1, QColor(Qt::blue));
        m_services->colorAnswers << QColor(Qt::green);
        d->Button2->click();
        d->btn_Cancel->click();
        QTRY_VERIFY(m_dialog.isNull());
        QCOMPARE(storedPrefs(), (QStringList{"", "", "", "", ""}));
        // The blue byte comes first: cyan (0, 255, 255) becomes FFFF00 and blue becomes FF0000.
        // Slot 0, defined during the cancelled round, is stored along with slot 1 once a colour
        // dialog is accepted, and cancelling the preferences does not undo that.
        QCOMPARE(ReadSetting("Custom Colors", "ColorA"), QString("ColorA=FFFF00"));
        QCOMPARE(ReadSetting("Custom Colors", "ColorB"), QString("ColorB=FF0000"));
    }

    void storedCustomColoursReachTheDialog()
    {
        WriteSetting("Custom Colors", "ColorC", "ColorC=0000FF");
        Tfrm_CalPrefs* d = open();
        d->Button3->click(); // cancelled
        QCOMPARE(QColorDialog::customColor(2), QColor(Qt::red));
    }

    void helpKeyword()
    {
        writeHelpFile(m_env->path());
        open()->btn_Help->click();
        QCOMPARE(m_services->helpKeywords, QStringList{"Calendar,Preferences"});
    }

    void calendarReloadsWhenTheDialogReturns_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::newRow("Apply") << true;
        QTest::newRow("Cancel") << false;
    }
    void calendarReloadsWhenTheDialogReturns()
    {
        QFETCH(bool, apply);
        WriteSetting("Preferences", "Calendar OnTop", "Yes");
        Tfrm_Events* w = openEvents();
        QVERIFY(w->mnu_OnTop->isChecked());
        // Registered before trigger(), because the dialog is handled while that call is under way;
        // the checks after it expect the dialog to have closed.
        whenModal<Tfrm_CalPrefs>([&](Tfrm_CalPrefs* d) {
            // Written elsewhere while the dialog is open: the calendar still takes it up.
            WriteSetting("Preferences", "Cal Text Color", "128");
            m_services->colorAnswers << QColor(Qt::yellow);
            d->Button1->click();
            (apply ? d->btn_Apply : d->btn_Cancel)->click();
        });
        w->mnu_CalPrefs->trigger();
        QVERIFY(!w->mnu_OnTop->isChecked());
        QCOMPARE(ReadSetting("Preferences", "Calendar OnTop"), QString("No"));
        QCOMPARE(w->prefs().weekdayBack, apply ? 65535 : kWhite);
        // Apply writes the dialog's own values, and the dialog had taken up the text colour before
        // 128 was written, so 0 replaces it. Cancel writes none of them, and the reload finds 128.
        QCOMPARE(w->prefs().textColor, apply ? 0 : 128);
        QCOMPARE(w->pnl_Date->palette().color(QPalette::Window), apply ? QColor(Qt::yellow) : QColor(Qt::white));
        // A Monday cell of the shown month that is not the current one.
        int column = 0, row = 0;
        QVERIFY(findCell(w, QDate(2003, 1, 20), &column, &row));
        QCOMPARE(w->cellLookAt(column, row).background, apply ? 65535 : kWhite);
    }

private:
    Tfrm_CalPrefs* open()
    {
        auto* d = new Tfrm_CalPrefs;
        m_dialog = d;
        d->show();
        return d;
    }
    Tfrm_Events* openEvents()
    {
        auto* w = new Tfrm_Events;
        m_events = w;
        w->show();
        return w;
    }

    // m_services is taken from this environment, so it may be used only between init() and
    // cleanup().
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    QPointer<Tfrm_CalPrefs> m_dialog;
    QPointer<Tfrm_Events> m_events;
};

QTEST_MAIN(TestCalPrefs)
#include "tst_calprefs.moc"
