/*
 * Converts dates and times to fractional day numbers and back, and writes and reads them as text
 * by patterns and names taken from a locale. FormatSettings::fromLocale rewrites Qt's locale
 * patterns into the letters formatInto understands. Formatting walks such a pattern field by
 * field. Parsing does not match the pattern; it takes the numbers in the text and assigns them in
 * the field order of the short date format. The current settings and the two-digit-year window are
 * shared static objects without locking, and "this year" comes from Clock.
 */
#include "common/DateFormats.h"

#include "common/Clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace DateMath {

namespace {
// Day number 0. 1 January 1900 is therefore 2, and earlier dates are negative.
constexpr qint64 kBaseJulianDay = 2415019; // 30 December 1899
constexpr qint64 kMsecsPerDay = 86400000;
} // namespace

double fromDate(const QDate& date)
{
    return double(date.toJulianDay() - kBaseJulianDay);
}

// The share of the day that has passed, from 0 to just below 1: 18:00 gives 0.75.
double fromTime(const QTime& time)
{
    return double(time.msecsSinceStartOfDay()) / double(kMsecsPerDay);
}

// The time is added forward for days before the base too: 29 December 1899 at 18:00 is -1 + 0.75 =
// -0.25. toDate and toTime undo exactly this by rounding down.
double fromDateTime(const QDateTime& dateTime)
{
    return fromDate(dateTime.date()) + fromTime(dateTime.time());
}

QDate toDate(double value)
{
    // floor, not truncation: -0.25 belongs to day -1, while a plain cast would give day 0.
    qint64 day = qint64(std::floor(value));
    // A value a hair below midnight is midnight of the next day.
    if (qint64(std::llround((value - double(day)) * double(kMsecsPerDay))) >= kMsecsPerDay)
        ++day;
    return QDate::fromJulianDay(day + kBaseJulianDay);
}

QTime toTime(double value)
{
    // Subtracting the floor keeps the fraction non-negative for negative values as well: -0.25
    // leaves 0.75, which is 18:00.
    qint64 ms = std::llround((value - std::floor(value)) * double(kMsecsPerDay));
    // A fraction that rounds up to a full day wraps to midnight here, and toDate moves to the next
    // day under the same test. The two must round alike, or toDateTime would pair midnight with
    // the wrong day.
    if (ms >= kMsecsPerDay)
        ms = 0;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime toDateTime(double value)
{
    return QDateTime(toDate(value), toTime(value));
}

QDate addMonths(const QDate& date, int months)
{
    // QDate::addMonths already cuts back to the last day of a shorter month.
    return date.addMonths(months);
}

// Splits off the time of day, moves the date and puts the time back, so 31 January 18:00 plus one
// month is the last day of February at 18:00.
double addMonths(double value, int months)
{
    return fromDate(addMonths(toDate(value), months)) + fromTime(toTime(value));
}

} // namespace DateMath

// Places a year of 0 to 99 in the hundred years that begin at a first year: value itself for
// FixedStart, otherwise the current year minus value. The candidate in the first year's own
// century is used unless it lies before the first year. With a fixed start of 1930, 30 stays 1930,
// but 29 gives 1929 and so becomes 2029.
int YearWindow::complete(int year, int currentYear) const
{
    if (kind == FixedStart) {
        int y = (value / 100) * 100 + year;
        if (y < value)
            y += 100;
        return y;
    }
    // In 2024 with a value of 50 the window runs from 1974 to 2073, so 74 gives 1974 and 73 gives
    // 2073.
    const int threshold = currentYear - value;
    int y = (threshold / 100) * 100 + year;
    if (y < threshold)
        y += 100;
    return y;
}

