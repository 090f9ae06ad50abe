/*
 * Checks how the numbered bitmaps in a folder become the calendar's icon list, and the arithmetic
 * of the palette that offers them. Each test starts with a new TestHome, writes or removes files
 * in IconSet::folder(), then calls IconSet::load() and compares sizes, positions and pixels. The
 * files must be in place before that call, because the list it returns is what the checks look at.
 * The last tests ask IconSet::picture() for drawings at a device pixel ratio of 2.
 */
#include "calendar/IconSet.h"
#include "common/AppPaths.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

namespace {

// A 16 x 16 picture in one colour, with a magenta corner.
void writeIcon(const QString& dir, int n, QRgb color, QSize size = {16, 16})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.setPixel(0, 0, qRgb(255, 0, 255));
    // QVERIFY returns only from this helper, so a failed save is recorded but the calling test
    // runs on.
    QVERIFY(image.save(dir + QString("/Image%1.bmp").arg(n), "BMP"));
}

} // namespace

class TestIconSet : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // QImage::save() and QFile do not create missing directories, so the folder has to exist
        // before a test writes to it.
        QDir().mkpath(IconSet::folder());
    }
    void cleanup() { m_home.reset(); }

    void indexesArePositionsAmongFilesPresent()
    {
        writeIcon(IconSet::folder(), 0, qRgb(1, 1, 1));
        writeIcon(IconSet::folder(), 1, qRgb(2, 2, 2));
        writeIcon(IconSet::folder(), 5, qRgb(5, 5, 5));
        const auto icons = IconSet::load();
        QCOMPARE(icons.size(), 3);
        QCOMPARE(icons[2].pixel(5, 5), qRgb(5, 5, 5)); // file 5 is index 2
        QCOMPARE(qAlpha(icons[2].pixel(0, 0)), 0);     // magenta is transparent
        // Three icons have the indexes 0 to 2, so 3 is the first index with nothing to show.
        QVERIFY(!IconPalette::showsIcon(3, icons.size()));
        QVERIFY(IconPalette::showsIcon(2, icons.size()));
    }

    void damagedFileKeepsItsPlace()
    {
        writeIcon(IconSet::folder(), 0, qRgb(1, 1, 1));
        // The unreadable file still takes index 1, as a blank 16 x 16 picture. If it were dropped,
        // Image2 would move down to index 1 and events that refer to it by index would show
        // something else.
        QFile broken(IconSet::folder() + "/Image1.bmp");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("BM this is not a bitmap at all");
        broken.close();
        writeIcon(IconSet::folder(), 2, qRgb(7, 7, 7), {32, 24}); // wrong size: scaled
        const auto icons = IconSet::load();
        QCOMPARE(icons.size(), 3);
        QCOMPARE(icons[1].size(), QSize(16, 16));
        QCOMPARE(qAlpha(icons[1].pixel(8, 8)), 0);
        QCOMPARE(icons[2].size(), QSize(16, 16));
        QCOMPARE(icons[2].pixel(8, 8), qRgb(7, 7, 7));
    }

    void noFolderNoIcons()
    {
        QDir(IconSet::folder()).removeRecursively();
        QVERIFY(IconSet::load().isEmpty());
    }

    void paletteGeometry()
    {
        QCOMPARE(IconPalette::indexAt(0, 0), 0);
        // The arguments are row, then column, with eleven cells to a row: 9 * 11 + 10 = 109. In
        // the other direction 23 = 2 * 11 + 1, which is row 2, column 1.
        QCOMPARE(IconPalette::indexAt(9, 10), 109);
        QCOMPARE(IconPalette::rowOf(23), 2);
        QCOMPARE(IconPalette::columnOf(23), 1);
        QVERIFY(!IconPalette::showsIcon(100, 110)); // cells 100 to 109 never show an icon
        // A 16 x 16 icon in an 18 x 18 cell leaves a one-pixel border, so the cell at (18, 36)
        // draws from (19, 37).
        QCOMPARE(IconPalette::iconOrigin(QRect(18, 36, 18, 18)), QPoint(19, 37));
    }

    void shippedSetIsInstalledAndNeverOverwritten()
    {
        QDir(IconSet::folder()).removeRecursively();
        QVERIFY(AppPaths::installShippedFiles() >= 41);
        const auto icons = IconSet::load();
        QVERIFY(icons.size() >= 41);
        // Compares the raw pixel bytes: the same picture under two numbers would leave fewer
        // entries here than in the list.
        QSet<QByteArray> distinct;
        for (const QImage& icon : icons)
            distinct << QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes());
        QCOMPARE(distinct.size(), icons.size());
        writeIcon(IconSet::folder(), 3, qRgb(9, 9, 9)); // the user's own picture
        AppPaths::installShippedFiles();
        // Index 3 is file 3 only while files 0 to 2 are all present.
        QCOMPARE(IconSet::load()[3].pixel(5, 5), qRgb(9, 9, 9));
    }

    // Where two device pixels make a pixel: the 32 x 32 picture drawn with
    // the 16 x 16 one, unless the user put another picture in its place.
    void largePictures()
    {
        QDir(IconSet::folder()).removeRecursively();
        AppPaths::installShippedFiles();
        const QString dir = IconSet::folder();
        writeIcon(dir, 3, qRgb(9, 9, 9)); // in place of the shipped aeroplane
        // Number 60 has to be the highest in the folder, since icons.last() stands for it below.
        // Its two files differ in blue, 6 against 200, which tells which of them was drawn.
        writeIcon(dir, 60, qRgb(6, 6, 6));
        QImage own(32, 32, QImage::Format_RGB32);
        own.fill(qRgb(6, 6, 200));
        QVERIFY(own.save(dir + "/Image60@2x.png"));
        const auto icons = IconSet::load();

        const QImage shipped = IconSet::picture(icons[12], 2);
        QCOMPARE(shipped.size(), QSize(32, 32));
        QCOMPARE(shipped.devicePixelRatio(), 2.0);
        // QImages of different formats never compare equal, hence the conversion. The next check
        // rules out a mere enlargement of the small icon.
        QCOMPARE(shipped, QImage(dir + "/Image12@2x.png").convertToFormat(shipped.format()));
        QVERIFY(shipped != icons[12].scaled(32, 32).convertToFormat(shipped.format()));
        QCOMPARE(IconSet::picture(icons[12], 1), icons[12]);

        QCOMPARE(IconSet::picture(icons[3], 2).pixel(16, 16), qRgb(9, 9, 9));
        QCOMPARE(IconSet::picture(icons.last(), 2).pixel(16, 16), qRgb(6, 6, 200));
    }

    // A 16 x 16 picture alone, half black and half white, is scaled smoothly:
    // grey where the halves meet.
    void userPicturesScaleSmoothly()
    {
        QImage half(16, 16, QImage::Format_RGB32);
        half.fill(Qt::white);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                half.setPixel(x, y, qRgb(0, 0, 0));
        QVERIFY(half.save(IconSet::folder() + "/Image0.bmp"));
        // value(0) yields a null image if nothing was loaded, where [0] would read past the end of
        // the list.
        const QImage large = IconSet::picture(IconSet::load().value(0), 2);
        QCOMPARE(large.size(), QSize(32, 32));
        QCOMPARE(large.pixel(2, 8), qRgb(0, 0, 0));
        QCOMPARE(large.pixel(29, 8), qRgb(255, 255, 255));
        // The edge at source column 8 lands on x = 16 when doubled. Copying the nearest pixel
        // would give exactly 0 or 255 there, smooth scaling something between.
        const int between = qGray(large.pixel(16, 8));
        QVERIFY2(between > 0 && between < 255, qPrintable(QString::number(between)));
    }

private:
    // No test reads it; it only has to exist while a test runs.
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestIconSet)
#include "tst_iconset.moc"
