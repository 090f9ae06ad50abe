/*
 * Checks the formatting of dates and times, the reading of them back, and arithmetic on day
 * numbers, against expected values written out by hand. Before each test or data row the United
 * States formats are set and the clock is pinned, so calls without explicit settings give the same
 * result on any day and machine. The locale tests build their own FormatSettings and hand it to
 * the calls instead. Most checks are table driven: a slot ending in _data fills the rows and its
 * partner fetches them, one run per row.
 */
#include "common/DateFormats.h"
#include "support/PinnedClock.h"
#include "support/TestHome.h"

#include <QtTest>

#include <optional>

class TestDateFormats : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        UseUnitedStatesFormats();
        // The pinned day decides how short years are read: a text without a year gets 2026, and
        // the century of a two-digit year depends on it. December is far from the January dates in
        // the tables, so "1/14" has to mean the current year, not the nearest January.
        m_clock.emplace(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    }
    void cleanup() { m_clock.reset(); }

    void unitedStatesExamples_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ddddd") << "ddddd" << "1/14/2003";
        QTest::newRow("ddd") << "ddd" << "Tue";
        QTest::newRow("dddd") << "dddd" << "Tuesday";
        QTest::newRow("d") << "d" << "14";
        QTest::newRow("m/d") << "m/d" << "1/14";
        QTest::newRow("t") << "t" << "9:05 AM";
        // In C++ source the doubled backslash is one character. It comes out unchanged and does
        // not escape the m after it, which is still replaced by the month, giving 2003\1/14.
        QTest::newRow("holiday key") << "yyyy\\m/d" << "2003\\1/14";
        // The blank at the end of the pattern has to survive into the result.
        QTest::newRow("long") << "dddd, mmmm d, yyyy " << "Tuesday, January 14, 2003 ";
        QTest::newRow("ddddd t") << "ddddd t" << "1/14/2003 9:05 AM";
        QTest::newRow("mmmm yyyy") << "mmmm yyyy" << "January 2003";
        QTest::newRow("literal") << "\"Week of\" m/d" << "Week of 1/14";
        // After an hour field mm means minutes. Read as a month it would give 9:01 here, because
        // the sample date is in January.
        QTest::newRow("h:mm is minutes") << "h:mm" << "9:05";
        QTest::newRow("tt") << "tt" << "9:05:30 AM";
    }
    void unitedStatesExamples()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(DateFormats::format(pattern, QDateTime(QDate(2003, 1, 14), QTime(9, 5, 30))), expected);
    }

    void afternoonAndMidnight()
    {
        // On the 12-hour clock 14:00 becomes 2, while both hour 0 and hour 12 are written as 12
        // and only AM or PM tells them apart.
        QCOMPARE(DateFormats::format("t", QDateTime(QDate(2003, 1, 14), QTime(14, 0))), QString("2:00 PM"));
        QCOMPARE(DateFormats::format("t", QDateTime(QDate(2003, 1, 14), QTime(0, 0))), QString("12:00 AM"));
        QCOMPARE(DateFormats::format("t", QDateTime(QDate(2003, 1, 14), QTime(12, 30))), QString("12:30 PM"));
    }

    void readsUnitedStatesText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("full") << "1/14/2003" << QDate(2003, 1, 14);
        // With the clock in 2026 the two-digit years cover 1976 to 2075, so 75 and 76 sit on
        // either side of the border: 49 years ahead and 50 years back.
        QTest::newRow("75 is 2075") << "1/14/75" << QDate(2075, 1, 14);
        QTest::newRow("76 is 1976") << "1/14/76" << QDate(1976, 1, 14);
        QTest::newRow("no year") << "1/14" << QDate(2026, 1, 14);
        // A null QDate marks the texts that must be refused. February 30 is not moved on to March.
        QTest::newRow("not a day") << "2/30/2003" << QDate();
        QTest::newRow("words") << "tomorrow" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void readsUnitedStatesText()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        // A refused text gives an empty optional, which becomes the null date that the failing
        // rows expect.
        QCOMPARE(DateFormats::parseDate(text).value_or(QDate()), expected);
    }

    void fixedWindows()
    {
        // A fixed window spans a hundred years from its first year, whatever the clock says. From
        // 1920 it ends in 2019, so 19 is 2019 and 20 goes back to 1920; from 1980 it ends in 2079.
        QCOMPARE(DateFormats::parseDate("1/14/19", YearWindow::startingAt(1920))->year(), 2019);
        QCOMPARE(DateFormats::parseDate("1/14/20", YearWindow::startingAt(1920))->year(), 1920);
        QCOMPARE(DateFormats::parseDate("1/14/79", YearWindow::startingAt(1980))->year(), 2079);
        QCOMPARE(DateFormats::parseDate("1/14/80", YearWindow::startingAt(1980))->year(), 1980);
    }

    void readsTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("am") << "9:05 AM" << QTime(9, 5);
        QTest::newRow("pm") << "2:00 PM" << QTime(14, 0);
        QTest::newRow("noon") << "12:00 PM" << QTime(12, 0);
        QTest::newRow("midnight") << "12:00 AM" << QTime(0, 0);
        // Without AM or PM the hour is taken on the 24-hour clock.
        QTest::newRow("24 hour") << "21:05" << QTime(21, 5);
        QTest::newRow("seconds") << "9:05:30 pm" << QTime(21, 5, 30);
        QTest::newRow("hour only") << "9 PM" << QTime(21, 0);
        // An hour above 12 contradicts PM, so the text is refused. The expected null QTime differs
        // from QTime(0, 0), so a refusal cannot pass for midnight.
        QTest::newRow("13 PM") << "13:00 PM" << QTime();
        QTest::newRow("bad minute") << "9:75" << QTime();
        QTest::newRow("empty") << "" << QTime();
    }
    void readsTimes()
    {
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        QCOMPARE(DateFormats::parseTime(text).value_or(QTime()), expected);
    }

    void dayNumbersAndMonthSteps()
    {
        // Day numbers count from 30 December 1899 as zero, and the time of day is the fraction
        // after the point.
        QCOMPARE(DateMath::fromDate(QDate(1899, 12, 30)), 0.0);
        QCOMPARE(DateMath::fromDate(QDate(2003, 1, 14)), 37635.0);
        const double nineOFive = DateMath::fromDateTime(QDateTime(QDate(2003, 1, 14), QTime(9, 5)));
        // Adding minutes to a double leaves small rounding errors, and the way back must still
        // land exactly on 9:15.
        QCOMPARE(DateMath::toDateTime(nineOFive + 10 * DateMath::kOneMinute), QDateTime(QDate(2003, 1, 14), QTime(9, 15)));
        // One minute less than a whole day number is 23:59 on the day before.
        QCOMPARE(DateMath::toDateTime(37635.0 - DateMath::kOneMinute), QDateTime(QDate(2003, 1, 13), QTime(23, 59)));
        // When the target month is too short the day is cut to its last day: January 31 plus one
        // month is February 28, or 29 in the leap year 2004, and stepping backwards follows the
        // same rule.
        QCOMPARE(DateMath::addMonths(QDate(2003, 1, 31), 1), QDate(2003, 2, 28));
        QCOMPARE(DateMath::addMonths(QDate(2004, 1, 31), 1), QDate(2004, 2, 29));
        QCOMPARE(DateMath::addMonths(QDate(2003, 3, 31), -1), QDate(2003, 2, 28));
        QCOMPARE(DateFormats::parseDateTime("1/14/2003 9:05 AM").value_or(QDateTime()),
                 QDateTime(QDate(2003, 1, 14), QTime(9, 5)));
    }

    // The POSIX locale (LANG=C.UTF-8): numeric month/day/year, 24-hour clock.
    void posixLocaleForms_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ddddd") << "ddddd" << QTime(21, 5, 30) << "1/14/2003";
        QTest::newRow("t") << "t" << QTime(21, 5, 30) << "21:05";
        // Here the hour is padded to two digits, unlike the 9:05 of the United States format.
        QTest::newRow("t morning") << "t" << QTime(9, 5, 30) << "09:05";
        QTest::newRow("tt") << "tt" << QTime(21, 5, 30) << "21:05:30";
        QTest::newRow("ddddd t") << "ddddd t" << QTime(21, 5, 30) << "1/14/2003 21:05";
    }
    void posixLocaleForms()
    {
        QFETCH(QString, pattern);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        // Passed explicitly to format, so the United States settings made in init play no part
        // here.
        const FormatSettings fs = FormatSettings::fromLocale(QLocale::c());
        QCOMPARE(DateFormats::format(pattern, QDateTime(QDate(2003, 1, 14), time), fs), expected);
    }

    // The day and month captions keep the order and the words around the
    // fields of the locale's long date.
    void captionFormats_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dayMonth");
        QTest::addColumn<QString>("monthYear");
        QTest::newRow("C") << "C" << "Tuesday, 14 January" << "January 2003";
        QTest::newRow("en_US") << "en_US" << "Tuesday, January 14" << "January 2003";
        QTest::newRow("en_GB") << "en_GB" << "Tuesday, 14 January" << "January 2003";
        QTest::newRow("de_DE") << "de_DE" << "Dienstag, 14. Januar" << "Januar 2003";
        // Hungarian puts the day name last and the year first. Dropping the year must take its
        // full stop along in the first caption and keep it in the second.
        QTest::newRow("hu_HU") << "hu_HU" << "január 14., kedd" << "2003. január";
        QTest::newRow("zh_CN") << "zh_CN" << "1月14日星期二" << "2003年1月";
        QTest::newRow("ko_KR") << "ko_KR" << "1월 14일 화요일" << "2003년 1월";
    }
    void captionFormats()
    {
        QFETCH(QString, locale);
        QFETCH(QString, dayMonth);
        QFETCH(QString, monthYear);
        const FormatSettings fs = FormatSettings::fromLocale(QLocale(locale));
        QCOMPARE(DateFormats::format(fs.dayMonthFormat, QDate(2003, 1, 14), fs), dayMonth);
        QCOMPARE(DateFormats::format(fs.monthYearFormat, QDate(2003, 1, 14), fs), monthYear);
        // The day and month alone: the first without its day name.
        const QString monthDay = DateFormats::format(fs.monthDayFormat, QDate(2003, 1, 14), fs);
        // Being contained in the longer caption proves the same order and wording, as "January 14"
        // is within "Tuesday, January 14".
        QVERIFY2(dayMonth.contains(monthDay) && !monthDay.contains(DateFormats::format("dddd", QDate(2003, 1, 14), fs)),
                 qPrintable(monthDay));
    }

    // Whatever the user's locale, what we write into keys we can read back,
    // and a short time is hours and minutes only.
    void everyLocaleRoundTrips()
    {
        QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // With an empty or very short list the loops below would pass without having tested much.
        QVERIFY(locales.size() > 100);
        locales << QLocale::c();
        QStringList failures;
        for (const QLocale& locale : locales) {
            const FormatSettings fs = FormatSettings::fromLocale(locale);
            // A step of 97 days is no multiple of 7, so weekdays, days and months all vary. The
            // range covers 110 years, more than any hundred-year window, so a locale that wrote
            // only two year digits would fail on some date.
            for (QDate d(1950, 1, 1); d.year() < 2060; d = d.addDays(97)) {
                const QString text = DateFormats::format("ddddd", d, fs);
                // An empty optional is unequal to every date, so a text that cannot be read counts
                // as a failure too.
                if (DateFormats::parseDate(text, YearWindow::sliding(50), fs) != d) {
                    failures << QString("%1: %2 -> \"%3\"").arg(locale.name(), d.toString(Qt::ISODate), text);
                    // One failing date per locale is enough for the report; the times are still
                    // tried.
                    break;
                }
            }
            // Since 7 and 60 share no factor, every minute of the hour turns up during the day.
            for (int minute = 0; minute < 1440; minute += 7) {
                const QTime t = QTime(0, 0).addSecs(minute * 60);
                // The extra 33 seconds must vanish from the text, because the time read back is
                // compared with t, which has none.
                const QString text = DateFormats::format("t", QDateTime(QDate(2003, 1, 14), t.addSecs(33)), fs);
                if (DateFormats::parseTime(text, fs) != t) {
                    failures << QString("%1: %2 -> \"%3\"").arg(locale.name(), t.toString(), text);
                    break;
                }
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 20).join("\n")));
    }

private:
    // Optional so that init can build a new clock for each run and cleanup can destroy it.
    std::optional<PinnedClock> m_clock;
};

QTEST_GUILESS_MAIN(TestDateFormats)
#include "tst_dateformats.moc"
