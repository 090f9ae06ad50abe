// Saving a file: the new file replaces the old one whole, and a disk that is
// full, or a file larger than allowed, leaves the old one as it was and says why.
#include "common/SaveFile.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <sys/mount.h>

// Each test works in its own temporary folder or on a path that does not exist.
class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        // Longer than the new text, so that remains of it would show if the file were overwritten
        // in place.
        QVERIFY(writeBytes(path, "a much longer old text than the new one"));
        QString error;
        QVERIFY2(SaveFile::write(path, "new", &error), qPrintable(error));
        QCOMPARE(readBytes(path), QByteArray("new"));
        // Empty content is a valid save and leaves an empty file.
        QVERIFY(SaveFile::write(path, QByteArray()));
        QCOMPARE(QFileInfo(path).size(), 0);
        // Hidden files are listed too, so a forgotten temporary file would be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
    }

    // Small files matter most: they fit the write buffer, whose failed
    // flush a plain QSaveFile commit does not report.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("why");
        // The largest size exceeds the whole 64k tmpfs used below.
        for (int size : {3, 100, 200000}) {
            QTest::addRow("no space, %d bytes", size) << "seam" << size << "the disk is full";
            QTest::addRow("file size limit, %d bytes", size) << "limit" << size << "larger than the system allows";
            QTest::addRow("full tmpfs, %d bytes", size) << "tmpfs" << size << "the disk is full";
        }
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, disk);
        QFETCH(int, size);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray native = QFile::encodeName(folder);
        const bool tmpfs = disk == QLatin1String("tmpfs");
        // Mounting needs privileges, so without them only the tmpfs rows are skipped.
        if (tmpfs && ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a tmpfs here");
        // Runs on every way out, failed checks included, and before dir is destroyed, because it
        // was declared later. The folder can then be removed.
        auto unmount = qScopeGuard([&] {
            if (tmpfs)
                ::umount2(native.constData(), MNT_DETACH);
        });
        const QString path = folder + QStringLiteral("/old.txt");
        const QByteArray old = "old text";
        // The old file has to exist before the disk is filled up.
        QVERIFY(writeBytes(path, old));
        if (tmpfs)
            fillUp(folder);

        QString error;
        bool saved = false;
        {
            // At most one of these is set, and both end with the block, so the checks afterwards
            // run without the limits.
            std::optional<FullDisk> full;
            std::optional<FileSizeLimit> limit;
            if (disk == QLatin1String("seam"))
                full.emplace(2);
            else if (disk == QLatin1String("limit"))
                limit.emplace(2);
            saved = SaveFile::write(path, QByteArray(size, 'n'), &error);
        }
        QVERIFY(!saved);
        QCOMPARE(readBytes(path), old);
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // The filler exists only where the tmpfs was filled; elsewhere this removes nothing.
        // Anything else beside the old file is a leftover of the failed save.
        left.removeAll(QStringLiteral("filler"));
        QCOMPARE(left, QStringList{"old.txt"});
    }

    void folderThatCannotBeWritten()
    {
        QString error;
        QVERIFY(!SaveFile::write(QStringLiteral("/nonexistent-folder/a.txt"), "x", &error));
        // Only the path and the fixed words are compared; the reason after the colon may vary.
        QVERIFY2(error.startsWith(QStringLiteral("/nonexistent-folder/a.txt could not be written: ")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
