#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// The numbered icon files "Event Images/Image<n>.bmp", n from 0 to 99. An icon
// index is a picture's position among the files present; index 0 is "no icon".
namespace IconSet {

constexpr int kMaxFiles = 100;
constexpr int kIconSize = 16;

QString folder(); // ApplicationFolder + "/Event Images"
// The image text key under which each loaded picture carries its name, for
// screen readers: what the shipped picture of that file number shows, or
// "Icon" and the file number for any other file.
inline constexpr char kNameKey[] = "Description";
QString shippedName(int fileNumber);
// Loads the set: missing numbers are skipped; a file that cannot be read keeps
// its place as an empty (fully transparent) picture; magenta is transparent;
// pictures of another size are scaled to 16 x 16.
QList<QImage> load(const QString& folder = IconSet::folder());

} // namespace IconSet

// The icon palette's layout, shared by every palette: 11 columns by 10 rows of
// 18-pixel cells, index = row * 11 + column.
namespace IconPalette {

constexpr int kColumns = 11;
constexpr int kRows = 10;
constexpr int kCellSize = 18;

inline int indexAt(int row, int column) { return row * kColumns + column; }
inline int rowOf(int index) { return index / kColumns; }
inline int columnOf(int index) { return index % kColumns; }
// Where the icon of a cell is drawn: 1 pixel right of and below its corner.
inline QPoint iconOrigin(const QRect& cell) { return cell.topLeft() + QPoint(1, 1); }
// Whether a cell shows an icon with this many loaded.
inline bool showsIcon(int index, int loaded) { return index >= 0 && index < loaded && index < 100; }

} // namespace IconPalette
