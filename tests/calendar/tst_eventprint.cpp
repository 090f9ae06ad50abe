// The event reports as drawn on the recording surface, the Print Event
// Options dialog, and a real month printed to PDF.
#include "CalendarFixtures.h"

#include "calendar/DayListOrder.h"
#include "calendar/EventReport.h"
#include "calendar/Unt_eventprint.h"
#include "common/SettingsStore.h"
#include "support/RecordingSurface.h"
#include "support/TestEnvironment.h"
#include "widgets/PrinterSurface.h"

#include <QCheckBox>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {

const QColor kNavy(0, 0, 128);
// On the recorder's 4800-unit page: the time, description, location and date columns.
constexpr int C1 = 624, C2 = 2064, C3 = 1680, C4 = 480;

// The report tests that draw straight from EventReport take their options from here, so they share
// one font and box, and a test varies nothing but whether holidays are printed.
EventReport::Options options(bool includeHolidays = true)
{
    EventReport::Options o;
    o.includeHolidays = includeHolidays;
    o.box = {QFont(QStringLiteral("DejaVu Sans"), 8), 350, 12};
    return o;
}

// The record is shared between the surface that fills it and the test that reads it afterwards.
// The page-break tests pass a shorter height, 1000 or 1100, so that a handful of rows is enough to
// reach the end of the page.
std::shared_ptr<PrintRecord> record(int pageHeight = RecordingSurface::kPageHeight)
{
    auto r = std::make_shared<PrintRecord>();
    r->pageSize = QSize(RecordingSurface::kPageWidth, pageHeight);
    return r;
}

// printWeek and printMonth take this function itself and ask it for the rows of the dates they
// cover, so their rows come from the store. printDay is given a finished list instead.
QList<EventRow> rowsOf(const QDate& date)
{
    return DayListOrder::dayRows(date, true);
}

// The tops of the rows' squares (their outer frames), page by page.
QList<QPair<int, int>> squareTops(const PrintRecord& r)
{
    QList<QPair<int, int>> tops;
    const QList<PrintOp> frames = r.all(PrintOp::Frame);
    // Each row's square is drawn as three nested frames, the outermost first, so every third frame
    // begins a new row. Another number of frames to a square would make this pick the wrong ones.
    for (int i = 0; i < frames.size(); i += 3)
        tops << qMakePair(frames.at(i).page, frames.at(i).y);
    return tops;
}

// Looking up a text that was not drawn gives an operation with an empty text, which the first
// check reports before any position is compared. A failing check returns from this helper only:
// the calling test is marked as failed but runs on.
void verifyText(const PrintOp& op, int x, int y, int size, bool bold, const QColor& color = Qt::black)
{
    QVERIFY2(!op.text.isEmpty(), "text not drawn");
    QCOMPARE(QPoint(op.x, op.y), QPoint(x, y));
    QCOMPARE(op.size, size);
    QCOMPARE(op.bold, bold);
    QCOMPARE(op.color, color);
}

// Passes everything on and counts the pages.
class PageCounter : public PrintSurface
{
public:
    // The wrapped surface is held by reference, so it must outlive the counter.
    explicit PageCounter(PrintSurface& inner) : s(inner) {}
    // The first page is there from begin(), without a call of newPage(), so the count starts at
    // one.
    int pages = 1;
    bool begin() override { return s.begin(); }
    void newPage() override { ++pages; s.newPage(); }
    bool end() override { return s.end(); }
    QString errorString() const override { return s.errorString(); }
    void setFontFace(const QString& face) override { s.setFontFace(face); }
    void setFontSize(int points) override { s.setFontSize(points); }
    void setBold(bool bold) override { s.setBold(bold); }
    void setTextColor(const QColor& color) override { s.setTextColor(color); }
    void setPenWidth(int width) override { s.setPenWidth(width); }
    void setFillColor(const QColor& color) override { s.setFillColor(color); }
    void drawText(int x, int y, const QString& text) override { s.drawText(x, y, text); }
    // Measurements go to the wrapped surface too. The report lays out its lines and pages by them,
    // so the counted pages are those of the real surface.
    int textWidth(const QString& text) override { return s.textWidth(text); }
    int textHeight(const QString& text) override { return s.textHeight(text); }
    void line(int x1, int y1, int x2, int y2) override { s.line(x1, y1, x2, y2); }
    void frameRect(int l, int t, int r, int b) override { s.frameRect(l, t, r, b); }
    int pageWidth() const override { return s.pageWidth(); }
    int pageHeight() const override { return s.pageHeight(); }

private:
    PrintSurface& s;
};

} // namespace