namespace {

// Locale data may hold no-break spaces (U+00A0 and the narrow U+202F) that nobody types. Patterns,
// names and typed text all go through here so that they compare equal.
QString normalizeSpaces(QString s)
{
    s.replace(QChar(0x202F), QLatin1Char(' '));
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    return s;
}

// Wraps text so formatInto copies it unread, choosing single quotes when the text holds a double
// one. Empty text gives nothing rather than an empty pair of quotes.
QString quoteLiteral(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QChar q = text.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    return q + text + q;
}

// Qt's locale pattern letters to ours. The short date's year always gets four digits.
QString convertQtPattern(const QString& qt, QChar sepChar, QChar ourSep)
{
    // Literal characters are collected in literal and written as one quoted piece. flush must run
    // before a field or separator is added, or the text would land behind it.
    QString out;
    QString literal;
    auto flush = [&] {
        out += quoteLiteral(literal);
        literal.clear();
    };
    const int n = qt.size();
    for (int i = 0; i < n;) {
        const QChar c = qt.at(i);
        if (c == QLatin1Char('\'')) {
            // In Qt patterns a doubled quote is a literal apostrophe, both outside quoted text
            // and, below, inside it.
            if (i + 1 < n && qt.at(i + 1) == QLatin1Char('\'')) {
                literal += c;
                i += 2;
                continue;
            }
            int j = i + 1;
            while (j < n) {
                if (qt.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && qt.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += qt.at(j++);
            }
            // Steps over the closing quote; if there is none, j is already at the end and the loop
            // stops.
            i = j + 1;
            continue;
        }
        if (c.isLetter()) {
            int run = 1;
            while (i + run < n && qt.at(i + run) == c)
                ++run;
            QString token;
            switch (c.unicode()) {
            case 'd': token = QString(qMin(run, 4), QLatin1Char('d')); break;
            case 'M': case 'L': token = QString(qMin(run, 4), QLatin1Char('m')); break;
            case 'y': token = QStringLiteral("yyyy"); break;
            case 'h': case 'H': token = QString(qMin(run, 2), QLatin1Char('h')); break;
            // Minutes become "n", because in our patterns "m" is the month unless it follows an
            // hour.
            case 'm': token = QString(qMin(run, 2), QLatin1Char('n')); break;
            case 's': token = QString(qMin(run, 2), QLatin1Char('s')); break;
            case 'z': token = run >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"); break;
            case 'A': case 'a':
                // "AP", "ap", "A" and "a" are all the locale's AM/PM text.
                if (i + run < n && (qt.at(i + run) == QLatin1Char('P') || qt.at(i + run) == QLatin1Char('p')))
                    ++run;
                token = QStringLiteral("ampm");
                break;
            case 't': token = QStringLiteral("\x01"); break; // time zone: dropped below
            // A letter that is no field is literal text. Letters of other scripts come here too:
            // "yyyy年M月" becomes yyyy"年"m"月".
            default: literal += QString(run, c); i += run; continue;
            }
            flush();
            out += token;
            i += run;
            continue;
        }
        // The locale's separator becomes the placeholder that formatInto replaces with the one in
        // the settings: "dd.MM.yyyy" with "." turns into "dd/mm/yyyy". A null sepChar switches
        // this off and leaves the punctuation as it stands.
        if (!sepChar.isNull() && c == sepChar) {
            flush();
            out += ourSep;
        } else if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('"')) {
            literal += c; // our separators and quotes must stay literal
        } else {
            flush();
            out += c;
        }
        ++i;
    }
    flush();
    // Drop the time zone together with the blank before it.
    out.remove(QRegularExpression(QStringLiteral("\\s*\x01")));
    return out.trimmed();
}

// A Qt time pattern without its seconds: the separator or text before each
// run of "s" goes with it ("HH:mm:ss" -> "HH:mm").
QString withoutSeconds(const QString& qt)
{
    // In "HH:mm:ss" keep is 5 after the minutes, the second colon does not move it, and the first
    // "s" cuts the text back to those 5 characters. What follows the seconds is still copied, so
    // "h:mm:ss AP" becomes "h:mm AP".
    QString out;
    bool quoted = false;
    int keep = 0; // out's length before the unquoted non-letters now trailing it
    for (int i = 0; i < qt.size(); ++i) {
        const QChar c = qt.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            // Quoted text counts as content up to its closing quote, so a cut never falls inside
            // it and leaves a quote open.
            if (!quoted)
                keep = out.size();
            continue;
        }
        if (!quoted && c == QLatin1Char('s')) {
            out.truncate(keep);
            while (i + 1 < qt.size() && qt.at(i + 1) == QLatin1Char('s'))
                ++i;
            continue;
        }
        out += c;
        if (quoted || c.isLetter())
            keep = out.size();
    }
    return out.trimmed();
}

