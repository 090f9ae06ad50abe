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
        QVERIFY(!IconPalette::showsIcon(3, icons.size()));
        QVERIFY(IconPalette::showsIcon(2, icons.size()));
    }

    void damagedFileKeepsItsPlace()
    {
        writeIcon(IconSet::folder(), 0, qRgb(1, 1, 1));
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
        QCOMPARE(IconPalette::indexAt(9, 10), 109);
        QCOMPARE(IconPalette::rowOf(23), 2);
        QCOMPARE(IconPalette::columnOf(23), 1);
        QVERIFY(!IconPalette::showsIcon(100, 110)); // cells 100 to 109 never show an icon
        QCOMPARE(IconPalette::iconOrigin(QRect(18, 36, 18, 18)), QPoint(19, 37));
    }

    void shippedSetIsInstalledAndNeverOverwritten()
    {
        QDir(IconSet::folder()).removeRecursively();
        QVERIFY(AppPaths::installShippedFiles() >= 41);
        const auto icons = IconSet::load();
        QVERIFY(icons.size() >= 41);
        QSet<QByteArray> distinct;
        for (const QImage& icon : icons)
            distinct << QByteArray(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes());
        QCOMPARE(distinct.size(), icons.size());
        writeIcon(IconSet::folder(), 3, qRgb(9, 9, 9)); // the user's own picture
        AppPaths::installShippedFiles();
        QCOMPARE(IconSet::load()[3].pixel(5, 5), qRgb(9, 9, 9));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TestIconSet)
#include "tst_iconset.moc"
