#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

// The numbered icon files "Event Images/Image<n>.bmp", n from 0 to 99. An icon
// index is a picture's position among the files present; index 0 is "no icon".
// Beside each may lie "Image<n>@2x.png" (or .bmp), its 32 x 32 picture for
// screens with two device pixels to a pixel.
namespace IconSet {

constexpr int kMaxFiles = 100;
constexpr int kIconSize = 16;
constexpr int kLargeSize = 32;

QString folder(); // ApplicationFolder + "/Event Images"
// The image text key under which each loaded picture carries its name, for
// screen readers: what the shipped picture of that file number shows, or
// "Icon" and the file number for any other file.
inline constexpr char kNameKey[] = "Description";
QString shippedName(int fileNumber);
// Loads the set: missing numbers are skipped; a file that cannot be read keeps
// its place as an empty (fully transparent) picture; magenta is transparent;
// pictures of another size are scaled smoothly to 16 x 16.
QList<QImage> load(const QString& folder = IconSet::folder());

// The image text key under which a loaded picture names the file of its
// large picture: its 32 x 32 file, or its own file when that is larger than
// 16 x 16. A shipped 32 x 32 file names, under kDrawnWithKey, the SHA-1 of
// the 16 x 16 file drawn with it; when the 16 x 16 file is another picture
// now (the user's), the large one is not its picture and is left alone.
inline constexpr char kLargeFileKey[] = "Large file";
inline constexpr char kDrawnWithKey[] = "Drawn with";
QByteArray fileHash(const QByteArray& bytes);
// The picture to draw a loaded icon with where a pixel has this many device
// pixels: the icon itself up to 1, else its large picture, or the icon
// scaled smoothly, at 32 x 32 with a device pixel ratio of 2.
QImage picture(const QImage& icon, qreal devicePixelRatio);
// Draws a loaded icon at 16 x 16 with the picture the painter's device asks for.
void draw(QPainter& painter, const QPoint& topLeft, const QImage& icon);
// Both sizes, for views that pick by their screen.
QIcon icon(const QImage& icon);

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
