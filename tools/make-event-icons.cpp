// Draws Chronvale's own event icons as 16 x 16 bitmaps with a magenta
// (transparent) background: Image0.bmp (the "no icon" cell) to ImageN.bmp;
// and the same drawings at 32 x 32, smoothed, with a real transparent
// background, for screens with two device pixels to a pixel: Image<n>@2x.png.
// Usage: make-event-icons <output folder>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Fills each bitmap before drawing and is painted again by cutOut. Both must give exactly this
// colour, since a pixel that is only nearly magenta would not count as transparent.
const QColor kMagenta(255, 0, 255);

// Widths are in drawing units, so main's scale of 2 turns a 1-unit line into 2 pixels. The square
// cap carries a line half its width past both ends, and the miter join keeps corners pointed.
void pen(QPainter& p, const QColor& c, qreal w = 1)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

// Leaves its pen and brush set for what is drawn next. The outline lies one pixel past the given
// width and height: {2, 8, 11, 6} covers x 2 to 13 and y 8 to 14 in the small picture. fillRect,
// by contrast, covers just the size it is given.
void box(QPainter& p, const QRect& r, const QBrush& fill, const QColor& line = Qt::black)
{
    pen(p, line);
    p.setBrush(fill);
    p.drawRect(r);
}

// The outline reaches one pixel further than the given size, as in box: {1, 1, 13, 13} touches x 1
// and x 14.
void oval(QPainter& p, const QRect& r, const QBrush& fill, const QColor& line = Qt::black)
{
    pen(p, line);
    p.setBrush(fill);
    p.drawEllipse(r);
}

void poly(QPainter& p, const QList<QPoint>& pts, const QBrush& fill, const QColor& line = Qt::black)
{
    pen(p, line);
    p.setBrush(fill);
    p.drawPolygon(QPolygon(pts));
}

// Cuts the next shape out of what is drawn: magenta where magenta stands for
// transparent, cleared where the picture has an alpha channel.
void cutOut(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kMagenta);
    // The cast holds only while the painter works on a QImage, as both painters in main do. Clear
    // erases whatever the brush colour is, and it stays set, so the cut must be the last thing a
    // drawing does, as in the moon and the wrench.
    if (static_cast<QImage*>(p.device())->hasAlphaChannel())
        p.setCompositionMode(QPainter::CompositionMode_Clear);
}