// The reports are checked on three levels: EventReport drawing directly on a surface, the options
// dialog with the settings it stores, and the whole way from the events window's menu through the
// dialog to a print job or a PDF.
class tst_EventPrint : public QObject
{
    Q_OBJECT

private slots:
    // emplace() destroys any earlier environment and builds a new one for Thursday, 1 January
    // 2004, the date a newly opened events window then shows. m_services points into it and is
    // valid only until cleanup() resets it.
    void init() { m_services = &m_env.emplace(QDateTime(QDate(2004, 1, 1), QTime(10, 0))).services(); }
    // The window goes before the environment it works in. The QPointer is null when a test opened
    // no window or it is gone already, and deleting null does nothing.
    void cleanup() { delete m_events.data(); m_env.reset(); }

    // The choices are stored at the click, not when the dialog is accepted: both settings are read
    // back while it is still open, and they survive Cancel into the next dialog. With nothing
    // stored, it starts with the month and with holidays included.
    void optionsAreStoredAsTheyChange()
    {
        auto open = [] {
            auto* d = new Tfrm_EventPrint(nullptr, QDate(2004, 1, 1), {}, true);
            d->show();
            return d;
        };
        QPointer<Tfrm_EventPrint> d = open();
        QVERIFY(d->rbt_Month->isChecked());
        QVERIFY(d->CheckBox1->isChecked());
        QCOMPARE(d->windowTitle(), QString("Print Event Options"));
        d->rbt_Week->click();
        QCOMPARE(ReadSetting("Print Events", "Option Index"), QString("1"));
        d->CheckBox1->click();
        QCOMPARE(ReadSetting("Print Events", "Include Holidays"), QString("No"));
        d->btn_Cancel->click();
        // QTRY_VERIFY keeps the event loop running while it waits, so a deferred deletion after
        // Cancel can take place and clear the QPointer.
        QTRY_VERIFY(d.isNull());
        QVERIFY(m_services->printJobs.isEmpty());

        d = open();
        QVERIFY(d->rbt_Week->isChecked());
        QVERIFY(!d->CheckBox1->isChecked());
        delete d.data();
        // Anything but exactly "No" includes holidays; an index out of range keeps "This Month".
        WriteSetting("Print Events", "Include Holidays", "no");
        WriteSetting("Print Events", "Option Index", "7");
        d = open();
        QVERIFY(d->rbt_Month->isChecked());
        QVERIFY(d->CheckBox1->isChecked());
        delete d.data();
    }

    void dayReportOfAnEmptyDay()
    {
        auto r = record();
        RecordingSurface s(r);
        s.begin();
        EventReport::printDay(s, QDate(2004, 1, 2), {}, options());
        const QString heading = "Friday, January 2, 2004";
        // Centred text starts at half of what the line leaves free. At 12 points the recorder
        // counts 48 units a character, so these 23 characters take 1104 units and begin at (4800 -
        // 1104) / 2 = 1848.
        verifyText(r->text(heading), (4800 - heading.size() * 48) / 2, 100, 12, true);
        QCOMPARE(r->text(heading).face, QString()); // the surface's own face
        // This comes to 326: the top margin of 100, the heading's height of 96, then 80 and 50
        // above the column titles. A holiday line moves the titles 25 further down, as the next
        // test shows.
        const int y = 100 + 96 + 80 + 50;
        verifyText(r->text("Time"), 25, y, 10, false);
        verifyText(r->text("Description"), C1, y, 10, false);
        verifyText(r->text("Location"), C1 + C2, y, 10, false);
        verifyText(r->text("Date"), C1 + C2 + C3, y, 10, false);
        // The heading and the four column titles are all the text there is, so neither a holiday
        // nor a row was drawn.
        QCOMPARE(r->texts().size(), 5);
        QList<QLine> rules;
        for (const PrintOp& op : r->all(PrintOp::Line)) {
            rules << QLine(op.x, op.y, op.x2, op.y2);
            QCOMPARE(op.penWidth, 2);
        }
        // One rule lies under each title, 80 units below its top at 406. Each ends 25 units before
        // the next column starts, so the first runs from 25 to 599 and the second from 624 to
        // 2663.
        const int u = y + 80;
        QCOMPARE(rules, (QList<QLine>{{25, u, C1 - 25, u}, {C1, u, C1 + C2 - 25, u},
                                      {C1 + C2, u, C1 + C2 + C3 - 25, u}, {C1 + C2 + C3, u, C1 + C2 + C3 + C4 - 25, u}}));
        QVERIFY(r->all(PrintOp::Frame).isEmpty());
        QCOMPARE(r->pages, 1);
    }

