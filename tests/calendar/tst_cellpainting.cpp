/*
 * Checks how a calendar cell's colours are chosen and how colour numbers turn into QColor values.
 * cellLook() derives background, text, focus rectangle and today frame from a CellState and the
 * CalendarPrefs with no window involved, so most tests are tables of states and expected looks.
 * The rows fix an order of precedence: a day's own colour beats the current-day highlight and the
 * grey of other months, grey beats the weekend colour, and a shown holiday decides the text. The
 * last tests cover the conversion between numbers, palette roles and QColor.
 */
#include "calendar/CalendarLook.h"
#include "common/ColorNumbers.h"

#include <QtTest>

using namespace ColorNumbers;

class TestCellPainting : public QObject
{
    Q_OBJECT

private slots:
    // Column 0 is Sunday and column 6 is Saturday; both take the weekend colours when nothing
    // stronger applies.
    void cellLooks_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("inMonth");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("today");
        QTest::addColumn<int>("dayColor"); // -1: none
        QTest::addColumn<bool>("holiday");
        QTest::addColumn<bool>("showHolidays");
        QTest::addColumn<int>("background");
        QTest::addColumn<int>("text");

        const int none = -1;
        QTest::newRow("weekday") << 3 << true << false << false << none << false << true << kWhite << kBlack;
        QTest::newRow("sunday") << 0 << true << false << false << none << false << true << kTooltipBack << kTooltipText;
        QTest::newRow("saturday") << 6 << true << false << false << none << false << true << kTooltipBack << kTooltipText;
        QTest::newRow("grey day") << 2 << false << false << false << none << false << true << k3DLight << kBlack;
        QTest::newRow("grey sunday") << 0 << false << false << false << none << false << true << k3DLight << kBlack;
        QTest::newRow("red sunday") << 0 << true << false << false << 255 << false << true << 255 << kWhite;
        QTest::newRow("yellow sunday") << 0 << true << false << false << 65535 << false << true << 65535 << kBlack;
        QTest::newRow("navy weekday") << 2 << true << false << false << 8388608 << false << true << 8388608 << kWhite;
        QTest::newRow("aqua grey day") << 4 << false << false << false << 16776960 << false << true << 16776960
                                       << kBlack;
        // This number is not a named colour, so its lightness decides. 0x123456 has red 86, green
        // 52 and blue 18, giving (86 + 18) / 2 = 52, dark enough for white text. 0xC0FFC0 in the
        // next row gives (255 + 192) / 2 = 223, hence black.
        QTest::newRow("dark colour") << 2 << true << false << false << 0x123456 << false << true << 0x123456
                                     << kWhite;
        QTest::newRow("pale colour") << 2 << true << false << false << 0xC0FFC0 << false << true << 0xC0FFC0
                                     << kBlack;
        QTest::newRow("white colour") << 2 << true << false << false << kWhite << false << true << kWhite << kBlack;
        // The highlight pair gives way once the day has a colour: in the next three rows both the
        // background and the text follow the day colour although the cell is current.
        QTest::newRow("current") << 2 << true << true << false << none << false << true << kHighlight
                                 << kHighlightText;
        QTest::newRow("current with red") << 2 << true << true << false << 255 << false << true << 255 << kWhite;
        QTest::newRow("current with dark colour") << 2 << true << true << false << 0x123456 << false << true
                                                  << 0x123456 << kWhite;
        QTest::newRow("current with pale green") << 2 << true << true << false << 0xC0FFC0 << false << true
                                                 << 0xC0FFC0 << kBlack;
        // The holiday colour replaces whatever text colour the cell would have had, on white, on a
        // day colour and on the highlight alike, and leaves the background as it was.
        QTest::newRow("holiday on white") << 2 << true << false << false << none << true << true << kWhite << kRed;
        QTest::newRow("holiday on red") << 0 << true << false << false << 255 << true << true << 255 << kRed;
        QTest::newRow("holiday when current") << 1 << true << true << false << none << true << true << kHighlight
                                              << kRed;
        QTest::newRow("holidays hidden") << 2 << true << false << false << none << true << false << kWhite << kBlack;
    }
    void cellLooks()
    {
        QFETCH(int, column);
        QFETCH(bool, inMonth);
        QFETCH(bool, current);
        QFETCH(bool, today);
        QFETCH(int, dayColor);
        QFETCH(bool, holiday);
        QFETCH(bool, showHolidays);
        QFETCH(int, background);
        QFETCH(int, text);

        CalendarPrefs prefs;
        prefs.showHolidays = showHolidays;
        CellState cell;
        cell.column = column;
        cell.inShownMonth = inMonth;
        cell.current = current;
        cell.today = today;
        // Compare with -1 exactly. System colour numbers are negative too, so a test for "below
        // zero" would throw away a real day colour.
        if (dayColor != -1)
            cell.dayColor = dayColor;
        cell.hasHoliday = holiday;
        const CellLook look = cellLook(cell, prefs);
        QCOMPARE(look.background, background);
        QCOMPARE(look.text, text);
        // The two frames mirror the state and do not depend on which colours were chosen.
        QCOMPARE(look.focusRect, current);
        QCOMPARE(look.todayFrame, today);
    }

    // The whole table of text colours by day colour; "other" takes the
    // lightness of the colour.
    void textColourOnEveryDayColour_data()
    {
        QTest::addColumn<int>("dayColor");
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("text");
        const std::pair<const char*, int> white[] = {{"black", 0},          {"maroon", 128},     {"red", 255},
                                                     {"green", 32768},      {"olive", 32896},    {"navy", 8388608},
                                                     {"purple", 8388736},   {"blue", 16711680}};
        // Some of these go against their lightness, so the list cannot be folded into the rule for
        // other colours: yellow has (255 + 0) / 2 = 127 and teal (128 + 0) / 2 = 64, yet both take
        // black text, while the unlisted grey 0x7F7F7F, also 127, takes white.
        const std::pair<const char*, int> black[] = {{"lime", 65280},       {"yellow", 65535},   {"teal", 8421376},
                                                     {"gray", 8421504},     {"silver", 12632256},
                                                     {"fuchsia", 16711935}, {"aqua", 16776960}};
        for (const auto& [name, number] : white) {
            QTest::newRow(name) << number << false << kWhite;
            // Being current must not change the text once the day has its own colour. newRow
            // copies the tag, so the temporary string may die with the statement.
            QTest::newRow(qPrintable(QString(name) + " current")) << number << true << kWhite;
        }
        for (const auto& [name, number] : black) {
            QTest::newRow(name) << number << false << kBlack;
            QTest::newRow(qPrintable(QString(name) + " current")) << number << true << kBlack;
        }
        // The highlight and tooltip backgrounds are paired with their own system text colours
        // instead of black or white.
        QTest::newRow("highlight") << kHighlight << false << kHighlightText;
        QTest::newRow("tooltip background") << kTooltipBack << true << kTooltipText;
        QTest::newRow("white") << kWhite << false << kBlack;
        QTest::newRow("white current") << kWhite << true << kBlack;
        // These rows sit on the two sides of the lightness limit: 0x7F7F7F is 127 and gets white,
        // 0x808081 has the channels 129, 128 and 128 and gets black. The last digit keeps it apart
        // from the listed gray, 0x808080.
        QTest::newRow("other light") << 0x808081 << false << kBlack;
        QTest::newRow("other light current") << 0x808081 << true << kBlack;
        QTest::newRow("other dark") << 0x7F7F7F << false << kWhite;
        QTest::newRow("other dark current") << 0x7F7F7F << true << kWhite;
        // As the day colour of a current cell this takes the highlight text, whereas a grey day
        // that is not current has the same background with black text.
        QTest::newRow("3D light") << k3DLight << true << kHighlightText;
    }
    void textColourOnEveryDayColour()
    {
        QFETCH(int, dayColor);
        QFETCH(bool, current);
        QFETCH(int, text);
        CellState cell;
        cell.column = 3;
        cell.current = current;
        cell.dayColor = dayColor;
        const CellLook look = cellLook(cell, CalendarPrefs());
        QCOMPARE(look.background, dayColor);
        QCOMPARE(look.text, text);
    }

    void holidayColourFollowsThePreference()
    {
        CalendarPrefs prefs;
        prefs.holidayColor = 32768;
        CellState cell;
        cell.column = 0;
        cell.dayColor = 65535;
        cell.hasHoliday = true;
        // Yellow alone would give black text, so 32768 can only come from the preference.
        // showHolidays is left at its default, which has to be on for this to hold.
        QCOMPARE(cellLook(cell, prefs).text, 32768);
    }

    void ownBackgroundColours()
    {
        CalendarPrefs prefs;
        prefs.weekdayBack = 12632256; // silver
        prefs.weekendBack = 8388608;  // navy
        CellState weekday;
        weekday.column = 1;
        CellState sunday;
        sunday.column = 0;
        // The text rule also runs on backgrounds taken from the preferences: silver gets black
        // text and navy gets white.
        QCOMPARE(cellLook(weekday, prefs), (CellLook{12632256, kBlack, false, false}));
        QCOMPARE(cellLook(sunday, prefs), (CellLook{8388608, kWhite, false, false}));
    }

    void colourNumbers_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QColor>("expected");
        // Each role gets a different RGB triple, so a number mapped to the wrong role shows up as
        // a failure. Using this palette also keeps the desktop theme out of the result.
        QPalette p;
        p.setColor(QPalette::Highlight, QColor(1, 2, 3));
        p.setColor(QPalette::HighlightedText, QColor(4, 5, 6));
        p.setColor(QPalette::ToolTipBase, QColor(7, 8, 9));
        p.setColor(QPalette::ToolTipText, QColor(10, 11, 12));
        p.setColor(QPalette::Midlight, QColor(13, 14, 15));
        p.setColor(QPalette::Button, QColor(16, 17, 18));
        p.setColor(QPalette::ButtonText, QColor(19, 20, 21));
        p.setColor(QPalette::Light, QColor(22, 23, 24));
        // Kept in a member because Qt Test calls the data function on the same object before it
        // runs the rows.
        m_palette = p;
        QTest::newRow("red") << 255 << QColor(255, 0, 0);
        QTest::newRow("blue") << 16711680 << QColor(0, 0, 255);
        // Three different channels reveal a swapped byte order, which pure red or blue shows less
        // directly: 16 + 8192 + 3145728 = 3153936 must split into red 16, green 32 and blue 48.
        QTest::newRow("mixed") << (0x10 + 256 * 0x20 + 65536 * 0x30) << QColor(0x10, 0x20, 0x30);
        QTest::newRow("highlight") << kHighlight << QColor(1, 2, 3);
        QTest::newRow("highlight text") << kHighlightText << QColor(4, 5, 6);
        QTest::newRow("tooltip back") << kTooltipBack << QColor(7, 8, 9);
        QTest::newRow("tooltip text") << kTooltipText << QColor(10, 11, 12);
        QTest::newRow("3D light") << k3DLight << QColor(13, 14, 15);
        QTest::newRow("button face") << kButtonFace << QColor(16, 17, 18);
        QTest::newRow("button text") << kButtonText << QColor(19, 20, 21);
        QTest::newRow("button highlight") << kButtonHighlight << QColor(22, 23, 24);
        // An index without a palette role falls back to black rather than to an invalid colour.
        QTest::newRow("unknown system colour") << fromSystemIndex(99) << QColor(Qt::black);
    }
    void colourNumbers()
    {
        QFETCH(int, number);
        QFETCH(QColor, expected);
        QCOMPARE(toColor(number, m_palette), expected);
    }

    // These numbers end up in saved settings, so changing them would change the meaning of stored
    // preferences. A system colour is the lowest int plus its index: -2147483648 + 24 =
    // -2147483624.
    void systemNumbersAreTheStoredOnes()
    {
        QCOMPARE(kTooltipBack, -2147483624);
        QCOMPARE(fromSystemIndex(24), kTooltipBack);
        QCOMPARE(systemIndex(kHighlight), 13);
        QCOMPARE(fromColor(QColor(0, 0, 255)), 16711680);
    }

private:
    QPalette m_palette;
};

QTEST_MAIN(TestCellPainting)
#include "tst_cellpainting.moc"
