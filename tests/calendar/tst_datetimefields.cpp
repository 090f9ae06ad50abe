/*
 * Checks how the date and time fields read typed text, rewrite it when the user leaves the field,
 * and adapt to regional formats. The expected values rest on two things that init() sets for each
 * test: United States formats and a clock pinned to 2026, which supplies the missing year, the
 * window for two-digit years and the calendar's "today". Tests that need other formats or another
 * date change them in their own body.
 */
#include "support/PinnedClock.h"
#include "support/TestHome.h"
#include "widgets/DateEdit.h"
#include "widgets/TimeEdit.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QtTest>

#include <optional>

class TestDateTimeFields : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        UseUnitedStatesFormats();
        m_clock.emplace(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
    }
    void cleanup()
    {
        // The current formats are shared by the whole program, and some tests replace them, so
        // they are put back here as well as in init().
        UseUnitedStatesFormats();
        m_clock.reset();
    }

    void typedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected"); // invalid: not a date
        QTest::newRow("full") << "1/14/2003" << QDate(2003, 1, 14);
        QTest::newRow("03") << "1/14/03" << QDate(2003, 1, 14);
        // Fifty years either side of the clock's 2026.
        QTest::newRow("26") << "1/14/26" << QDate(2026, 1, 14);
        QTest::newRow("19") << "1/14/19" << QDate(2019, 1, 14);
        QTest::newRow("20") << "1/14/20" << QDate(2020, 1, 14);
        // The window runs from 2026 - 50 = 1976 to 2026 + 49 = 2075, so 75 becomes 2075 and 76
        // becomes 1976.
        QTest::newRow("75 is the window's last year") << "1/14/75" << QDate(2075, 1, 14);
        QTest::newRow("76 is the window's first year") << "1/14/76" << QDate(1976, 1, 14);
        QTest::newRow("99") << "1/14/99" << QDate(1999, 1, 14);
        QTest::newRow("no year: this year") << "1/14" << QDate(2026, 1, 14);
        QTest::newRow("day missing") << "1" << QDate();
        QTest::newRow("no such day") << "2/29/2003" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("words") << "soon" << QDate();
    }
    void typedDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        DateEdit field;
        field.setText(text);
        const auto date = field.date();
        // A missing result becomes an invalid QDate, which equals the invalid date in the rows for
        // unreadable text.
        QCOMPARE(date.value_or(QDate()), expected);
    }

    void leavingTheFieldWritesTheFullDate()
    {
        DateEdit field;
        field.lineEdit()->setText("1/14/03");
        // Setting the text from code does not send this signal, so it is emitted by hand in place
        // of the user leaving the field.
        emit field.lineEdit()->editingFinished();
        QCOMPARE(field.text(), QString("1/14/2003"));
        field.lineEdit()->setText("nonsense");
        emit field.lineEdit()->editingFinished();
        QCOMPARE(field.text(), QString("nonsense")); // left for the user to correct
    }

    void slashTypesTheDateSeparator()
    {
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany)));
        QCOMPARE(DateFormats::current().dateSeparator, QChar('.'));
        DateEdit field;
        field.show();
        // Real key events are needed here, because the slash is exchanged as it is typed;
        // setText() would bypass that. The day comes first in this format, so 14/1 is 14 January.
        QTest::keyClicks(field.lineEdit(), "14/1/2003");
        QCOMPARE(field.text(), QString("14.1.2003"));
        QCOMPARE(field.date().value_or(QDate()), QDate(2003, 1, 14));
    }

    void calendarStartsOnSundayAndFillsTheField()
    {
        DateEdit field;
        field.show();
        field.setText("1/14/2003");
        field.showCalendar();
        QCalendarWidget* cal = field.calendar();
        QCOMPARE(cal->firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(cal->selectedDate(), QDate(2003, 1, 14));
        QVERIFY(cal->isNavigationBarVisible());
        // Stands in for a click on a day: the date goes into the field, month first, and the
        // calendar closes.
        emit cal->clicked(QDate(2003, 2, 3));
        QCOMPARE(field.text(), QString("2/3/2003"));
        QVERIFY(!cal->isVisible());
    }

    void emptyFieldOpensTheCalendarOnToday()
    {
        // Moved away from 2026 so that a calendar opening on the pinned date of init() or on the
        // computer's own date would fail.
        m_clock->setNow(QDateTime(QDate(1999, 3, 10), QTime(8, 0)));
        DateEdit field;
        field.show();
        field.showCalendar();
        QCOMPARE(field.calendar()->selectedDate(), QDate(1999, 3, 10));
        QCOMPARE(field.calendar()->monthShown(), 3);
        QCOMPARE(field.calendar()->yearShown(), 1999);
    }

    void typedTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected");
        // Without a mark, 2:30 and 11:00 gain twelve hours. The rows for 12:15, 14:05 and 0:10
        // show hours that must stay as typed.
        QTest::newRow("no mark is PM") << "2:30" << QTime(14, 30);
        QTest::newRow("11 without mark") << "11:00" << QTime(23, 0);
        QTest::newRow("AM kept") << "2:30 AM" << QTime(2, 30);
        QTest::newRow("PM") << "9:05 PM" << QTime(21, 5);
        QTest::newRow("noon") << "12:15" << QTime(12, 15);
        QTest::newRow("midnight") << "12:00 AM" << QTime(0, 0);
        QTest::newRow("24-hour text") << "14:05" << QTime(14, 5);
        QTest::newRow("zero hour") << "0:10" << QTime(0, 10);
        QTest::newRow("seconds dropped") << "9:05:30 AM" << QTime(9, 5);
        QTest::newRow("not a time") << "25:99" << QTime();
        QTest::newRow("empty") << "" << QTime();
    }
    void typedTimes()
    {
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        TimeEdit field;
        field.setText(text);
        QCOMPARE(field.time().value_or(QTime()), expected);
    }

    void twentyFourHourFormatsHaveNoAfternoonRule()
    {
        const FormatSettings german = FormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany));
        // The formats are passed in directly, so the shared ones stay untouched.
        QCOMPARE(TimeEdit::readTime("9:05", german).value_or(QTime()), QTime(9, 5));
    }

    void leavingTheTimeFieldWritesTheShortTime()
    {
        TimeEdit field;
        field.setText("2:30");
        emit field.editingFinished();
        QCOMPARE(field.text(), QString("2:30 PM"));
    }

    void colonTypesTheTimeSeparator()
    {
        FormatSettings fs = DateFormats::current();
        fs.timeSeparator = QLatin1Char('.');
        // The colon in the pattern stands for the separator, so with a dot set above, the typed
        // "9:05 AM" appears as "9.05 AM" and must still read back as 9:05.
        fs.shortTimeFormat = "h:nn ampm";
        DateFormats::setCurrent(fs);
        TimeEdit field;
        field.show();
        // The keys go to the field itself, whereas DateEdit takes them through its lineEdit().
        QTest::keyClicks(&field, "9:05 AM");
        QCOMPARE(field.text(), QString("9.05 AM"));
        QCOMPARE(field.time().value_or(QTime()), QTime(9, 5));
    }

private:
    std::optional<PinnedClock> m_clock;
};

QTEST_MAIN(TestDateTimeFields)
#include "tst_datetimefields.moc"
