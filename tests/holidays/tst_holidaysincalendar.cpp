/*
 * Follows holidays from the Events Calendar's menu into the Holiday Editor or Calendar Preferences
 * and back to the calendar's day heading and cell colours. Those windows are modal, so each step
 * arms whenModal and then triggers the menu action, which returns when the window has closed; the
 * calendar is checked right after that, without waiting. Cell looks are read through lookOf, which
 * needs the calendar to be on a month that shows the date. The environment, its services and the
 * one calendar window are made anew for each test.
 */
#include "HolidayFixtures.h"
#include "calendar/CalendarFixtures.h"

#include "calendar/Unt_calprefs.h"
#include "holidays/HolidayStore.h"
#include "holidays/Unt_holidays.h"
#include "holidays/Unt_newholiday.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

// The Holiday Editor and Calendar Preferences as a user reaches them: from the
// Events Calendar's menu, with the calendar showing the result.
class TestHolidaysInCalendar : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_services = &m_env.emplace(QDateTime(QDate(2003, 1, 14), QTime(10, 0))).services(); }
    // The calendar is deleted before the environment it was opened in.
    void cleanup() { delete m_window.data(); m_env.reset(); }

    // Adds three holidays, sees them in the grid, recolours the weekend, hides holidays.
    void newUsersRoad()
    {
        Tfrm_Events* w = open();
        // Selects a day that has no holiday yet but is about to get one, so the heading must
        // change without the selection moving.
        w->setSelectedDate(QDate(2003, 1, 20));
        QCOMPARE(w->pnl_Day->text().contains("King"), false);

        // The second date is typed with a two-digit year on purpose; it must end up as 1/20/2003
        // in the heading below.
        const QList<QPair<QString, QString>> holidays{
            {"1/1/2003", "New Year's Day"}, {"1/20/03", "Martin Luther King Day"}, {"2/17/2003", "Presidents' Day"}};
        QStringList listedInEditor;
        whenModal<Tfrm_Holidays>([&](Tfrm_Holidays* editor) {
            for (const auto& [date, text] : holidays) {
                // Modal windows nest here: this runs inside the editor's loop and arms the next
                // dialog before each New. The names are copied by init-captures because C++17 does
                // not let a lambda capture structured bindings directly.
                whenModal<Tfrm_NewHoliday>([date = date, text = text](Tfrm_NewHoliday* dlg) {
                    dlg->oph_Date->setText(date);
                    dlg->txt_Holiday->setText(text);
                    dlg->btn_Save->click();
                });
                editor->btn_New->click();
            }
            // The rows are read while the editor is still open, because the pointer is not to be
            // used after Close.
            for (const auto& h : editor->rows())
                listedInEditor << h.text;
            editor->btn_Close->click();
        });
        w->mnu_HolidayEditor->trigger();
        QCOMPARE(listedInEditor, (QStringList{"New Year's Day", "Martin Luther King Day", "Presidents' Day"}));

        // The calendar shows them as soon as the editor closes.
        QCOMPARE(w->pnl_Day->text(), QString("1/20/2003 - Martin Luther King Day"));
        QCOMPARE(w->pnl_Day->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(lookOf(w, QDate(2003, 1, 1)).text, ColorNumbers::kRed);
        // The day after the holiday serves as the counter-check: red must mark the holiday and not
        // the whole grid.
        QCOMPARE(lookOf(w, QDate(2003, 1, 21)).text, ColorNumbers::kBlack);
        // 17 February is looked up with February on show; the step back afterwards returns to
        // January for the checks that follow.
        w->btn_ForwardMonth->click();
        QCOMPARE(lookOf(w, QDate(2003, 2, 17)).text, ColorNumbers::kRed);
        w->btn_BackMonth->click();

        // A pale green weekend.
        const QColor green(204, 255, 204);
        whenModal<Tfrm_CalPrefs>([&](Tfrm_CalPrefs* d) {
            // The answer has to be queued before Button2 is clicked, as the click asks the
            // services for a colour.
            m_services->colorAnswers << green;
            d->Button2->click();
            d->btn_Apply->click();
        });
        w->mnu_CalPrefs->trigger();
        QCOMPARE(lookOf(w, QDate(2003, 1, 18)).background, ColorNumbers::fromColor(green)); // a Saturday
        // A Friday, which shows that the new colour stays within the weekend.
        QCOMPARE(lookOf(w, QDate(2003, 1, 17)).background, ColorNumbers::kWhite);

        // Holidays hidden.
        whenModal<Tfrm_CalPrefs>([](Tfrm_CalPrefs* d) {
            d->CheckBox1->setChecked(false);
            d->btn_Apply->click();
        });
        w->mnu_CalPrefs->trigger();
        QCOMPARE(lookOf(w, QDate(2003, 1, 1)).text, ColorNumbers::kBlack);
        // The holiday is still stored; with holidays hidden, the heading goes back to the plain
        // weekday form, and 1 January above turns from red to black.
        QCOMPARE(w->pnl_Day->text(), QString("Monday, January 20"));
        QCOMPARE(ReadSetting("Preferences", "Show Holidays"), QString("No"));
        QVERIFY(m_services->messages.isEmpty());
    }

    void deletedHolidayLeavesTheCalendarAtOnce()
    {
        // Stored before the calendar opens, on the environment's own today, so the heading shows
        // it without any day being selected.
        setHoliday(QDate(2003, 1, 14), "Gone soon");
        Tfrm_Events* w = open();
        QVERIFY(w->pnl_Day->text().endsWith("Gone soon"));
        whenModal<Tfrm_Holidays>([](Tfrm_Holidays* editor) {
            editor->ListView1->setCurrentItem(editor->ListView1->topLevelItem(0));
            editor->btn_Delete->click();
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        w->mnu_HolidayEditor->trigger();
        QVERIFY(!w->pnl_Day->text().contains("Gone soon"));
        QCOMPARE(HolidayStore::text(QDate(2003, 1, 14)), QString());
    }

private:
    Tfrm_Events* open()
    {
        auto* w = new Tfrm_Events;
        m_window = w;
        w->show();
        return w;
    }
    // Returns a default CellLook when the grid does not show the date. That is not reported as a
    // failure in itself, so go to the right month before calling this.
    static CellLook lookOf(Tfrm_Events* w, const QDate& date)
    {
        int column = 0, row = 0;
        if (!findCell(w, date, &column, &row))
            return {};
        return w->cellLookAt(column, row);
    }

    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    // Becomes null if the calendar is deleted elsewhere, so cleanup cannot delete it twice.
    QPointer<Tfrm_Events> m_window;
};

QTEST_MAIN(TestHolidaysInCalendar)
#include "tst_holidaysincalendar.moc"
