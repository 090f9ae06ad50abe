#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Date-time values as days since 30 December 1899, the time of day being the
// fraction. Stored keys and alarm arithmetic are written in these terms.
namespace DateMath {

constexpr double kOneMinute = 1.0 / 1440.0;
constexpr double kOneSecond = 1.0 / 86400.0;

double fromDate(const QDate& date);
double fromDateTime(const QDateTime& dateTime);
double fromTime(const QTime& time); // the fraction of a day only
QDate toDate(double value);
QTime toTime(double value);
QDateTime toDateTime(double value);
// Steps whole months; a day past the end of the new month becomes its last day.
QDate addMonths(const QDate& date, int months);
double addMonths(double value, int months);

} // namespace DateMath

// The user's date and time formats, built from the locale: the texts the
// format strings "ddddd", "t" and the rest expand to. Format strings use
// "d", "m", "y", "h", "n", "s" letters; "/" and ":" stand for the separators.
struct FormatSettings
{
    QString shortDateFormat; // e.g. "m/d/yyyy"
    QString longDateFormat;  // e.g. "dddd, mmmm d, yyyy"
    QString shortTimeFormat; // e.g. "h:nn ampm"
    QString longTimeFormat;  // e.g. "h:nn:ss ampm"
    // Captions in the locale's order: the long date without its year, and
    // the month with its year ("dddd, d. mmmm" and "mmmm yyyy" in German).
    QString dayMonthFormat;   // e.g. "dddd, mmmm d"
    QString monthYearFormat;  // e.g. "mmmm yyyy"
    QString monthDayFormat;   // e.g. "mmmm d": the day and month alone
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    QString amText = QStringLiteral("AM");
    QString pmText = QStringLiteral("PM");
    QStringList shortDayNames; // Sunday first
    QStringList longDayNames;
    QStringList shortMonthNames; // January first
    QStringList longMonthNames;

    static FormatSettings fromLocale(const QLocale& locale);
};

// How a year written with one or two digits is completed.
struct YearWindow
{
    enum Kind { Sliding, FixedStart };
    Kind kind = Sliding;
    // Sliding: years from this many before the current year to 99 - it after.
    // FixedStart: the first year of the hundred-year window (1920, 1980).
    int value = 50;

    static YearWindow sliding(int years) { return {Sliding, years}; }
    static YearWindow startingAt(int year) { return {FixedStart, year}; }
    int complete(int twoDigitYear, int currentYear) const;
};

namespace DateFormats {

// The formats in force: built from the system locale on first use.
const FormatSettings& current();
void setCurrent(const FormatSettings& settings);
// The window used when reading dates from text (50 from start-up).
YearWindow yearWindow();
void setYearWindow(YearWindow window);

// Formats with a format string: "ddddd", "ddd", "d", "m/d", "yyyy\m/d",
// "dddd, mmmm d, yyyy", "ddddd t", "t", "tt", literal text in quotes.
QString format(const QString& pattern, const QDateTime& dateTime, const FormatSettings& fs = current());
QString format(const QString& pattern, const QDate& date, const FormatSettings& fs = current());
QString format(const QString& pattern, double value, const FormatSettings& fs = current());

// Reads a date written in the short date format. Missing year: the current
// year. Returns nothing for text that is not a valid date.
std::optional<QDate> parseDate(const QString& text, const FormatSettings& fs = current());
std::optional<QDate> parseDate(const QString& text, YearWindow window, const FormatSettings& fs = current());
// Reads a time of day ("9:05 AM", "21:05", "9:05:30 PM", "9 PM").
std::optional<QTime> parseTime(const QString& text, const FormatSettings& fs = current());
// Reads "date time" as the short date, a blank and a time.
std::optional<QDateTime> parseDateTime(const QString& text, const FormatSettings& fs = current());

} // namespace DateFormats
