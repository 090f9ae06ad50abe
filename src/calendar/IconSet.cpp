#include "calendar/IconSet.h"

#include "common/AppPaths.h"

#include <QFileInfo>

#include <iterator>

namespace IconSet {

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

QList<QImage> load(const QString& dir)
{
    QList<QImage> icons;
    for (int n = 0; n < kMaxFiles; ++n) {
        const QString path = dir + QStringLiteral("/Image") + QString::number(n) + QStringLiteral(".bmp");
        if (!QFileInfo(path).isFile())
            continue;
        QImage image(path);
        if (image.isNull()) {
            // Keep the place, so the icons after it keep their indexes.
            image = QImage(kIconSize, kIconSize, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            image.setText(QLatin1String(kNameKey), shippedName(n));
            icons << image;
            continue;
        }
        if (image.size() != QSize(kIconSize, kIconSize))
            image = image.scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = 0;
            }
        }
        image.setText(QLatin1String(kNameKey), shippedName(n));
        icons << image;
    }
    return icons;
}

} // namespace IconSet
