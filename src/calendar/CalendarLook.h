#pragma once

#include "common/ColorNumbers.h"

#include <array>
#include <optional>

// The calendar's preferences as the Events Calendar window reads them.
struct CalendarPrefs
{
    int weekdayBack = ColorNumbers::kWhite;
    int weekendBack = ColorNumbers::kTooltipBack;
    int textColor = ColorNumbers::kBlack;
    int holidayColor = ColorNumbers::kRed;
    bool showHolidays = true;
    // Widths of the day list's "Time", "Description", "Location" and "Date"
    // columns; nothing where the design width stays.
    std::array<std::optional<int>, 4> columnWidths;

    // Reads "Preferences"; absent values and values that are not numbers give
    // the defaults.
    static CalendarPrefs load();
    // Writes the four colours and "Show Holidays" (not the widths), all of
    // them, in one transaction.
    bool saveChoices() const;
};

// What one body cell of the month grid looks like, in colour numbers.
struct CellState
{
    int column = 0;            // 0 Sunday ... 6 Saturday
    bool inShownMonth = true;
    bool current = false;      // the grid's current cell
    bool today = false;
    std::optional<int> dayColor;
    bool hasHoliday = false;
};

struct CellLook
{
    int background = ColorNumbers::kWhite;
    int text = ColorNumbers::kBlack;
    bool focusRect = false;
    bool todayFrame = false; // drawn in the holiday colour
    bool operator==(const CellLook& o) const
    {
        return background == o.background && text == o.text && focusRect == o.focusRect && todayFrame == o.todayFrame;
    }
};

CellLook cellLook(const CellState& cell, const CalendarPrefs& prefs);
// The colour of a cell's event lines and event mark: its text colour, never the holiday colour.
int eventLineColor(const CellState& cell, const CellLook& look);
// The text colour that reads on a background: the singled-out colours have
// their own, other colours get black or white by their lightness, and other
// system colours the default.
int textColorOn(int background, int defaultText);
