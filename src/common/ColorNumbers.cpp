#include "common/ColorNumbers.h"

#include <QGuiApplication>

namespace ColorNumbers {

namespace {

// The desktop's system colour indexes on the nearest palette roles.
QColor systemColor(int index, const QPalette& p)
{
    switch (index) {
    case 0: return p.color(QPalette::Button);           // scroll bar
    case 1: return p.color(QPalette::Window);           // desktop
    case 2: case 27: return p.color(QPalette::Highlight); // active caption
    case 3: case 28: return p.color(QPalette::Mid);     // inactive caption
    case 4: case 30: return p.color(QPalette::Window);  // menu, menu bar
    case 5: return p.color(QPalette::Base);             // window background
    case 6: return p.color(QPalette::Shadow);           // window frame
    case 7: return p.color(QPalette::WindowText);       // menu text
    case 8: return p.color(QPalette::Text);             // window text
    case 9: return p.color(QPalette::HighlightedText);  // caption text
    case 10: case 11: return p.color(QPalette::Window); // borders
    case 12: return p.color(QPalette::Dark);            // application workspace
    case 13: case 29: return p.color(QPalette::Highlight);
    case 14: return p.color(QPalette::HighlightedText);
    case 15: return p.color(QPalette::Button);          // button face
    case 16: return p.color(QPalette::Dark);            // button shadow
    case 17: return p.color(QPalette::Disabled, QPalette::Text); // grey text
    case 18: return p.color(QPalette::ButtonText);
    case 19: return p.color(QPalette::Disabled, QPalette::WindowText); // inactive caption text
    case 20: return p.color(QPalette::Light);           // button highlight
    case 21: return p.color(QPalette::Shadow);          // 3D dark shadow
    case 22: return p.color(QPalette::Midlight);        // 3D light
    case 23: return p.color(QPalette::ToolTipText);
    case 24: return p.color(QPalette::ToolTipBase);
    case 26: return p.color(QPalette::Link);            // hot light
    default: return QColor(Qt::black);
    }
}

} // namespace

QColor toColor(int number, const QPalette& palette)
{
    if (isSystem(number))
        return systemColor(systemIndex(number), palette);
    const unsigned n = unsigned(number);
    return QColor(int(n & 0xff), int((n >> 8) & 0xff), int((n >> 16) & 0xff));
}

QColor toColor(int number)
{
    return toColor(number, QGuiApplication::palette());
}

int fromColor(const QColor& color)
{
    return color.red() + 256 * color.green() + 65536 * color.blue();
}

} // namespace ColorNumbers