// A Qt date pattern without some of its fields. Each field goes with the
// text after it (its suffix, as in "d." or "yyyy年"), or with the text before
// it when it is last ("MMMM d, yyyy" -> "MMMM d").
QString withoutFields(const QString& qt, const std::function<bool(QChar, int)>& drop)
{
    struct Token
    {
        QString text;
        QChar letter; // null for literal text
        int run = 0;
        bool removed = false;
    };
    QList<Token> tokens;
    const int n = qt.size();
    for (int i = 0; i < n;) {
        const QChar c = qt.at(i);
        // Fields are ASCII letters only; a suffix such as "年" is a letter too, but has to be
        // treated as text.
        if (c.isLetter() && c.unicode() < 128) {
            int run = 1;
            while (i + run < n && qt.at(i + run) == c)
                ++run;
            tokens.append(Token{qt.mid(i, run), c, run});
            i += run;
            continue;
        }
        // Gathers everything up to the next field into one text token, ignoring letters inside
        // quotes. A field's surrounding text is thus always its direct neighbour in the list.
        int j = i;
        bool quoted = false;
        while (j < n && (quoted || !(qt.at(j).isLetter() && qt.at(j).unicode() < 128))) {
            if (qt.at(j) == QLatin1Char('\''))
                quoted = !quoted;
            ++j;
        }
        if (tokens.isEmpty() || !tokens.last().letter.isNull())
            tokens.append(Token{});
        tokens.last().text += qt.mid(i, j - i);
        i = j;
    }
    // Removal is only marked here, so the indexes stay valid while neighbours are looked up.
    // Dropping the year from "dddd, MMMM d, yyyy" finds no text after it and takes the ", " before
    // it, which leaves "dddd, MMMM d".
    for (int t = 0; t < tokens.size(); ++t) {
        if (tokens[t].letter.isNull() || !drop(tokens[t].letter, tokens[t].run))
            continue;
        tokens[t].removed = true;
        if (t + 1 < tokens.size() && tokens[t + 1].letter.isNull())
            tokens[t + 1].removed = true;
        else if (t > 0 && tokens[t - 1].letter.isNull())
            tokens[t - 1].removed = true;
    }
    QString out;
    for (const Token& token : tokens) {
        if (!token.removed)
            out += token.text;
    }
    return out.trimmed();
}

// The first punctuation character outside quotes, such as "." in "dd.MM.yyyy". Null when fields
// are parted only by letters or blanks; fromLocale then keeps the default separator.
QChar firstSeparator(const QString& qt)
{
    bool quoted = false;
    for (const QChar c : qt) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetterOrNumber() && !c.isSpace())
            return c;
    }
    return {};
}

// The pattern with its quoted literal text blanked out, so the format
// letters can be scanned without minding quotes.
QString withoutLiterals(const QString& quotedPattern)
{
    // Each literal character is replaced by a blank rather than removed, so positions still match
    // the original pattern.
    QString pattern = quotedPattern;
    QChar quote;
    for (QChar& c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            c = QLatin1Char(' ');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            c = QLatin1Char(' ');
        }
    }
    return pattern;
}

// Looks through the whole pattern in advance, since the marker usually stands after the hour whose
// 12-hour form it decides, as in "h:nn ampm".
bool hasAmPm(const QString& quotedPattern)
{
    const QString pattern = withoutLiterals(quotedPattern);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c.toLower() == QLatin1Char('a')) {
            const QString rest = pattern.mid(i, 5).toLower();
            if (rest.startsWith(QLatin1String("ampm")) || rest.startsWith(QLatin1String("am/pm"))
                || rest.startsWith(QLatin1String("a/p")))
                return true;
        }
    }
    return false;
}

