/*
 * Reads and writes the calendar's colour preferences and turns the state of a day cell into its
 * colours. cellLook settles the background first, since the text colour is derived from it through
 * textColorOn; a holiday then overrides the text. eventLineColor derives the text colour afresh
 * from the background to get around that override.
 */
#include "calendar/CalendarLook.h"

#include "common/Settings.h"
#include "common/SettingsStore.h"

using namespace ColorNumbers;

CalendarPrefs CalendarPrefs::load()
{
    const QString key = QStringLiteral("Preferences");
    CalendarPrefs p;
    p.weekdayBack = ReadSettingNumber(key, QStringLiteral("Weekday Back Color"), p.weekdayBack);
    p.weekendBack = ReadSettingNumber(key, QStringLiteral("Weekend Back Color"), p.weekendBack);
    p.textColor = ReadSettingNumber(key, QStringLiteral("Cal Text Color"), p.textColor);
    p.holidayColor = ReadSettingNumber(key, QStringLiteral("Holiday Color"), p.holidayColor);
    // Any text other than exactly "No" leaves the holidays on.
    p.showHolidays = ReadSetting(key, QStringLiteral("Show Holidays")) != QLatin1String("No");
    for (int i = 0; i < 4; ++i) {
        // A width that is negative or not a number leaves its entry empty.
        const auto width = ParseStoredNumber(ReadSetting(key, QStringLiteral("Column%1").arg(i)));
        if (width && *width >= 0)
            p.columnWidths[i] = *width;
    }
    return p;
}

bool CalendarPrefs::saveChoices() const
{
    const QString key = QStringLiteral("Preferences");
    SettingsStore::Transaction tx(SettingsStore::instance());
    // The chain stops at the first write that fails, and commit is reached only when all five have
    // succeeded.
    const bool written = WriteSetting(key, QStringLiteral("Weekday Back Color"), QString::number(weekdayBack))
        && WriteSetting(key, QStringLiteral("Weekend Back Color"), QString::number(weekendBack))
        && WriteSetting(key, QStringLiteral("Cal Text Color"), QString::number(textColor))
        && WriteSetting(key, QStringLiteral("Holiday Color"), QString::number(holidayColor))
        && WriteSetting(key, QStringLiteral("Show Holidays"), showHolidays ? QStringLiteral("Yes") : QStringLiteral("No"));
    return written && tx.commit();
}

int textColorOn(int background, int defaultText)
{
    // These exact matches come before the lightness rule and can differ from it: 8421376 has red
    // 0, green 128 and blue 128, a luma of 89, which would give white instead of black.
    switch (background) {
    case 0: case 128: case 255: case 32768: case 32896: case 8388608: case 8388736: case 16711680:
        return kWhite;
    case 65280: case 65535: case 8421376: case 8421504: case 12632256: case 16711935: case 16776960:
        return kBlack;
    case kHighlight:
        return kHighlightText;
    case kTooltipBack:
        return kTooltipText;
    default:
        break;
    }
    if (isSystem(background))
        return defaultText;
    // Any other colour: dark text on a light background, light on a dark one.
    const int red = background & 0xff;
    // Red sits in the lowest byte and blue in the third.
    const int green = (background >> 8) & 0xff;
    const int blue = (background >> 16) & 0xff;
    // The weights add up to 1000, so the result stays within 0 to 255. Red 200, green 100 and blue
    // 50 give 124, just under the limit, so the text is white.
    const int luma = (299 * red + 587 * green + 114 * blue) / 1000;
    return luma >= 128 ? kBlack : kWhite;
}

CellLook cellLook(const CellState& cell, const CalendarPrefs& prefs)
{
    CellLook look;
    int defaultText = kBlack;
    if (cell.current) {
        // A day's own colour wins even on the current cell, which then stands out by its focus
        // rectangle.
        look.background = cell.dayColor.value_or(kHighlight);
        defaultText = kHighlightText;
    } else if (cell.dayColor) {
        look.background = *cell.dayColor;
    } else if (!cell.inShownMonth) {
        look.background = k3DLight;
    } else {
        const bool weekend = cell.column == 0 || cell.column == 6;
        look.background = weekend ? prefs.weekendBack : prefs.weekdayBack;
    }
    look.text = textColorOn(look.background, defaultText);
    // Comes after the contrast choice and replaces it, on the current cell too.
    if (prefs.showHolidays && cell.hasHoliday)
        look.text = prefs.holidayColor;
    look.focusRect = cell.current;
    look.todayFrame = cell.today;
    return look;
}

int eventLineColor(const CellState& cell, const CellLook& look)
{
    // Uses the same default as cellLook, so the result equals look.text except where the holiday
    // colour replaced it.
    return textColorOn(look.background, cell.current ? kHighlightText : kBlack);
}
