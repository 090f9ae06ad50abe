/*
 * Checks how the 16 custom colours of the colour dialog are written to the settings and read back.
 * An entry's value repeats its name, "ColorA" for slot 0 to "ColorP" for slot 15, followed by the
 * colour as hexadecimal BBGGRR, or FFFFFFFF for an unused slot. QColorDialog keeps its custom
 * colours for the whole process, so init() resets them along with the settings' home; otherwise
 * one test would see the colours of another.
 */
#include "common/Settings.h"
#include "support/TestHome.h"
#include "widgets/Unt_common.h"

#include <QColorDialog>
#include <QtTest>

class TestCustomColors : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, Qt::white);
    }
    void cleanup() { m_home.reset(); }

    void loadsStoredEntries()
    {
        WriteSetting("Custom Colors", "ColorA", "ColorA=0000FF");
        WriteSetting("Custom Colors", "ColorB", "ColorB=FFFFFFFF");
        // Blue comes first: 56 is blue, 34 green and 12 red, which makes QColor(0x12, 0x34, 0x56).
        WriteSetting("Custom Colors", "ColorP", "ColorP=563412");
        // Cyan differs from the white set in init(), so a load that wrote white into the unused
        // slot would show.
        QColorDialog::setCustomColor(1, Qt::cyan);
        LoadCustomColors();
        QCOMPARE(QColorDialog::customColor(0), QColor(Qt::red));
        QCOMPARE(QColorDialog::customColor(15), QColor(0x12, 0x34, 0x56));
        // An unused slot is not filled: it keeps what the dialog had.
        QCOMPARE(QColorDialog::customColor(1), QColor(Qt::cyan));
        QVERIFY(!ReadCustomColorSlots(kStoreRoot)[1]);
    }

    void entryNameDecidesTheSlot_data()
    {
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("valueC");
        QTest::addColumn<int>("slotA");  // -1 unused, else 0xBBGGRR
        QTest::addColumn<int>("slotC");
        QTest::newRow("own names") << "ColorA=0000FF" << "ColorC=00FF00" << 0x0000FF << 0x00FF00;
        // The name inside the value counts, not the key: the value under ColorA names ColorC and
        // so fills slot 2. The entry under ColorC comes later and is ignored, and slot 0 stays
        // unused.
        QTest::newRow("first entry of a name wins") << "ColorC=FF0000" << "ColorC=00FF00" << -1 << 0xFF0000;
        QTest::newRow("no equals sign") << "0000FF" << "" << -1 << -1;
        QTest::newRow("not hexadecimal") << "ColorA=red" << "ColorC=" << -1 << -1;
        QTest::newRow("unknown slot name") << "ColorZ=0000FF" << "Colour=00FF00" << -1 << -1;
        QTest::newRow("lower-case digits") << "ColorA=00ff00" << "" << 0x00FF00 << -1;
    }
    void entryNameDecidesTheSlot()
    {
        QFETCH(QString, valueA);
        QFETCH(QString, valueC);
        QFETCH(int, slotA);
        QFETCH(int, slotC);
        WriteSetting("Custom Colors", "ColorA", valueA);
        WriteSetting("Custom Colors", "ColorC", valueC);
        const CustomColorSlots stored = ReadCustomColorSlots(kStoreRoot);
        // An empty slot becomes -1, which no six-digit colour can equal.
        QCOMPARE(stored[0] ? int(*stored[0]) : -1, slotA);
        QCOMPARE(stored[2] ? int(*stored[2]) : -1, slotC);
    }

    void savesTheDialogsEntries()
    {
        // The dialog shows white in slots 1 and 3 alike. The stored FFFFFF marks slot 3 as chosen,
        // so saving keeps it, while slot 1 has no entry and is saved as unused.
        WriteSetting("Custom Colors", "ColorD", "ColorD=FFFFFF"); // a white that was chosen
        QColorDialog::setCustomColor(0, Qt::red);
        QColorDialog::setCustomColor(2, QColor(0x12, 0x34, 0x56));
        SaveCustomColors();
        QCOMPARE(ReadSetting("Custom Colors", "ColorA"), QString("ColorA=0000FF"));
        QCOMPARE(ReadSetting("Custom Colors", "ColorB"), QString("ColorB=FFFFFFFF"));
        QCOMPARE(ReadSetting("Custom Colors", "ColorC"), QString("ColorC=563412"));
        QCOMPARE(ReadSetting("Custom Colors", "ColorD"), QString("ColorD=FFFFFF"));
        QCOMPARE(ReadSetting("Custom Colors", "ColorP"), QString("ColorP=FFFFFFFF"));

        // And they come back as they were.
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, Qt::black);
        LoadCustomColors();
        QCOMPARE(QColorDialog::customColor(0), QColor(Qt::red));
        // Slot 1 was saved as unused, so loading leaves the black just set; slot 3 was saved as a
        // real white and comes back.
        QCOMPARE(QColorDialog::customColor(1), QColor(Qt::black));
        QCOMPARE(QColorDialog::customColor(2), QColor(0x12, 0x34, 0x56));
        QCOMPARE(QColorDialog::customColor(3), QColor(Qt::white));
    }

    void entryForm_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("entry");
        QTest::newRow("red") << 0 << 0x0000FF << "ColorA=0000FF";
        QTest::newRow("black keeps six digits") << 1 << 0 << "ColorB=000000";
        QTest::newRow("white") << 15 << 0xFFFFFF << "ColorP=FFFFFF";
        // Eight digits set an unused slot apart from white, which has six.
        QTest::newRow("unused") << 7 << -1 << "ColorH=FFFFFFFF";
    }
    void entryForm()
    {
        QFETCH(int, slot);
        QFETCH(int, color);
        QFETCH(QString, entry);
        // A negative colour in the table stands for an empty slot, since the column is a plain
        // int.
        QCOMPARE(CustomColorEntry(slot, color < 0 ? std::nullopt : std::optional<unsigned>(unsigned(color))), entry);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_MAIN(TestCustomColors)
#include "tst_customcolors.moc"