QString pad2(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

void formatInto(QString& out, const QString& pattern, const QDate& date, const QTime& time, const FormatSettings& fs,
                int depth);

// Appends the formatted pattern to out. Field letters count in either case, and a run longer than
// a field's longest form is mostly read as several fields. The letters that stand for a whole
// format (c, ddddd, dddddd, t, tt) call this method again with that format.
void formatInto(QString& out, const QString& pattern, const QDate& date, const QTime& time, const FormatSettings& fs,
                int depth)
{
    // A format in the settings may itself contain such a letter, even one naming itself; the depth
    // limit ends that recursion, and the deepest call adds nothing.
    if (depth > 3)
        return;
    const bool twelveHour = hasAmPm(pattern);
    // Tells minutes from months for "m" and "mm". Separators, literals and seconds leave it set,
    // so "hh:mm" prints minutes; the minutes clear it, and a later "mm" is a month again.
    bool lastWasHour = false;
    const int n = pattern.size();
    for (int i = 0; i < n;) {
        const QChar c = pattern.at(i);
        // Quoted text is copied without its quotes; with no closing quote it runs to the end of
        // the pattern.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && pattern.at(j) != c)
                out += pattern.at(j++);
            i = j + 1;
            continue;
        }
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && pattern.at(i + run).toLower() == lc)
            ++run;
        switch (lc.unicode()) {
        case 'c':
            formatInto(out, fs.shortDateFormat, date, time, fs, depth + 1);
            // Midnight counts as "no time", so a plain date prints without 00:00.
            if (time.msecsSinceStartOfDay() != 0) {
                out += QLatin1Char(' ');
                formatInto(out, fs.longTimeFormat, date, time, fs, depth + 1);
            }
            i += 1;
            lastWasHour = false;
            continue;
        case 'd': {
            const int k = qMin(run, 6);
            // Qt numbers Monday 1 to Sunday 7. The remainder turns Sunday into 0, which matches
            // the name lists that fromLocale fills from Sunday on.
            const int dow = date.dayOfWeek() % 7; // Sunday first
            switch (k) {
            case 1: out += QString::number(date.day()); break;
            case 2: out += pad2(date.day()); break;
            case 3: out += fs.shortDayNames.value(dow); break;
            case 4: out += fs.longDayNames.value(dow); break;
            case 5: formatInto(out, fs.shortDateFormat, date, time, fs, depth + 1); break;
            default: formatInto(out, fs.longDateFormat, date, time, fs, depth + 1); break;
            }
            i += k;
            lastWasHour = false;
            continue;
        }
        case 'm': {
            const int k = qMin(run, 4);
            // Three or four letters are always a month name, even straight after an hour.
            if (lastWasHour && k <= 2) {
                out += k == 1 ? QString::number(time.minute()) : pad2(time.minute());
            } else {
                switch (k) {
                case 1: out += QString::number(date.month()); break;
                case 2: out += pad2(date.month()); break;
                case 3: out += fs.shortMonthNames.value(date.month() - 1); break;
                default: out += fs.longMonthNames.value(date.month() - 1); break;
                }
            }
            i += k;
            lastWasHour = false;
            continue;
        }
        case 'y':
            // Up to two letters give the last two digits (2005 as "05"), longer runs the full year
            // padded to four. The whole run is used up, however long.
            out += run <= 2 ? pad2(date.year() % 100) : QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            i += run;
            lastWasHour = false;
            continue;
        case 'h': {
            const int k = qMin(run, 2);
            int h = time.hour();
            if (twelveHour) {
                // Hour 0 and hour 12 both show as 12, and 13 shows as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += k == 1 ? QString::number(h) : pad2(h);
            i += k;
            lastWasHour = true;
            continue;
        }
        case 'n': {
            const int k = qMin(run, 2);
            out += k == 1 ? QString::number(time.minute()) : pad2(time.minute());
            i += k;
            lastWasHour = false;
            continue;
        }
        case 's': {
            const int k = qMin(run, 2);
            out += k == 1 ? QString::number(time.second()) : pad2(time.second());
            i += k;
            continue;
        }
        case 'z': {
            // Milliseconds are not a decimal fraction: 7 ms is "7" for "z" and "007" for "zzz".
            const int k = run >= 3 ? 3 : 1;
            out += k == 1 ? QString::number(time.msec()) : QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
            i += k;
            continue;
        }
        case 't':
            formatInto(out, run >= 2 ? fs.longTimeFormat : fs.shortTimeFormat, date, time, fs, depth + 1);
            i += qMin(run, 2);
            lastWasHour = false;
            continue;
        case 'a': {
            const QString rest = pattern.mid(i, 5);
            const bool pm = time.hour() >= 12;
            // "ampm" writes the texts from the settings. "am/pm" and "a/p" write the pattern's own
            // letters, so their case is kept. Any other "a" is an ordinary character.
            if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                out += pm ? fs.pmText : fs.amText;
                i += 4;
            } else if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                const QString word = pm ? rest.mid(3, 2) : rest.left(2);
                out += word;
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                out += pm ? rest.at(2) : rest.at(0);
                i += 3;
            } else {
                out += c;
                i += 1;
            }
            continue;
        }
        default:
            break;
        }
        // "/" and ":" are placeholders for the separators in the settings; one that must appear as
        // it is has to be quoted in the pattern.
        if (c == QLatin1Char('/'))
            out += fs.dateSeparator;
        else if (c == QLatin1Char(':'))
            out += fs.timeSeparator;
        else
            out += c;
        ++i;
    }
}