void text(QPainter& p, const QRect& r, const QString& s, const QColor& c, int size = 11, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // The size is in pixels rather than points, so it does not depend on the screen's resolution;
    // the large picture's scale doubles it, 11 becoming 22.
    f.setPixelSize(size);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

// Builds the drawings, each a function that paints on a 16 x 16 grid with the painter it is given,
// so one drawing serves both sizes. The colours are locals of this function and are gone when main
// runs the drawings, so each lambda must hold copies ([=]) and not references.
QList<Draw> icons()
{
    const QColor red(200, 30, 30), dark(40, 40, 40), blue(40, 80, 200), green(30, 150, 50), yellow(240, 200, 30),
        brown(130, 80, 30), grey(150, 150, 150), white(Qt::white), orange(240, 140, 20), pink(240, 120, 170),
        sky(120, 190, 240), purple(130, 60, 170);
    // The place in the list is the number in the file name, so inserting or removing an entry
    // renumbers all that follow. Later shapes cover earlier ones. A drawing may leave the painter
    // changed, as each run gets a new one, but the pill's resetTransform also drops main's scale,
    // so anything added after it would come out at half size in the large picture.
    return {
        // 0: no icon
        [=](QPainter& p) { pen(p, grey); p.setBrush(Qt::NoBrush); p.drawRect(2, 2, 11, 11); p.drawLine(2, 13, 13, 2); },
        // 1: birthday cake
        [=](QPainter& p) {
            box(p, {2, 8, 11, 6}, pink); box(p, {2, 8, 11, 2}, white);
            // Each candle box covers 2 x 4 pixels, y 4 to 7, and so stands right on the cake at y
            // 8. The flame is a fillRect and only 1 pixel wide.
            for (int x : {4, 7, 10}) { box(p, {x, 4, 1, 3}, yellow, yellow); p.fillRect(x, 2, 1, 2, orange); }
        },
        // 2: meeting (two people)
        [=](QPainter& p) {
            oval(p, {2, 2, 4, 4}, orange); oval(p, {9, 2, 4, 4}, orange);
            box(p, {1, 7, 6, 7}, blue); box(p, {8, 7, 6, 7}, green);
        },
        // 3: travel (aeroplane)
        [=](QPainter& p) {
            // Mirrored about x = 7.5: the x values of each pair of points add up to 15, such as 9
            // and 6 or 15 and 0.
            poly(p, {{7, 1}, {8, 1}, {9, 6}, {15, 9}, {15, 10}, {9, 9}, {9, 12}, {11, 14}, {4, 14}, {6, 12}, {6, 9}, {0, 10}, {0, 9}, {6, 6}}, sky, blue);
        },
        // 4: doctor (red cross)
        [=](QPainter& p) { box(p, {1, 1, 13, 13}, white, grey); p.fillRect(6, 3, 4, 10, red); p.fillRect(3, 6, 10, 4, red); },
        // 5: payment (coin)
        [=](QPainter& p) { oval(p, {1, 1, 13, 13}, yellow, brown); text(p, {1, 1, 14, 14}, "$", brown); },
        // 6: phone call
        [=](QPainter& p) {
            box(p, {1, 9, 14, 5}, red, dark); box(p, {5, 6, 6, 3}, red, dark);
            box(p, {1, 3, 4, 3}, dark, dark); box(p, {11, 3, 4, 3}, dark, dark); p.fillRect(3, 2, 10, 2, dark);
            p.fillRect(7, 10, 2, 2, white);
        },
        // 7: sport (ball)
        [=](QPainter& p) {
            oval(p, {1, 1, 13, 13}, white); p.setBrush(dark);
            poly(p, {{8, 5}, {10, 7}, {9, 10}, {6, 10}, {5, 7}}, dark, dark);
            // Each line starts at a corner of the pentagon and uses the dark pen that poly has
            // just set.
            p.drawLine(8, 1, 8, 5); p.drawLine(10, 7, 14, 6); p.drawLine(5, 7, 1, 6); p.drawLine(6, 10, 4, 13); p.drawLine(9, 10, 11, 13);
        },
        // 8: holiday (sun and sea)
        [=](QPainter& p) {
            p.fillRect(0, 11, 16, 5, sky); oval(p, {4, 3, 7, 7}, yellow, orange);
            pen(p, orange); p.drawLine(7, 0, 7, 1); p.drawLine(1, 6, 2, 6); p.drawLine(13, 6, 14, 6); p.drawLine(2, 1, 3, 2); p.drawLine(12, 2, 13, 1);
        },
        // 9: car
        [=](QPainter& p) {
            poly(p, {{1, 8}, {4, 4}, {11, 4}, {14, 8}, {14, 12}, {1, 12}}, red, dark);
            // Line and fill are the same colour, so the panes, x 5 to 7 and 8 to 11, join into one
            // window.
            box(p, {5, 5, 2, 3}, sky, sky); box(p, {8, 5, 3, 3}, sky, sky);
            // The wheels reach from y 11 to 14 and cover parts of the body's lower edge at y 12,
            // so they come after it.
            oval(p, {3, 11, 3, 3}, dark, dark); oval(p, {10, 11, 3, 3}, dark, dark);
        },
        // 10: house
        [=](QPainter& p) { poly(p, {{1, 8}, {8, 1}, {15, 8}}, red, dark); box(p, {3, 8, 10, 7}, yellow, dark); box(p, {7, 10, 3, 5}, brown, dark); },
        // 11: heart
        [=](QPainter& p) { poly(p, {{8, 14}, {1, 7}, {1, 3}, {3, 1}, {6, 1}, {8, 3}, {10, 1}, {13, 1}, {15, 3}, {15, 7}}, red, QColor(140, 0, 0)); },
        // 12: star
        [=](QPainter& p) { poly(p, {{8, 0}, {10, 5}, {15, 6}, {11, 10}, {12, 15}, {8, 12}, {4, 15}, {5, 10}, {1, 6}, {6, 5}}, yellow, orange); },
        // 13: bell
        [=](QPainter& p) { poly(p, {{3, 12}, {4, 5}, {6, 2}, {10, 2}, {12, 5}, {13, 12}, {14, 13}, {2, 13}}, yellow, brown); oval(p, {6, 13, 3, 2}, brown, brown); },
        // 14: gift
        [=](QPainter& p) { box(p, {2, 6, 12, 8}, red, dark); p.fillRect(7, 6, 2, 9, yellow); p.fillRect(2, 9, 13, 2, yellow); oval(p, {4, 2, 4, 4}, Qt::NoBrush, yellow); oval(p, {8, 2, 4, 4}, Qt::NoBrush, yellow); },
        // 15: music
        [=](QPainter& p) { oval(p, {1, 10, 5, 4}, dark, dark); oval(p, {9, 9, 5, 4}, dark, dark); p.fillRect(5, 2, 2, 10, dark); p.fillRect(13, 1, 2, 10, dark); p.fillRect(5, 1, 10, 3, dark); },
        // 16: book
        [=](QPainter& p) { box(p, {2, 1, 11, 14}, blue, dark); p.fillRect(4, 1, 1, 14, QColor(20, 40, 120)); box(p, {6, 4, 5, 2}, white, white); },
        // 17: flag
        [=](QPainter& p) { p.fillRect(2, 1, 2, 15, dark); poly(p, {{4, 1}, {14, 1}, {11, 5}, {14, 9}, {4, 9}}, green, QColor(20, 90, 30)); },
        // 18: clock
        [=](QPainter& p) { oval(p, {1, 1, 13, 13}, white); pen(p, dark); p.drawLine(7, 7, 7, 3); p.drawLine(7, 7, 11, 9); },
        // 19: letter
        [=](QPainter& p) { box(p, {1, 3, 14, 10}, white, dark); pen(p, dark); p.drawLine(1, 3, 8, 9); p.drawLine(15, 3, 8, 9); },
        // 20: coffee
        [=](QPainter& p) { box(p, {2, 5, 9, 9}, white, dark); box(p, {11, 7, 3, 4}, Qt::NoBrush, dark); p.fillRect(3, 6, 8, 2, brown); pen(p, grey); p.drawLine(5, 1, 5, 3); p.drawLine(8, 1, 8, 3); },
        // 21: dinner (plate and cutlery)
        [=](QPainter& p) { oval(p, {3, 3, 10, 10}, white, grey); oval(p, {5, 5, 6, 6}, white, grey); p.fillRect(1, 2, 1, 13, dark); p.fillRect(14, 2, 1, 13, dark); p.fillRect(0, 2, 3, 4, dark); },
        // 22: tooth (dentist)
        [=](QPainter& p) { poly(p, {{3, 2}, {6, 1}, {8, 2}, {10, 1}, {13, 2}, {13, 7}, {11, 14}, {9, 9}, {7, 9}, {5, 14}, {3, 7}}, white, dark); },
        // 23: pill
        [=](QPainter& p) { p.translate(8, 8); p.rotate(-45); box(p, {-7, -3, 7, 6}, red, dark); box(p, {0, -3, 7, 6}, white, dark); p.resetTransform(); },
        // 24: dumbbell (gym)
        [=](QPainter& p) { p.fillRect(4, 7, 8, 2, dark); box(p, {1, 4, 3, 8}, grey, dark); box(p, {12, 4, 3, 8}, grey, dark); },
        // 25: bicycle
        [=](QPainter& p) { oval(p, {0, 8, 6, 6}, Qt::NoBrush, dark); oval(p, {10, 8, 6, 6}, Qt::NoBrush, dark); pen(p, red); p.drawLine(3, 11, 6, 6); p.drawLine(6, 6, 12, 6); p.drawLine(12, 6, 13, 11); p.drawLine(6, 6, 8, 11); p.drawLine(8, 11, 12, 6); },
        // 26: camera
        [=](QPainter& p) { box(p, {1, 4, 14, 10}, dark, dark); box(p, {5, 2, 5, 2}, dark, dark); oval(p, {5, 6, 6, 6}, sky, white); },
        // 27: key
        [=](QPainter& p) { oval(p, {1, 1, 6, 6}, Qt::NoBrush, brown); p.fillRect(6, 6, 2, 2, yellow); pen(p, brown, 2); p.drawLine(6, 7, 13, 14); p.drawLine(11, 12, 13, 10); },
        // 28: shopping cart
        [=](QPainter& p) { pen(p, dark); p.drawLine(0, 2, 3, 2); poly(p, {{3, 4}, {15, 4}, {13, 10}, {5, 10}}, orange, dark); oval(p, {5, 12, 2, 2}, dark, dark); oval(p, {11, 12, 2, 2}, dark, dark); },
        // 29: tree
        [=](QPainter& p) { poly(p, {{8, 0}, {14, 11}, {2, 11}}, green, QColor(20, 90, 30)); p.fillRect(7, 11, 2, 4, brown); },
        // 30: snowflake
        [=](QPainter& p) { pen(p, blue); p.drawLine(8, 1, 8, 15); p.drawLine(2, 4, 14, 12); p.drawLine(2, 12, 14, 4); p.drawLine(6, 2, 8, 4); p.drawLine(10, 2, 8, 4); p.drawLine(6, 14, 8, 12); p.drawLine(10, 14, 8, 12); },
        // 31: umbrella
        [=](QPainter& p) { poly(p, {{1, 8}, {3, 4}, {8, 2}, {13, 4}, {15, 8}}, purple, dark); pen(p, dark); p.drawLine(8, 8, 8, 13); p.drawLine(8, 13, 6, 14); },
        // 32: moon
        [=](QPainter& p) { oval(p, {2, 1, 13, 13}, yellow, orange); cutOut(p); p.drawEllipse(6, -1, 12, 12); },
        // 33: check mark
        [=](QPainter& p) { poly(p, {{1, 8}, {4, 6}, {7, 9}, {13, 2}, {15, 4}, {7, 14}}, green, QColor(20, 90, 30)); },
        // 34: exclamation
        [=](QPainter& p) { poly(p, {{8, 0}, {15, 14}, {1, 14}}, yellow, dark); p.fillRect(7, 5, 2, 5, dark); p.fillRect(7, 11, 2, 2, dark); },
        // 35: question
        [=](QPainter& p) { oval(p, {1, 1, 13, 13}, blue, QColor(20, 40, 120)); text(p, {1, 1, 14, 14}, "?", white); },
        // 36: pencil (write / deadline)
        [=](QPainter& p) { poly(p, {{11, 1}, {14, 4}, {5, 13}, {1, 14}, {2, 10}}, yellow, dark); poly(p, {{2, 10}, {5, 13}, {1, 14}}, brown, dark); },
        // 37: scissors (haircut)
        [=](QPainter& p) { oval(p, {1, 10, 4, 4}, Qt::NoBrush, red); oval(p, {10, 10, 4, 4}, Qt::NoBrush, red); pen(p, dark); p.drawLine(4, 10, 12, 1); p.drawLine(11, 10, 3, 1); },
        // 38: wrench (repair)
        [=](QPainter& p) { pen(p, grey, 3); p.drawLine(4, 12, 10, 6); oval(p, {8, 1, 6, 6}, grey, dark); cutOut(p); p.drawRect(11, 1, 3, 3); },
        // 39: paw (pet, vet)
        [=](QPainter& p) { oval(p, {4, 8, 8, 6}, brown, brown); for (auto pt : {QPoint(1, 5), QPoint(4, 2), QPoint(9, 2), QPoint(12, 5)}) oval(p, {pt.x(), pt.y(), 3, 3}, brown, brown); },
        // 40: rings (wedding)
        [=](QPainter& p) { p.setBrush(Qt::NoBrush); pen(p, orange, 2); p.drawEllipse(1, 5, 8, 8); p.drawEllipse(7, 5, 8, 8); oval(p, {6, 1, 3, 3}, sky, blue); },
        // 41: bus
        [=](QPainter& p) { box(p, {1, 2, 14, 11}, yellow, dark); box(p, {3, 4, 10, 4}, sky, sky); oval(p, {3, 12, 3, 3}, dark, dark); oval(p, {10, 12, 3, 3}, dark, dark); },
        // 42: train
        [=](QPainter& p) { box(p, {3, 1, 10, 11}, red, dark); box(p, {5, 3, 6, 3}, sky, sky); p.fillRect(5, 8, 2, 2, yellow); p.fillRect(9, 8, 2, 2, yellow); pen(p, dark); p.drawLine(4, 12, 1, 15); p.drawLine(11, 12, 14, 15); },
        // 43: ship
        [=](QPainter& p) { poly(p, {{1, 10}, {15, 10}, {12, 14}, {4, 14}}, dark, dark); box(p, {4, 6, 7, 4}, white, dark); box(p, {6, 2, 2, 4}, red, dark); p.fillRect(0, 15, 16, 1, blue); },
        // 44: school (graduation cap)
        [=](QPainter& p) { poly(p, {{8, 2}, {15, 6}, {8, 10}, {1, 6}}, dark, dark); box(p, {4, 8, 8, 4}, dark, dark); pen(p, yellow); p.drawLine(13, 7, 13, 12); },
        // 45: calendar page (appointment)
        [=](QPainter& p) { box(p, {1, 2, 14, 13}, white, dark); p.fillRect(2, 3, 13, 3, red); text(p, {1, 6, 15, 10}, "15", dark, 8); },
        // 46: lightbulb (idea)
        [=](QPainter& p) { oval(p, {3, 1, 10, 10}, yellow, orange); box(p, {6, 11, 4, 3}, grey, dark); },
        // 47: money (banknote)
        [=](QPainter& p) { box(p, {0, 4, 15, 8}, QColor(150, 210, 150), QColor(20, 90, 30)); oval(p, {5, 5, 5, 5}, Qt::NoBrush, QColor(20, 90, 30)); },
        // 48: baby (bottle)
        [=](QPainter& p) { box(p, {5, 5, 6, 10}, white, dark); box(p, {5, 3, 6, 2}, sky, dark); poly(p, {{7, 0}, {9, 0}, {10, 3}, {6, 3}}, orange, dark); pen(p, grey); p.drawLine(6, 8, 8, 8); p.drawLine(6, 11, 8, 11); },
        // 49: party (balloon)
        [=](QPainter& p) { oval(p, {3, 0, 10, 11}, purple, QColor(80, 30, 110)); pen(p, dark); p.drawLine(8, 11, 7, 15); },
    };
}

} // namespace

