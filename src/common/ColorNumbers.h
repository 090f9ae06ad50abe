#pragma once

#include <QColor>
#include <QPalette>

// Colours as the store keeps them: red + 256 * green + 65536 * blue, or a
// system colour as 2^31 + its index, which as a signed 32-bit number is negative.
namespace ColorNumbers {

// The system colours the windows single out, by their stored numbers.
constexpr int kHighlight = -2147483635;     // index 13
constexpr int kHighlightText = -2147483634; // index 14
constexpr int kButtonFace = -2147483633;    // index 15
constexpr int kButtonText = -2147483630;    // index 18
constexpr int kButtonHighlight = -2147483628; // index 20
constexpr int k3DLight = -2147483626;       // index 22
constexpr int kTooltipText = -2147483625;   // index 23
constexpr int kTooltipBack = -2147483624;   // index 24

constexpr int kBlack = 0;
constexpr int kWhite = 16777215;
constexpr int kRed = 255;

inline bool isSystem(int number) { return number < 0; }
// The system colour's index, for a system colour number.
inline int systemIndex(int number) { return int(unsigned(number) & 0x7fffffffu); }
inline int fromSystemIndex(int index) { return int(0x80000000u | unsigned(index)); }

// A colour number as a colour; system colours come from the palette (the
// application's palette when none is given). Unknown system indexes give black.
QColor toColor(int number, const QPalette& palette);
QColor toColor(int number);
// An ordinary colour number of a colour.
int fromColor(const QColor& color);

} // namespace ColorNumbers