// The count of digits is kept beside the value because "03" and "0003" are equal numbers but
// different years to parseDate.
struct Number
{
    int value = 0;
    int digits = 0;
};

// Everything that is not a digit only separates numbers, so any punctuation works between fields
// and a minus sign is not read as one. Digits of other scripts count as well.
QList<Number> numbersIn(const QString& text)
{
    QList<Number> numbers;
    Number cur;
    for (const QChar c : text) {
        const int d = c.digitValue();
        if (d >= 0) {
            // Nine digits always fit an int. Further ones are counted but not added, so a long run
            // of digits cannot overflow.
            if (cur.digits < 9)
                cur.value = cur.value * 10 + d;
            ++cur.digits;
        } else if (cur.digits > 0) {
            numbers << cur;
            cur = {};
        }
    }
    if (cur.digits > 0)
        numbers << cur;
    return numbers;
}

// The order of day, month and year in a format, and whether the month is a name.
QString fieldOrder(const QString& quotedPattern, bool* monthByName)
{
    // Lists each field once, by its first appearance: "m/d/yyyy" gives "mdy". A format that lacks
    // a field gives a shorter string, which callers test for.
    QString order;
    *monthByName = false;
    const QString pattern = withoutLiterals(quotedPattern);
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        if (lc != QLatin1Char('d') && lc != QLatin1Char('m') && lc != QLatin1Char('y'))
            continue;
        int run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == lc)
            ++run;
        if (lc == QLatin1Char('d') && run >= 3) { // a day name carries no field
            i += run - 1;
            continue;
        }
        if (lc == QLatin1Char('m') && run >= 3)
            *monthByName = true;
        if (!order.contains(lc))
            order += lc;
        // The loop's own ++i takes the last step of the run.
        i += run - 1;
    }
    return order;
}

// The month number from 1, or 0 when no name occurs in the text. The longest name found wins,
// because one may be part of another: "11月" also contains "1月" but must give 11.
int monthFromName(const QString& text, const FormatSettings& fs)
{
    int best = 0;
    int bestLen = 0;
    for (const QStringList* names : {&fs.longMonthNames, &fs.shortMonthNames}) {
        for (int m = 0; m < names->size(); ++m) {
            const QString& name = names->at(m);
            if (name.size() > bestLen && text.contains(name, Qt::CaseInsensitive)) {
                best = m + 1;
                bestLen = name.size();
            }
        }
    }
    return best;
}

// Built from the system locale on first use and kept from then on; only setCurrent changes it.
FormatSettings& currentSettings()
{
    static FormatSettings fs = FormatSettings::fromLocale(QLocale::system());
    return fs;
}

