/*
 * Checks how alarms are kept in the settings store: a key for each date or for Daily, a value name
 * for the time, and a text that joins description and sound file with a bar. Each test starts on a
 * TestHome of its own, writes raw settings, calls AlarmStore and reads the store back directly, so
 * AlarmStore is not checked only against itself. The later tests cover removal, including rollback
 * and a locked database, and which sound file names are accepted.
 */
#include "alarms/AlarmStore.h"
#include "common/AppPaths.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/TestHome.h"

#include <QFile>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

class TestAlarmStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    static QStringList valueNames(const QString& key)
    {
        QStringList names;
        for (const auto& v : SettingsStore::instance().values(kStoreRoot + key))
            names << v.first;
        return names;
    }
    // Opens with false, so that asking does not create the key; the loadAll test passes true to
    // make one.
    static bool keyExists(const QString& key)
    {
        return SettingsStore::instance().openKey(kStoreRoot + key, false).isValid();
    }

private slots:
    // A new home for each test keeps alarms written by one from showing up in the next.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void parseValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<bool>("separator");
        QTest::newRow("plain") << "Dentist|ring.wav" << "Dentist" << "ring.wav" << true;
        QTest::newRow("empty sound") << "Dentist|" << "Dentist" << "" << true;
        QTest::newRow("no separator") << "Dentist" << "Dentist" << "" << false;
        QTest::newRow("empty text") << "" << "" << "" << false;
        QTest::newRow("only separator") << "|" << "" << "" << true;
        // The last bar is the separator: the text splits into "Call A|B" and "Bells.wav", so a
        // description may hold bars but a sound name may not.
        QTest::newRow("bar in description") << "Call A|B|Bells.wav" << "Call A|B" << "Bells.wav" << true;
        // The closing bar marks an empty sound. Without it, "b" would be read as the sound file.
        QTest::newRow("bar in description, no sound") << "a|b|" << "a|b" << "" << true;
        QTest::newRow("empty description") << "|Chime.wav" << "" << "Chime.wav" << true;
    }
    void parseValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, description);
        QFETCH(QString, sound);
        QFETCH(bool, separator);
        const AlarmValue v = AlarmStore::parseValue(text);
        QCOMPARE(v.description, description);
        QCOMPARE(v.soundFile, sound);
        QCOMPARE(v.hasSeparator, separator);
        // Text without a bar cannot come back the same: "Dentist" parses to an empty sound, and
        // formatting that gives "Dentist|".
        if (separator)
            QCOMPARE(AlarmStore::formatValue(v.description, v.soundFile), text); // reads back the same
    }

    void keysAndNamesInUsFormats()
    {
        // One-digit month and hour show that the names carry no leading zeros: 1/14/2003 and 9:05
        // AM.
        const QDateTime when(QDate(2003, 1, 14), QTime(9, 5));
        QCOMPARE(AlarmStore::keyFor(false, when), QString("Alarms\\1/14/2003"));
        QCOMPARE(AlarmStore::keyFor(true, when), QString("Alarms\\Daily"));
        // The key built from date text must equal the one keyFor builds from a QDateTime, or an
        // alarm would be written under one key and sought under another.
        QCOMPARE(AlarmStore::oneShotKey("1/14/2003"), QString("Alarms\\1/14/2003"));
        QCOMPARE(AlarmStore::timeNameFor(when), QString("9:05 AM"));
        QCOMPARE(AlarmStore::defaultDescription(false, when), QString("Alarm set for 1/14/2003 9:05 AM"));
        QCOMPARE(AlarmStore::defaultDescription(true, when), QString("Daily Alarm set for 9:05 AM"));
    }

    void loadAllReadsEveryKey()
    {
        WriteSetting("Alarms\\1/14/2003", "9:05 AM", "Dentist|ring.wav");
        // Has no bar on purpose, to show that such a value is still loaded, with hasSeparator
        // false.
        WriteSetting("Alarms\\1/14/2003", "11:30 AM", "Lunch");
        WriteSetting("Alarms\\Daily", "7:00 AM", "Wake up|");
        SettingsStore::instance().openKey(kStoreRoot + "Alarms\\1/15/2003", true); // empty key: no rows
        const QList<StoredAlarm> all = AlarmStore::loadAll();
        QCOMPARE(all.size(), 3);
        // The order matters to these checks: 9:05 AM comes before 11:30 AM, though plain text
        // order would put "11:30 AM" first, and the daily alarm comes last.
        QCOMPARE(all[0].dateKey, QString("1/14/2003"));
        QCOMPARE(all[0].timeName, QString("9:05 AM"));
        QCOMPARE(all[0].value.soundFile, QString("ring.wav"));
        QCOMPARE(all[0].key(), QString("Alarms\\1/14/2003"));
        QCOMPARE(all[1].value.description, QString("Lunch"));
        QVERIFY(!all[1].value.hasSeparator);
        QVERIFY(all[2].daily);
        // A daily alarm has no date; its key() comes from the daily flag.
        QVERIFY(all[2].dateKey.isEmpty());
        QCOMPARE(all[2].key(), QString("Alarms\\Daily"));
        QCOMPARE(all[2].value.description, QString("Wake up"));
    }

    void loadAllWithoutAlarms() { QVERIFY(AlarmStore::loadAll().isEmpty()); }

    void removeAlarmTakesOnlyThatValue()
    {
        WriteSetting("Alarms\\1/14/2003", "9:05 AM", "Dentist|ring.wav");
        WriteSetting("Alarms\\1/14/2003", "11:30 AM", "Lunch|");
        WriteSetting("Alarms\\1/16/2003", "8:00 AM", "Train|Bells.wav");
        // Shares the time name 9:05 AM with the alarm removed below, so a removal that ignored the
        // key would show up here.
        WriteSetting("Alarms\\Daily", "9:05 AM", "Pills|Chime.wav");
        QVERIFY(AlarmStore::removeAlarm("Alarms\\1/14/2003", "9:05 AM"));
        QCOMPARE(valueNames("Alarms\\1/14/2003"), QStringList{"11:30 AM"});
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "11:30 AM"), QString("Lunch|"));
        QCOMPARE(ReadSetting("Alarms\\1/16/2003", "8:00 AM"), QString("Train|Bells.wav"));
        QCOMPARE(ReadSetting("Alarms\\Daily", "9:05 AM"), QString("Pills|Chime.wav"));
    }

    void removingTheLastValueTidiesItsKey()
    {
        WriteSetting("Alarms\\1/14/2003", "9:05 AM", "Dentist|ring.wav");
        WriteSetting("Alarms\\Daily", "7:00 AM", "Wake up|");
        QVERIFY(AlarmStore::removeAlarm("Alarms\\1/14/2003", "9:05 AM"));
        // A key left without values is removed with its last alarm, and the same holds for Daily
        // below.
        QVERIFY(!keyExists("Alarms\\1/14/2003"));
        QVERIFY(AlarmStore::removeAlarm("Alarms\\Daily", "7:00 AM"));
        QVERIFY(!keyExists("Alarms\\Daily"));
        QVERIFY(AlarmStore::loadAll().isEmpty());
    }

    void removingWhatIsGoneChangesNothing()
    {
        WriteSetting("Alarms\\1/14/2003", "9:05 AM", "Dentist|ring.wav");
        // First a time that is missing from an existing key, then a date whose key does not exist.
        // Both count as success, since the alarm is absent afterwards.
        QVERIFY(AlarmStore::removeAlarm("Alarms\\1/14/2003", "10:00 AM"));
        QVERIFY(AlarmStore::removeAlarm("Alarms\\2/1/2003", "9:05 AM"));
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("Dentist|ring.wav"));
    }

    void removeAlarmIsOneTransaction()
    {
        WriteSetting("Alarms\\1/14/2003", "9:05 AM", "Dentist|ring.wav");
        {
            // Inside a caller's scope that is given up, the value and the
            // key tidying are undone together.
            SettingsStore::Transaction outer(SettingsStore::instance());
            QVERIFY(AlarmStore::removeAlarm("Alarms\\1/14/2003", "9:05 AM"));
            // Inside the open scope the removal is already visible. The scope then ends without
            // commit(), which undoes it.
            QVERIFY(!keyExists("Alarms\\1/14/2003"));
        }
        QVERIFY(keyExists("Alarms\\1/14/2003"));
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("Dentist|ring.wav"));
    }

    void removeAlarmOnALockedStoreFailsAndKeepsTheAlarm()
    {
        WriteSetting("Alarms\\1/14/2003", "9:05 AM", "Dentist|ring.wav");
        // A short wait keeps the test quick, as the lock below is not released while removeAlarm
        // runs.
        SettingsStore::instance().setBusyTimeout(50);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(SettingsStore::instance().fileName()).constData(), &other,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, without writing anything, so this second
        // connection blocks the store's own write.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        // Must stand before the call that logs the warning. The test also fails if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("database is locked"));
        QVERIFY(!AlarmStore::removeAlarm("Alarms\\1/14/2003", "9:05 AM"));
        // The lock is given up before the alarm is read back, and the second connection is closed
        // so that it does not outlive the test.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("Dentist|ring.wav"));
    }

    void soundPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inFolder");
        QTest::newRow("bare name") << "Bells.wav" << true;
        QTest::newRow("blank inside") << "my ring.wav" << true;
        // Dots are refused only when they are the whole name, as in the "." and ".." rows; inside
        // a file name they are ordinary characters.
        QTest::newRow("dots inside") << "..ring..wav" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("up a folder") << "../secret.wav" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("subfolder") << "sounds/ring.wav" << false;
        // A slash anywhere rules a name out, even at the end where no further folder is named.
        QTest::newRow("trailing slash") << "ring.wav/" << false;
    }
    void soundPath()
    {
        QFETCH(QString, name);
        QFETCH(bool, inFolder);
        const QString path = AlarmStore::soundPath(name);
        if (!inFolder) {
            // An empty path is the sign of refusal, so a caller has to test for it before playing.
            QVERIFY(path.isEmpty());
            return;
        }
        QCOMPARE(path, AppPaths::applicationFolder() + "/" + name);
    }

    void soundFilesLeaveOutNamesWithABar()
    {
        const QString folder = AppPaths::applicationFolder();
        // Created out of order and with mixed case: the list must come back sorted and take .WAV
        // as well as .wav. A name like "x|y.wav" could not be stored, since "Lunch|x|y.wav" would
        // read back as description "Lunch|x" and sound "y.wav".
        for (const QString name : {"b.wav", "A.WAV", "x|y.wav", "notes.txt", ".hidden.wav"}) {
            QFile f(folder + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A folder whose name ends in .wav must not be offered as a sound.
        QDir(folder).mkdir("folder.wav");
        QCOMPARE(AlarmStore::soundFileNames(), (QStringList{"A.WAV", "b.wav"}));
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestAlarmStore)
#include "tst_alarmstore.moc"