    // The row is handed to printDay directly, while the holiday is only put in the store, so the
    // report has to look the holiday up by itself.
    void dayReportShowsTheHolidayAndTheRows()
    {
        const QDate day(2004, 1, 1);
        setHoliday(day, "New Year's Day");
        EventRow row = eventRow(day, "9:00 AM", "Brunch");
        row.location = "Home";
        auto r = record();
        RecordingSurface s(r);
        EventReport::printDay(s, day, {row}, options());
        const QString holiday = "New Year's Day";
        verifyText(r->text(holiday), (4800 - holiday.size() * 48) / 2, 100 + 96 + 25, 12, false, Qt::red);
        // The row starts at 481: the holiday stands at 221, the column titles at 351, their rules
        // at 431, and 50 units follow.
        const int top = 100 + 96 + 25 + 80 + 50 + 80 + 50;
        // Times are aligned to the right, ending 25 units before the description column. Seven
        // characters of 40 units put this one at 624 - 280 - 25 = 319; the other columns are
        // aligned to the left.
        verifyText(r->text("9:00 AM"), C1 - 7 * 40 - 25, top, 10, false);
        verifyText(r->text("Brunch"), C1, top, 10, false);
        verifyText(r->text("Home"), C1 + C2, top, 10, false);
        verifyText(r->text("1/1/2004"), C1 + C2 + C3, top, 10, false);
        const QList<PrintOp> frames = r->all(PrintOp::Frame);
        QCOMPARE(frames.size(), 3);
        // The square's border is three frames, each one unit further in than the last: from 25 to
        // 75 across, then 26 to 74, then 27 to 73.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QRect(QPoint(frames[i].x, frames[i].y), QPoint(frames[i].x2, frames[i].y2)),
                     QRect(QPoint(25 + i, top + i), QPoint(75 - i, top + 50 - i)));
            QCOMPARE(frames[i].fill, kNavy);
        }
        // The rules under the titles are lines as well, so the row's separator is the last one. It
        // lies at 571, in the middle of the 20 units between this row's text and the top of the
        // next row at 581.
        const PrintOp separator = r->all(PrintOp::Line).last();
        QCOMPARE(QLine(separator.x, separator.y, separator.x2, separator.y2),
                 QLine(25, top + 80 + 20 - 10, 4800, top + 80 + 20 - 10));
    }

    // Headings follow the user's locale: its long date, its month and day names.
    void headingsInTheUsersLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("weekday");
        QTest::newRow("C") << "C" << "Thursday, 1 January 2004" << "Week of 28 December thru 3 January" << "Thursday, 1 January";
        QTest::newRow("en_US") << "en_US" << "Thursday, January 1, 2004" << "Week of December 28 thru January 3" << "Thursday, January 1";
        QTest::newRow("en_GB") << "en_GB" << "Thursday, 1 January 2004" << "Week of 28 December thru 3 January" << "Thursday, 1 January";
        // Only the dates and names follow the locale. The words "Week of" and "thru" stay as they
        // are in German too.
        QTest::newRow("de_DE") << "de_DE" << "Donnerstag, 1. Januar 2004" << "Week of 28. Dezember thru 3. Januar" << "Donnerstag, 1. Januar";
    }
    void headingsInTheUsersLocale()
    {
        QFETCH(QString, locale);
        // The formats are shared by everything that follows, so they are set before the event is
        // stored and before either report is drawn.
        DateFormats::setCurrent(FormatSettings::fromLocale(locale == "C" ? QLocale::c() : QLocale(locale)));
        addEvent(QDate(2004, 1, 1), "11:00 AM", "Brunch");
        auto day = record();
        RecordingSurface daySurface(day);
        EventReport::printDay(daySurface, QDate(2004, 1, 1), rowsOf(QDate(2004, 1, 1)), options(true));
        auto week = record();
        RecordingSurface weekSurface(week);
        EventReport::printWeek(weekSurface, QDate(2004, 1, 1), rowsOf, options(true));
        QTEST(day->texts().first(), "day");
        QTEST(week->texts().first(), "week");
        // Thursday is the only day with an event, and days without anything to show are left out,
        // so its heading comes right after the week's.
        QTEST(week->texts().at(1), "weekday");
    }

    void weekAcrossTheYearEnd_data()
    {
        QTest::addColumn<bool>("includeHolidays");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("holidays") << true
                                  << QStringList{"Week of December 28 thru January 3", "Sunday, December 28",
                                                 "Brunch", "Thursday, January 1", "New Year's Day",
                                                 "Saturday, January 3", "Skating"};
        // Without holidays Thursday disappears altogether, heading included, since the holiday was
        // all it had to show.
        QTest::newRow("no holidays") << false
                                     << QStringList{"Week of December 28 thru January 3", "Sunday, December 28",
                                                    "Brunch", "Saturday, January 3", "Skating"};
    }
    // The week around Thursday, 1 January runs from Sunday to Saturday, so its dates lie in two
    // months and two years. Events on its first and last day show that both ends are included.
    void weekAcrossTheYearEnd()
    {
        QFETCH(bool, includeHolidays);
        QFETCH(QStringList, headings);
        addEvent(QDate(2003, 12, 28), "11:00 AM", "Brunch");
        addEvent(QDate(2004, 1, 3), "3:00 PM", "Skating");
        setHoliday(QDate(2004, 1, 1), "New Year's Day");
        setHoliday(QDate(2003, 12, 31), ""); // an empty holiday text is none
        auto r = record();
        RecordingSurface s(r);
        EventReport::printWeek(s, QDate(2004, 1, 1), rowsOf, options(includeHolidays));

        // Times contain a colon and row dates a slash. Leaving those out keeps the headings,
        // holiday texts and descriptions in the order they were drawn.
        QStringList shown;
        for (const QString& t : r->texts())
            if (!t.contains(':') && !t.contains('/'))
                shown << t;
        QCOMPARE(shown, headings);
        const PrintOp week = r->text(headings.first());
        verifyText(week, (4800 - headings.first().size() * 48) / 2, 100, 12, true);
        // The week's heading names its face, while the day report's heading leaves the surface's
        // own.
        QCOMPARE(week.face, QString("Arial"));
        // The first day heading is placed by the 12-point height, the next by the 10-point one.
        verifyText(r->text("Sunday, December 28"), 25, 175 + 96 + 25, 10, true, kNavy);
        // The heading's own height is passed back in, so this compares only its x, size, weight
        // and colour. How far down Saturday stands depends on whether Thursday is printed.
        verifyText(r->text("Saturday, January 3"), 25, r->text("Saturday, January 3").y, 10, true, kNavy);
        if (includeHolidays) {
            const PrintOp thursday = r->text("Thursday, January 1");
            // Sunday's heading is at 296 and its row at 426. The row takes 100, and another 80 and
            // 25 lead to Thursday's heading at 631. This heading is black where Sunday's and
            // Saturday's are navy.
            verifyText(thursday, 25, 175 + 96 + 25 + 80 + 50 + 100 + 80 + 25, 10, true);
            // In the week report the holiday shares the line of the day's heading, centred at 10
            // points: 14 characters of 40 units start at (4800 - 560) / 2 = 2120.
            verifyText(r->text("New Year's Day"), (4800 - 14 * 40) / 2, thursday.y, 10, true, Qt::red);
            QCOMPARE(r->all(PrintOp::Line).size(), 2 + 1 + 2 + 2 + 1); // a double rule a day, a line a row
        }
    }

    // A date in the middle of the month stands for the whole of it, including 29 February of this
    // leap year. The two events of the 10th are stored in the wrong order and printed by time. A
    // row without a location draws no text for it.
    void monthLeavesOutEmptyDaysAndTakesEachDatesRows()
    {
        addEvent(QDate(2004, 2, 10), "8:00 AM", "Late");
        addEvent(QDate(2004, 2, 10), "7:00 AM", "Early");
        addEvent(QDate(2004, 2, 29), "1:00 PM", "Leap");
        auto r = record();
        RecordingSurface s(r);
        EventReport::printMonth(s, QDate(2004, 2, 15), rowsOf, options());
        QCOMPARE(r->texts(), (QStringList{"February 2004", "Tuesday, February 10", "7:00 AM", "Early", "2/10/2004",
                                          "8:00 AM", "Late", "2/10/2004", "Sunday, February 29", "1:00 PM", "Leap",
                                          "2/29/2004"}));
    }

    void descriptionsAndLocationsWrap()
    {
        const QDate day(2004, 1, 1);
        EventRow twoLines = eventRow(day, "9:00 AM", "Bring the book\nand the pen");
        // Twenty words of five letters and 19 spaces make 119 characters. A line holds at most 50,
        // so eight words with their trailing space, 48 characters, fit and a ninth does not.
        EventRow wide = eventRow(day, "10:00 AM", QStringList(20, "words").join(' '));
        wide.location = "Hall";
        EventRow next = eventRow(day, "11:00 AM", "Next");
        auto r = record();
        RecordingSurface s(r);
        EventReport::printDay(s, day, {twoLines, wide, next}, options());

        const int top = r->text("9:00 AM").y;
        verifyText(r->text("Bring the book"), C1, top, 10, false);
        verifyText(r->text("and the pen"), C1, top + 80, 10, false);
        const int second = r->text("10:00 AM").y;
        // A row is as high as its tallest cell. Two lines of 80 and the gap of 20 put the next row
        // 180 lower.
        QCOMPARE(second, top + 160 + 20);
        // 119 characters in a 2039-unit column of 40-unit characters: whole words, each line fitting.
        QStringList lines;
        // Follows the height at which the next line is expected. After the loop it is the lower
        // edge of the last line, from which the following row's place is worked out.
        int y = second;
        for (const PrintOp& op : r->ops) {
            if (op.kind == PrintOp::Text && op.x == C1 && op.y >= second && op.text.startsWith("words")) {
                QCOMPARE(op.y, y);
                QVERIFY(op.text.size() * 40 <= C2 - 25);
                lines << op.text;
                y += 80;
            }
        }
        QVERIFY(lines.size() > 1);
        // Joined without anything between them, the lines give back the description, so a break
        // keeps the space at the end of its line and loses no character.
        QCOMPARE(lines.join(QString()), wide.description);
        for (const QString& line : lines)
            QVERIFY(line.endsWith("words ") || line.endsWith("words"));
        QCOMPARE(r->text("Hall").y, second);
        QCOMPARE(r->text("11:00 AM").y, y + 20);
    }

    // In the date column a recurring row shows its day key instead of a date: "Thu" for weekly,
    // "1" for monthly and "1/1" for yearly. January 2004 has Thursdays on the 1st, 8th, 15th, 22nd
    // and 29th.
    void recurringEventsPrintTheirDayKeys()
    {
        const QDate day(2004, 1, 1);
        addEvent(day, "8:00 AM", "Weekly", "ddd");
        addEvent(day, "9:00 AM", "Monthly", "d");
        addEvent(day, "10:00 AM", "Yearly", "m/d");
        auto r = record();
        RecordingSurface s(r);
        EventReport::printMonth(s, day, rowsOf, options());
        for (const auto& [name, key] : {std::pair{"Weekly", "Thu"}, std::pair{"Monthly", "1"},
                                        std::pair{"Yearly", "1/1"}}) {
            const PrintOp keyOp = r->text(key);
            QCOMPARE(keyOp.x, C1 + C2 + C3);
            QCOMPARE(keyOp.y, r->text(name).y);
        }
        // A weekly event comes back every Thursday of the month.
        QCOMPARE(r->count("Thu"), 5);
    }

    void rowsBreakThePageAt150()
    {
        const QDate day(2004, 1, 1);
        QList<EventRow> rows;
        for (int i = 0; i < 5; ++i)
            rows << eventRow(day, QString("%1:00 AM").arg(i + 1), "Event");
        // At this height the row at 756 still has 244 units below its top and stays, while one at
        // 856 would have 144 and moves to the next page.
        auto r = record(1000);
        RecordingSurface s(r);
        s.begin();
        EventReport::printDay(s, day, rows, options());
        // Rows at 456, 556, 656, 756; after it the next top 856 leaves less than 150.
        QCOMPARE(squareTops(*r), (QList<QPair<int, int>>{{1, 456}, {1, 556}, {1, 656}, {1, 756}, {2, 100}}));
        QCOMPARE(r->pages, 2);
        // The new page goes straight on with the row at the top margin; neither the heading nor
        // the column titles are repeated.
        QCOMPARE(r->textsOnPage(2), (QStringList{"5:00 AM", "Event", "1/1/2004"}));
    }

    void daySectionsBreakThePageAt300()
    {
        for (int d = 1; d <= 3; ++d)
            addEvent(QDate(2004, 3, d), "9:00 AM", "Event");
        // After the second day 1100 - 861 = 239 units are left, enough for a row's 150 but short
        // of the 300 a new day needs. So the third day's heading moves on together with its row.
        auto r = record(1100);
        RecordingSurface s(r);
        s.begin();
        EventReport::printMonth(s, QDate(2004, 3, 1), rowsOf, options());
        // The second day ends at 861: 1100 leaves room for a row but not for a day.
        QCOMPARE(squareTops(*r), (QList<QPair<int, int>>{{1, 426}, {1, 761}, {2, 100 + 80 + 25 + 80 + 50}}));
        QCOMPARE(r->textsOnPage(2).first(), QString("Wednesday, March 3"));
        QCOMPARE(r->text("Wednesday, March 3").y, 100 + 80 + 25);
    }

    void printingFromTheWindowLeavesItAlone()
    {
        const QDate day(2004, 1, 1);
        addEvent(day, "8:00 AM", "Alpha");
        addEvent(day, "9:00 AM", "Bravo");
        addEvent(day, "7:00 AM", "Charlie");
        addEvent(QDate(2004, 1, 20), "8:00 AM", "Other day");
        m_events = new Tfrm_Events;
        m_events->show();
        QCOMPARE(m_events->selectedDate(), day);
        // The day list by description; other days then load latest first.
        m_events->lsv_EventsColumnClick(1);
        // Kept for comparing afterwards: printing must change neither the rows nor their order.
        const QList<EventRow> listed = m_events->dayRows();
        QCOMPARE(listed.first().description, QString("Alpha"));
        QVERIFY(m_events->mnu_CalPrint->isEnabled());

        for (const QString& item : {QString("rbt_Day"), QString("rbt_Month")}) {
            // Recorded here and checked after: the box is always answered.
            bool shownModal = false;
            // Triggering the menu item does not return until the options box is closed, so the
            // answer is queued first and runs inside the box's own event loop. If no box is open,
            // the flag stays false and the check after the trigger fails.
            QTimer::singleShot(0, [item, &shownModal] {
                if (!frm_EventPrint)
                    return;
                shownModal = frm_EventPrint->isModal();
                frm_EventPrint->findChild<QRadioButton*>(item)->click();
                frm_EventPrint->btn_Print->click();
            });
            m_events->mnu_CalPrint->trigger();
            QVERIFY(shownModal);
            QVERIFY(!frm_EventPrint);
            QCOMPARE(m_events->selectedDate(), day);
            QCOMPARE(m_events->dayRows(), listed);
        }
        QCOMPARE(m_services->printJobs.size(), 2);
        const PrintRecord& dayReport = *m_services->printJobs.first();
        QVERIFY(dayReport.ended);
        // Puts the names in the order they stand on the paper. Only heights are compared, so this
        // holds as long as the three rows are on the same page.
        auto order = [](const PrintRecord& r) {
            QStringList names{"Alpha", "Bravo", "Charlie"};
            std::sort(names.begin(), names.end(),
                      [&r](const QString& a, const QString& b) { return r.text(a).y < r.text(b).y; });
            return names;
        };
        QCOMPARE(order(dayReport), (QStringList{"Alpha", "Bravo", "Charlie"})); // the list as it stands
        // The month report loads its days anew instead of using the window's list, even for the
        // day on show: 9:00, then 8:00, then 7:00.
        const PrintRecord& month = *m_services->printJobs.last();
        QCOMPARE(order(month), (QStringList{"Bravo", "Alpha", "Charlie"})); // as the list loads a day
        QVERIFY(month.count("Other day") == 1);
    }

    // The month is printed twice, once straight through the page counter and once from the window.
    // The text extracted from the second PDF must be complete and have as many pages as the first
    // counted.
    void monthToRealPdf()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QFAIL("pdftotext (poppler-utils) is needed");
        {
            SettingsStore::Transaction tx(SettingsStore::instance());
            // The twenty times of a day run from 8:00 to 12:45 in steps of a quarter of an hour.
            // They must all differ, because a second event at the same time under the same key
            // would replace the first.
            for (int d = 1; d <= 30; ++d)
                for (int i = 0; i < 20; ++i)
                    addEvent(QDate(2004, 4, d), DateFormats::format("t", QDateTime(QDate(2004, 4, d), QTime(8 + i / 4, i % 4 * 15))),
                             QString("Event %1 of April %2").arg(i + 1).arg(d));
            tx.commit();
        }
        QTemporaryDir dir;
        // The pages the report itself starts on a real PDF page.
        auto counted = PrinterSurface::forPdf(dir.filePath("counted.pdf"), "Events");
        PageCounter counter(*counted);
        QVERIFY(counter.begin());
        EventReport::printMonth(counter, QDate(2004, 4, 14), rowsOf, options());
        QVERIFY(counter.end());
        QVERIFY(counter.pages > 8); // 600 rows

        m_services->pdfPath = dir.filePath("april.pdf");
        m_events = new Tfrm_Events;
        m_events->show();
        m_events->setSelectedDate(QDate(2004, 4, 14));
        // Queued before the trigger for the same reason as above: the click on Print has to come
        // while the box holds up this function.
        QTimer::singleShot(0, [] {
            if (!frm_EventPrint)
                return;
            frm_EventPrint->rbt_Month->click();
            frm_EventPrint->btn_Print->click();
        });
        m_events->mnu_CalPrint->trigger();
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(), "The report was saved as " + m_services->pdfPath + ".");

        QProcess p;
        p.start(pdftotext, {"-layout", m_services->pdfPath, "-"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // pdftotext ends each page with a form feed, so the empty piece after the last one is
        // dropped to keep the page count right.
        const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
        QVERIFY(pages.first().contains("April 2004"));
        for (int d = 1; d <= 30; ++d) {
            const QString heading = DateFormats::format("dddd, mmmm d", QDate(2004, 4, d));
            // The word boundary keeps "Thursday, April 1" from also matching "Thursday, April 15".
            // A count of one also means that a day running over a page break does not repeat its
            // heading.
            QCOMPARE(text.count(QRegularExpression(QRegularExpression::escape(heading) + "\\b")), 1);
            for (int i = 1; i <= 20; ++i)
                QVERIFY2(text.contains(QString("Event %1 of April %2").arg(i).arg(d)), qPrintable(heading));
        }
        QCOMPARE(pages.size(), counter.pages);
    }

private:
    // Optional, so that each test can build its environment anew and cleanup() can end it at a
    // chosen moment.
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    QPointer<Tfrm_Events> m_events;
};

QTEST_MAIN(tst_EventPrint)
#include "tst_eventprint.moc"