// Writes two files for each drawing and stops at the first failure, leaving those already written.
// Exit code 2 means a wrong call, 1 a file that could not be written or read back.
int main(int argc, char** argv)
{
    // Drawing text needs the application object, so it comes before any painting. It also takes
    // Qt's own options out of argc, such as -platform offscreen, so the count checked next covers
    // just the folder.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: make-event-icons <output folder>\n");
        return 2;
    }
    // Makes missing parent folders too and accepts one that is there. A failure is not reported
    // here; it shows when the first bitmap cannot be saved.
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto list = icons();
    for (int i = 0; i < list.size(); ++i) {
        // This format has no alpha channel, so cutOut paints magenta here. A new QImage holds
        // undefined pixels until it is filled.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(kMagenta);
        QPainter p(&image);
        // Smoothing would blend edge pixels with the magenta behind them, and those blends would
        // show as a pink fringe instead of being transparent.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        list[i](p);
        p.end();
        const QString path = folder + QStringLiteral("/Image%1.bmp").arg(i);
        if (!image.save(path, "BMP")) {
            fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }

        // With an alpha channel, cutOut erases down to transparent instead of painting magenta.
        QImage large(32, 32, QImage::Format_ARGB32_Premultiplied);
        large.fill(Qt::transparent);
        QPainter q(&large);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        // The 16 x 16 coordinates now fill 32 x 32 pixels: an upright 1-unit line at x 2 is
        // centred on x 4 and covers pixel columns 3 and 4.
        q.scale(2, 2);
        list[i](q);
        q.end();
        // The program takes this picture for the 16 x 16 one only while that
        // file is still the one drawn here (IconSet's "Drawn with").
        QFile small(path);
        // The bitmap is read back from disk, so the hash is over the file's bytes as written,
        // header included, and not over the pixels in memory.
        if (!small.open(QIODevice::ReadOnly))
            return 1;
        // The text must be set before saving, since the PNG writer stores it inside the file.
        // SHA-1 in hex gives 40 characters.
        large.setText(QStringLiteral("Drawn with"),
                      QString::fromLatin1(QCryptographicHash::hash(small.readAll(), QCryptographicHash::Sha1).toHex()));
        const QString largePath = folder + QStringLiteral("/Image%1@2x.png").arg(i);
        if (!large.save(largePath, "PNG")) {
            fprintf(stderr, "cannot write %s\n", qPrintable(largePath));
            return 1;
        }
    }
    // The count includes cell 0: 50 drawings, numbered 0 to 49, make 100 files.
    printf("%d icons written at 16 x 16 and 32 x 32\n", int(list.size()));
    return 0;
}