YearWindow& currentWindow()
{
    static YearWindow w = YearWindow::sliding(50);
    return w;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale)
{
    FormatSettings fs;
    // The POSIX locale's forms: numeric month/day/year and the 24-hour clock
    // (Qt's own "C" forms name the month and put seconds in the short time).
    const bool posix = locale.language() == QLocale::C;
    // The separators are looked up in these Qt patterns before conversion, which needs them to
    // know which character to replace.
    const QString shortDate =
        posix ? QStringLiteral("M/d/yyyy") : normalizeSpaces(locale.dateFormat(QLocale::ShortFormat));
    const QString longDate = normalizeSpaces(locale.dateFormat(QLocale::LongFormat));
    const QString shortTime =
        posix ? QStringLiteral("HH:mm") : withoutSeconds(normalizeSpaces(locale.timeFormat(QLocale::ShortFormat)));
    const QString longTime =
        posix ? QStringLiteral("HH:mm:ss") : normalizeSpaces(locale.timeFormat(QLocale::LongFormat));

    const QChar dateSep = firstSeparator(shortDate);
    if (!dateSep.isNull())
        fs.dateSeparator = dateSep;
    const QChar timeSep = firstSeparator(shortTime);
    if (!timeSep.isNull())
        fs.timeSeparator = timeSep;

    fs.shortDateFormat = convertQtPattern(shortDate, dateSep, QLatin1Char('/'));
    // No separator is passed, so the long date keeps its own punctuation whatever dateSeparator is
    // set to.
    fs.longDateFormat = convertQtPattern(longDate, QChar(), QChar());
    const auto isYear = [](QChar letter, int) { return letter == QLatin1Char('y'); };
    const auto isDay = [](QChar letter, int) { return letter == QLatin1Char('d'); };
    // The three shorter forms are cut from the long date, to keep the locale's order and wording.
    // "dddd, MMMM d, yyyy" gives "dddd, mmmm d", then "mmmm yyyy" (isDay also drops the weekday),
    // then "mmmm d" (only the weekday's longer run of "d" goes).
    const QString dayMonth = convertQtPattern(withoutFields(longDate, isYear), QChar(), QChar());
    const QString monthYear = convertQtPattern(withoutFields(longDate, isDay), QChar(), QChar());
    const QString monthDay = convertQtPattern(
        withoutFields(longDate, [](QChar letter, int run) {
            return letter == QLatin1Char('y') || (letter == QLatin1Char('d') && run >= 3);
        }),
        QChar(), QChar());
    // A locale whose long date lacks a field keeps the plain forms.
    const auto fields = [](const QString& pattern) {
        bool byName = false;
        QString order = fieldOrder(pattern, &byName);
        // Sorted, so the checks below ask which fields are present and not in which order; weekday
        // names are not counted by fieldOrder.
        std::sort(order.begin(), order.end());
        return order;
    };
    fs.dayMonthFormat = fields(dayMonth) == QLatin1String("dm") ? dayMonth : QStringLiteral("dddd, mmmm d");
    fs.monthYearFormat = fields(monthYear) == QLatin1String("my") ? monthYear : QStringLiteral("mmmm yyyy");
    fs.monthDayFormat = fields(monthDay) == QLatin1String("dm") ? monthDay : QStringLiteral("mmmm d");
    fs.shortTimeFormat = convertQtPattern(shortTime, timeSep, QLatin1Char(':'));
    fs.longTimeFormat = convertQtPattern(longTime, timeSep, QLatin1Char(':'));

    const QString am = normalizeSpaces(locale.amText()).trimmed();
    const QString pm = normalizeSpaces(locale.pmText()).trimmed();
    // Taken only as a distinct pair: with equal or empty texts neither the reader nor parseTime
    // could tell the halves of the day apart. Otherwise the defaults stay.
    if (!am.isEmpty() && !pm.isEmpty() && am.compare(pm, Qt::CaseInsensitive) != 0) {
        fs.amText = am;
        fs.pmText = pm;
    }
    for (int d = 0; d < 7; ++d) {
        // Sunday goes first in the lists, but is day 7 to QLocale. formatInto indexes the lists by
        // this order.
        const int qtDay = d == 0 ? 7 : d;
        fs.shortDayNames << normalizeSpaces(locale.dayName(qtDay, QLocale::ShortFormat));
        fs.longDayNames << normalizeSpaces(locale.dayName(qtDay, QLocale::LongFormat));
    }
    for (int m = 1; m <= 12; ++m) {
        fs.shortMonthNames << normalizeSpaces(locale.monthName(m, QLocale::ShortFormat));
        fs.longMonthNames << normalizeSpaces(locale.monthName(m, QLocale::LongFormat));
    }
    return fs;
}

