/*
 * Loads numbered icon pictures from a folder and draws them at normal or high pixel density. load
 * turns each file into a small square image and stores its name and, where there is one, the path
 * of a larger picture as text keys inside the image. That lets picture find the larger version
 * later from the image alone, build it on first use and cache it. draw and icon both get their
 * large version through picture, so the small images are enough for callers to pass around.
 */
#include "calendar/IconSet.h"

#include "common/AppPaths.h"

#include <QCache>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

#include <iterator>

namespace IconSet {

// Names go by position, from file 0 to file 49, so inserting one in the middle renames all files
// after it. Other numbers get a generic name, such as "Icon 50".
QString shippedName(int fileNumber)
{
    static const char* const names[] = {
        "No icon",      "Birthday",      "Meeting",     "Travel",     "Doctor",      "Payment",   "Phone call",
        "Sport",        "Holiday",       "Car",         "House",      "Heart",       "Star",      "Bell",
        "Gift",         "Music",         "Book",        "Flag",       "Clock",       "Letter",    "Coffee",
        "Dinner",       "Dentist",       "Medicine",    "Gym",        "Bicycle",     "Camera",    "Key",
        "Shopping",     "Tree",          "Snow",        "Umbrella",   "Moon",        "Done",      "Important",
        "Question",     "Deadline",      "Haircut",     "Repair",     "Pet",         "Wedding",   "Bus",
        "Train",        "Ship",          "School",      "Appointment", "Idea",       "Money",     "Baby",
        "Party",
    };
    if (fileNumber >= 0 && fileNumber < int(std::size(names)))
        return QString::fromLatin1(names[fileNumber]);
    return QStringLiteral("Icon %1").arg(fileNumber);
}

QString folder()
{
    return AppPaths::applicationFolder() + QStringLiteral("/Event Images");
}

namespace {

// Magenta is transparent; done before any scaling, so no pink fringe stays.
QImage withTransparency(const QImage& picture)
{
    // The loop below reads each pixel as one 32-bit QRgb, which this format guarantees.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask ignores alpha, and only the exact colour matches: 0xFF00FE stays opaque as
            // it was.
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = 0;
        }
    }
    return image;
}

QImage scaledTo(const QImage& image, int size)
{
    if (image.size() == QSize(size, size))
        return image;
    // Smooth scaling may return another pixel format, hence the conversion back. The aspect ratio
    // is not kept: a 64 by 32 picture is squeezed into the square.
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// The file of the large picture of file number n, or "".
QString largeFile(const QString& dir, int n, const QByteArray& bytes, const QSize& size)
{
    // The PNG is tried before the BMP; one that is missing, unreadable or made for another small
    // picture falls through to the next.
    for (const char* suffix : {"@2x.png", "@2x.bmp"}) {
        const QString path = dir + QStringLiteral("/Image%1").arg(n) + QLatin1String(suffix);
        if (!QFileInfo(path).isFile())
            continue;
        // Its text may follow the pixels, where a reader's header look does not reach.
        const QImage large(path);
        if (large.isNull())
            continue;
        const QString drawnWith = large.text(QLatin1String(kDrawnWithKey));
        // A large picture may carry the hash of the small file it belongs to. If the small file
        // has since been replaced, the hashes differ and the large one is passed over; without a
        // hash it is accepted as it is.
        if (drawnWith.isEmpty() || drawnWith.toLatin1() == fileHash(bytes))
            return path;
    }
    const QString own = dir + QStringLiteral("/Image%1.bmp").arg(n);
    // The numbered file itself serves as the large picture when both its sides exceed the icon
    // size, since load keeps just a reduced copy of it.
    return size.width() > kIconSize && size.height() > kIconSize ? own : QString();
}

} // namespace

QByteArray fileHash(const QByteArray& bytes)
{
    // The result is lower-case hex, and largeFile compares it as text, so a stored hash must use
    // the same case.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QList<QImage> load(const QString& dir)
{
    QList<QImage> icons;
    for (int n = 0; n < kMaxFiles; ++n) {
        const QString path = dir + QStringLiteral("/Image") + QString::number(n) + QStringLiteral(".bmp");
        // A missing file takes no place in the list: with only Image0 and Image2 present, Image2
        // gets index 1. Its name still follows its file number.
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        // The bytes are read once, for decoding here and for the hash in largeFile. A file that
        // cannot be opened gives empty bytes, which decode to a null image and so to the blank
        // placeholder.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QImage read = QImage::fromData(bytes);
        QImage image;
        if (read.isNull()) {
            // Keep the place, so the icons after it keep their indexes.
            image = QImage(kIconSize, kIconSize, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        } else {
            image = scaledTo(withTransparency(read), kIconSize);
            const QString large = largeFile(dir, n, bytes, read.size());
            if (!large.isEmpty())
                image.setText(QLatin1String(kLargeFileKey), large);
        }
        image.setText(QLatin1String(kNameKey), shippedName(n));
        icons << image;
    }
    return icons;
}

QImage picture(const QImage& icon, qreal devicePixelRatio)
{
    // At normal density the small image is already the right one, and nothing is cached.
    if (devicePixelRatio <= 1 || icon.isNull())
        return icon;
    // Made once per loaded picture: every cell of every repaint draws them.
    static QCache<qint64, QImage> made(4 * kMaxFiles);
    // The key leaves out the pixel ratio because the large version has the same size for any ratio
    // above 1. Copies of a loaded image share its cache key and so its entry.
    if (const QImage* found = made.object(icon.cacheKey()))
        return *found;
    const QString path = icon.text(QLatin1String(kLargeFileKey));
    QImage large = path.isEmpty() ? QImage() : QImage(path);
    // Without a usable large file the small icon is enlarged instead, so the result has the same
    // size either way.
    large = scaledTo(large.isNull() ? icon : withTransparency(large), kLargeSize);
    // This makes the large picture count as kIconSize wide and high in logical units.
    large.setDevicePixelRatio(qreal(kLargeSize) / kIconSize);
    // The cache owns the copy it is given and may drop it later, so the caller gets its own image
    // instead of a reference to that one.
    made.insert(icon.cacheKey(), new QImage(large));
    return large;
}

void draw(QPainter& painter, const QPoint& topLeft, const QImage& icon)
{
    // A widget rendered elsewhere paints through a redirection: the engine's
    // device is the one drawn on.
    qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // The larger of the two ratios wins, so a plain widget rendered onto a high-density device
    // still gets the large picture.
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->paintDevice())
        ratio = qMax(ratio, engine->paintDevice()->devicePixelRatioF());
    if (ratio <= 1) {
        painter.drawImage(topLeft, icon);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is the logical icon square, so at a ratio of 1.5 the large picture is scaled to
    // fit it; the smoothing hint set above matters here.
    painter.drawImage(QRect(topLeft, QSize(kIconSize, kIconSize)), picture(icon, ratio));
    painter.restore();
}

QIcon icon(const QImage& image)
{
    QIcon both(QPixmap::fromImage(image));
    // Passing 2 asks for the large version whatever the screen is, so the icon holds both sizes.
    QImage large = picture(image, 2);
    // This changes the local image only; the cached one keeps its ratio for draw.
    large.setDevicePixelRatio(1); // the icon picks by pixel size
    both.addPixmap(QPixmap::fromImage(large));
    return both;
}

} // namespace IconSet