namespace DateFormats {

// Refers to the shared object itself, so a later setCurrent shows through a reference that is
// still held.
const FormatSettings& current()
{
    return currentSettings();
}

void setCurrent(const FormatSettings& settings)
{
    currentSettings() = settings;
}

YearWindow yearWindow()
{
    return currentWindow();
}

void setYearWindow(YearWindow window)
{
    currentWindow() = window;
}

QString format(const QString& pattern, const QDateTime& dateTime, const FormatSettings& fs)
{
    QString out;
    formatInto(out, pattern, dateTime.date(), dateTime.time(), fs, 0);
    return out;
}

// The time is midnight, so a "c" in the pattern prints the date alone.
QString format(const QString& pattern, const QDate& date, const FormatSettings& fs)
{
    QString out;
    formatInto(out, pattern, date, QTime(0, 0), fs, 0);
    return out;
}

QString format(const QString& pattern, double value, const FormatSettings& fs)
{
    return format(pattern, DateMath::toDateTime(value), fs);
}

std::optional<QDate> parseDate(const QString& text, const FormatSettings& fs)
{
    return parseDate(text, yearWindow(), fs);
}

// Reads the numbers of the text in the order of the short date format, whatever stands between
// them. Nothing is returned when their count does not fit the fields or they form no real date,
// such as 30 February.
std::optional<QDate> parseDate(const QString& text, YearWindow window, const FormatSettings& fs)
{
    bool monthByName = false;
    QString order = fieldOrder(fs.shortDateFormat, &monthByName);
    // A short date format without all three fields cannot give an order, so month, day, year is
    // assumed.
    if (order.size() != 3)
        order = QStringLiteral("mdy");
    const QList<Number> numbers = numbersIn(text);
    int day = 0, month = 0, year = 0, yearDigits = 0;
    bool haveYear = false;

    QString numeric = order;
    // When the short date names the month, the text must contain a month name, and the numbers are
    // left for day and year.
    if (monthByName) {
        month = monthFromName(text, fs);
        if (month == 0)
            return std::nullopt;
        numeric.remove(QLatin1Char('m'));
    }
    // With the order "mdy", "3/14" has one number too few, so it is read as 14 March of the
    // current year.
    if (numbers.size() == numeric.size() - 1)
        numeric.remove(QLatin1Char('y')); // no year given: this year
    if (numbers.size() != numeric.size())
        return std::nullopt;
    for (int i = 0; i < numeric.size(); ++i) {
        const Number& num = numbers.at(i);
        switch (numeric.at(i).unicode()) {
        case 'd': day = num.value; break;
        case 'm': month = num.value; break;
        case 'y': year = num.value; yearDigits = num.digits; haveYear = true; break;
        }
    }
    const int currentYear = Clock::today().year();
    // The digits typed decide, not the value: "03" goes through the window, while "0003" is taken
    // as the year 3.
    if (!haveYear)
        year = currentYear;
    else if (yearDigits <= 2)
        year = window.complete(year, currentYear);
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Takes an optional AM/PM marker from anywhere in the text, then reads one to three numbers as
// hour, minute and second. Missing ones are 0, so "9" is 9:00.
std::optional<QTime> parseTime(const QString& text, const FormatSettings& fs)
{
    QString rest = normalizeSpaces(text);
    int half = 0; // 0 none, 1 am, 2 pm
    // Longer markers first, so "PM" is not taken for "P" and the like.
    QList<QPair<QString, int>> markers = {{fs.amText, 1}, {fs.pmText, 2}, {QStringLiteral("AM"), 1},
                                          {QStringLiteral("PM"), 2}};
    // The stable sort keeps the settings' own texts ahead of the English ones of equal length.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [marker, value] : markers) {
        if (marker.isEmpty())
            continue;
        const int at = rest.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            half = value;
            rest.remove(at, marker.size());
            break;
        }
    }
    const QList<Number> numbers = numbersIn(rest);
    if (numbers.isEmpty() || numbers.size() > 3)
        return std::nullopt;
    int h = numbers.at(0).value;
    const int m = numbers.size() > 1 ? numbers.at(1).value : 0;
    const int s = numbers.size() > 2 ? numbers.at(2).value : 0;
    // With a marker the hour must be 1 to 12. The remainder turns 12 into 0 before the afternoon's
    // 12 is added: 12 AM is 0, 12 PM is 12 and 5 PM is 17.
    if (half != 0) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = (h % 12) + (half == 2 ? 12 : 0);
    }
    const QTime time(h, m, s);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Tries each blank as the border between date and time, from the last one back. In "3/14/2003 5:30
// PM" the last blank leaves too many numbers for a date, and the one before it fits.
std::optional<QDateTime> parseDateTime(const QString& text, const FormatSettings& fs)
{
    const QString t = normalizeSpaces(text).trimmed();
    for (int at = t.lastIndexOf(QLatin1Char(' ')); at > 0; at = t.lastIndexOf(QLatin1Char(' '), at - 1)) {
        const auto date = parseDate(t.left(at), fs);
        const auto time = date ? parseTime(t.mid(at + 1), fs) : std::nullopt;
        if (date && time)
            return QDateTime(*date, *time);
    }
    // Reached when no split works, as for "3 14 2003", where 2003 is no valid hour. The whole text
    // is then read as a date at midnight.
    if (const auto date = parseDate(t, fs))
        return QDateTime(*date, QTime(0, 0));
    return std::nullopt;
}

} // namespace DateFormats
