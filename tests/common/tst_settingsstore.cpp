/*
 * Runs the settings store through its rules for names, nested transactions, checkpoints and
 * opening a store that is damaged, read-only or on a full disk. The tests reach the store in two
 * ways: ReadSetting() and WriteSetting() take a path relative to kStoreRoot, while the methods of
 * SettingsStore take the path with that root in front. Both act on the one shared instance, which
 * resetInstance() closes and the next instance() call opens again. The tests of damage,
 * permissions and full disks depend on that order: write, close, change the file or its
 * surroundings, reopen, then look at what the store reports.
 */
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/FileBytes.h"
#include "support/FilePermissions.h"
#include "support/FullDisk.h"
#include "support/TestHome.h"
#include "support/TestServices.h"
#include "widgets/Unt_common.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <optional>
#include <sys/mount.h>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test function, and for each row of a
    // data-driven one, also when a check failed. No row therefore finds settings left by another.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // A null QString compares equal to an empty one, so QCOMPARE on ReadSetting() cannot tell a
    // removed value from a stored empty text. The list of value names settles it: writing "" must
    // leave no entry behind.
    void missingAndEmptyAreOneState()
    {
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString());
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "No"));
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
        QVERIFY(WriteSetting("Preferences", "Open Calendar", ""));
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString());
        auto& store = SettingsStore::instance();
        QVERIFY(store.valueNames(store.openKey(kStoreRoot + "Preferences", false)).isEmpty());
    }

    void writingEmptyCreatesPathButNoValue()
    {
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", ""));
        auto& store = SettingsStore::instance();
        // With false, openKey() only looks the key up. A valid result therefore proves that the
        // write of the empty text made the path, and not this call.
        const auto key = store.openKey(kStoreRoot + "Events\\1/14/2003\\Events", false);
        QVERIFY(key.isValid());
        QVERIFY(store.valueNames(key).isEmpty());
        // "/" is part of a name: one key "1/14/2003" below "Events".
        QCOMPARE(store.subkeyNames(store.openKey(kStoreRoot + "Events", false)), QStringList{"1/14/2003"});
    }

    // The first write fixes the spelling, and later writes in another case find the same entry.
    // "events\TUE" with "9:05 am" changes the text stored under "Tue" and "9:05 AM", and both
    // listings still show the first spelling.
    void namesIgnoreCaseAndKeepSpelling()
    {
        WriteSetting("Events\\Tue\\Events", "9:05 AM", "Standup");
        QCOMPARE(ReadSetting("EVENTS\\tue\\events", "9:05 am"), QString("Standup"));
        WriteSetting("events\\TUE\\Events", "9:05 am", "Standup moved");
        auto& store = SettingsStore::instance();
        QCOMPARE(store.subkeyNames(store.openKey(kStoreRoot + "Events", false)), QStringList{"Tue"});
        QCOMPARE(store.valueNames(store.openKey(kStoreRoot + "Events\\Tue\\Events", false)), QStringList{"9:05 AM"});
        QCOMPARE(ReadSetting("Events\\Tue\\Events", "9:05 AM"), QString("Standup moved"));
    }

    // Subkeys are listed by name without regard to case, values in the order they were first
    // written. A case-sensitive sort would put "ALPHA2" before "Alpha", and sorting the values
    // would put "10:00 AM" first instead of last.
    void listingOrders()
    {
        for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"})
            WriteSetting(QString("Keys\\") + name, "v", "1");
        for (const char* name : {"9:05 AM", "11:30 AM", "2:00 PM", "10:00 AM"})
            WriteSetting("Values", name, "x");
        // Writing to an existing name replaces its text in place. Were it a removal and a new
        // insert, "11:30 AM" would move from second to last.
        WriteSetting("Values", "11:30 AM", "rewritten keeps its place");
        auto& store = SettingsStore::instance();
        QCOMPARE(store.subkeyNames(store.openKey(kStoreRoot + "Keys", false)),
                 (QStringList{"Alpha", "ALPHA2", "beta", "gamma"}));
        QCOMPARE(store.valueNames(store.openKey(kStoreRoot + "Values", false)),
                 (QStringList{"9:05 AM", "11:30 AM", "2:00 PM", "10:00 AM"}));
    }

    // A null name addresses the key's own default value. Reading with the name "Christmas" must
    // find nothing, which shows that the text was not taken for a name.
    void defaultValueHasEmptyName()
    {
        QVERIFY(WriteSetting("Holidays\\2003\\12/25", QString(), "Christmas"));
        QCOMPARE(ReadSetting("Holidays\\2003\\12/25", QString()), QString("Christmas"));
        QCOMPARE(ReadSetting("Holidays\\2003\\12/25", "Christmas"), QString());
        auto& store = SettingsStore::instance();
        const auto key = store.openKey(kStoreRoot + "Holidays\\2003\\12/25", false);
        // The expected list has one entry, the empty name. It is not an empty list, so code that
        // walks valueNames() must not treat an empty name as the end or as nothing.
        QCOMPARE(store.valueNames(key), QStringList{QString()});
        QCOMPARE(store.subkeyNames(store.openKey(kStoreRoot + "Holidays", false)), QStringList{"2003"});
    }

    void removeKeyTreeTakesEverythingBelowOnly()
    {
        WriteSetting("Events\\1/14/2003", "CalIndex", "3");
        WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", "Dentist");
        WriteSetting("Events\\1/14/2003\\Reminders\\Day Before", "9:05 AM", "Yes");
        WriteSetting("Events\\1/14/20034", "CalIndex", "4"); // shares a prefix, not a parent
        WriteSetting("Events\\1/14", "CalIndex", "5");
        auto& store = SettingsStore::instance();
        // The path is given as "events" in lower case, so removal has to fold case as reading
        // does. It must also compare whole path parts: "1/14/20034" begins with the same
        // characters, and "1/14" looks like a parent only if "/" is mistaken for a separator.
        QVERIFY(store.removeKeyTree(kStoreRoot + "events\\1/14/2003"));
        QVERIFY(!store.openKey(kStoreRoot + "Events\\1/14/2003", false).isValid());
        QVERIFY(!store.openKey(kStoreRoot + "Events\\1/14/2003\\Reminders\\Day Before", false).isValid());
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Events", "9:05 AM"), QString());
        QCOMPARE(ReadSetting("Events\\1/14/20034", "CalIndex"), QString("4"));
        QCOMPARE(ReadSetting("Events\\1/14", "CalIndex"), QString("5"));
        QVERIFY(store.removeKeyTree(kStoreRoot + "Nowhere")); // missing is no error
    }

    // A key goes only when it has neither values nor subkeys, so a tree is cleared from the bottom
    // up. "Tue" stays at first, then its subkey "Events" is deleted, then CalIndex is emptied, and
    // only after that can "Tue" go.
    void deleteKeyIfEmpty()
    {
        WriteSetting("Events\\Tue", "CalIndex", "2");
        WriteSetting("Events\\Tue\\Events", "9:05 AM", "x");
        WriteSetting("Events\\Tue\\Events", "9:05 AM", "");
        DeleteKeyIfEmpty(kStoreRoot + "Events\\Tue"); // holds a value and a subkey
        auto& store = SettingsStore::instance();
        QVERIFY(store.openKey(kStoreRoot + "Events\\Tue", false).isValid());
        DeleteKeyIfEmpty(kStoreRoot + "Events\\Tue\\Events");
        QVERIFY(!store.openKey(kStoreRoot + "Events\\Tue\\Events", false).isValid());
        WriteSetting("Events\\Tue", "CalIndex", "");
        DeleteKeyIfEmpty(kStoreRoot + "Events\\Tue");
        QVERIFY(!store.openKey(kStoreRoot + "Events\\Tue", false).isValid());
        // No check follows, as the call only has to cope with a key that does not exist.
        DeleteKeyIfEmpty(kStoreRoot + "Events\\Missing");
    }

    // The fallback passed to ReadSettingNumber() is 7, so a row expecting 7 is one whose text must
    // be refused as a whole. Nothing is salvaged from it: "1.5" does not become 1, and "+4" and "
    // 4" do not become 4.
    void storedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "42" << 42;
        // Near the lower end of a 32-bit int, 24 above the minimum of -2147483648, so it must
        // still be read exactly.
        QTest::newRow("negative") << "-2147483624" << -2147483624;
        // Writing "" stores no value, so this row also covers a setting that is missing.
        QTest::newRow("empty") << "" << 7;
        QTest::newRow("words") << "ten" << 7;
        QTest::newRow("plus") << "+4" << 7;
        QTest::newRow("blank") << " 4" << 7;
        // One more than the largest 32-bit int, 2147483647. It must give the fallback, not wrap
        // round to a negative number.
        QTest::newRow("too big") << "2147483648" << 7;
        QTest::newRow("fraction") << "1.5" << 7;
    }
    void storedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        WriteSetting("Preferences", "Number", text);
        QCOMPARE(ReadSettingNumber("Preferences", "Number", 7), expected);
    }

    // Transactions nest. An inner commit only hands its writes to the outer scope, so "b" is lost
    // when the outer one is left without commit. An inner rollback undoes just its own writes, so
    // in the second half "a" survives and "b" does not.
    void transactionLandsWholeOrNotAtAll()
    {
        auto& store = SettingsStore::instance();
        {
            SettingsStore::Transaction tx(store);
            WriteSetting("Batch", "a", "1");
            {
                SettingsStore::Transaction inner(store);
                WriteSetting("Batch", "b", "2");
                QVERIFY(inner.commit());
            }
            QCOMPARE(ReadSetting("Batch", "b"), QString("2")); // reads see the scope's writes
            // left without commit: rolled back
        }
        QCOMPARE(ReadSetting("Batch", "a"), QString());
        QCOMPARE(ReadSetting("Batch", "b"), QString());
        {
            SettingsStore::Transaction tx(store);
            WriteSetting("Batch", "a", "1");
            {
                SettingsStore::Transaction inner(store);
                WriteSetting("Batch", "b", "2");
            } // inner rolled back alone
            QVERIFY(tx.commit());
        }
        QCOMPARE(ReadSetting("Batch", "a"), QString("1"));
        QCOMPARE(ReadSetting("Batch", "b"), QString());
        // The second read goes through a reopened store, to show that the commit outlived the
        // connection that made it.
        m_home->reopenStore();
        QCOMPARE(ReadSetting("Batch", "a"), QString("1"));
    }

    // Keys a transaction made, lost to a rollback or removed are made again
    // when written to later in that transaction.
    void keysComeBackAfterRollbackOrRemovalInOneTransaction()
    {
        // Fetches the store on each call and does not capture it, because the lambda is used after
        // reopenStore() and must not hold a reference from before.
        auto subkeys = [](const QString& path) {
            auto& store = SettingsStore::instance();
            return store.subkeyNames(store.openKey(kStoreRoot + path, false));
        };
        {
            auto& store = SettingsStore::instance();
            SettingsStore::Transaction tx(store);
            QVERIFY(WriteSetting("Day\\Events", "a", "1"));
            QVERIFY(store.removeKeyTree(kStoreRoot + "Day\\Events"));
            // The key made two lines earlier is gone by now. The write has to create it afresh,
            // holding "c" alone; anything remembered about the old key would be out of date.
            QVERIFY(WriteSetting("Day\\Events", "c", "3"));
            {
                SettingsStore::Transaction inner(store);
                QVERIFY(WriteSetting("Day\\Reminders\\Day Before", "a", "Yes"));
            } // rolled back: "Reminders" is gone again
            QVERIFY(!store.openKey(kStoreRoot + "Day\\Reminders", false).isValid());
            // Both "Reminders" and "Day Before" were undone with the inner transaction, so this
            // write has to make the two levels again, not just the last one.
            QVERIFY(WriteSetting("Day\\Reminders\\Day Before", "b", "Yes"));
            QVERIFY(tx.commit());
        }
        m_home->reopenStore();
        QCOMPARE(subkeys("Day"), (QStringList{"Events", "Reminders"}));
        QCOMPARE(subkeys("Day\\Reminders"), QStringList{"Day Before"});
        QCOMPARE(ReadSetting("Day\\Reminders\\Day Before", "b"), QString("Yes"));
        QCOMPARE(ReadSetting("Day\\Events", "a"), QString());
        QCOMPARE(ReadSetting("Day\\Events", "c"), QString("3"));

        // The values of the keys below one, with folded key paths and names.
        WriteSetting("Day", "CalIndex", "4");
        // "Day2" begins with the same letters as "Day" but is its sibling, so it must not show up
        // in the listing below "Day".
        WriteSetting("Day2\\Events", "x", "not below Day");
        QStringList below;
        for (const auto& v : SettingsStore::instance().valuesBelow(kStoreRoot + "DAY"))
            below << v.keyFold + "|" + v.nameFold + "|" + v.text;
        // Sorted here so that the comparison does not depend on the order in which valuesBelow()
        // returns its entries.
        below.sort();
        // Key paths are relative to the key asked for. CalIndex is absent because it belongs to
        // "Day" itself, and the "a" of the inner transaction is absent because its rollback held.
        QCOMPARE(below, (QStringList{"events|c|3", "reminders\\day before|b|Yes"}));

        // The same in one pass, each key numbered at its first value, values in listing order.
        WriteSetting("Day\\Events", "d", "4");
        // Same value as "c" in another case: the text changes, while its place and its spelling
        // stay, so the visit below reports "c" first.
        WriteSetting("Day\\Events", "C", "3 again");
        QStringList visited;
        SettingsStore::instance().visitValuesBelow(kStoreRoot + "Day", [&](int key, const QString& keyFold,
                                                                           const QString& name, const QString& text) {
            // The three texts go in with one arg() call, which fills %2 to %4 in a single pass. A
            // percent sign inside a name or text would not be taken for a placeholder.
            visited << QString("%1 %2|%3|%4").arg(key).arg(keyFold, name, text);
        });
        // The visit follows the order of first writing: "c", then "b", then "d". Key 0 therefore
        // comes up again after key 1, and a caller must group by the number and not assume that a
        // key's values are adjacent.
        QCOMPARE(visited, (QStringList{"0 events|c|3 again", "1 reminders\\day before|b|Yes", "0 events|d|4"}));
    }

    // A large commit returns with its log on disk; the copy into the store
    // file follows on its own, and the store reads the same before and after.
    void largeCommitReachesTheStoreFile()
    {
        // Writes 6000 texts of 1000 characters. The letter depends on the index, so a text that
        // ended up under the wrong name would be noticed in most cases: 5999 % 26 is 19, which
        // gives 't', and 1234 % 26 is 12, which gives 'm'.
        auto& store = SettingsStore::instance();
        const QString file = store.fileName();
        const qint64 before = QFileInfo(file).size();
        {
            SettingsStore::Transaction tx(store);
            for (int i = 0; i < 6000; ++i)
                QVERIFY(WriteSetting("Bulk", QString::number(i), QString(1000, QChar('a' + i % 26))));
            QVERIFY(tx.commit());
        }
        // The copy into the store file runs apart from commit(). Without this wait the size could
        // be taken too early and the next check would fail by chance.
        store.waitForCheckpoints();
        // The bound counts the text alone, 6,000,000 bytes at one byte a character. Names and page
        // overhead come on top, so the file must grow by more than that.
        QVERIFY2(QFileInfo(file).size() > before + 6000 * 1000, "the log was not copied into the store file");
        QCOMPARE(ReadSetting("Bulk", "5999"), QString(1000, QChar('a' + 5999 % 26)));
        m_home->reopenStore();
        QCOMPARE(ReadSetting("Bulk", "1234"), QString(1000, QChar('a' + 1234 % 26)));
    }

    // A second connection opens the same file while the shared instance stays open. Commits have
    // to be seen in both directions, so neither side may go on answering from values it read
    // earlier.
    void twoConnectionsShareTheStore()
    {
        WriteSetting("Preferences", "Open Calendar", "Yes");
        SettingsStore other(SettingsStore::instance().fileName());
        QCOMPARE(other.read(kStoreRoot + "Preferences", "Open Calendar"), QString("Yes"));
        {
            SettingsStore::Transaction tx(other);
            other.writeValue(other.openKey(kStoreRoot + "Preferences", true), "Open Calendar", "No");
            QVERIFY(tx.commit());
        }
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
    }

    void damagedStoreIsMovedAside()
    {
        const QString file = SettingsStore::instance().fileName();
        WriteSetting("Preferences", "Open Calendar", "No");
        // Closes the store before its file is overwritten; the next instance() call then has to
        // open the damaged file from scratch.
        SettingsStore::resetInstance();
        {
            QFile f(file);
            // ReadWrite keeps the rest of the file, where WriteOnly alone would truncate it and
            // leave a short file in place of a damaged one.
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(0);
            f.write(QByteArray(4096, '\x5a')); // header and first page gone
        }
        // A leftover write-ahead log could supply good copies of the overwritten page, and the
        // damage would then go unseen.
        QFile::remove(file + "-wal");
        QFile::remove(file + "-shm");
        auto& store = SettingsStore::instance();
        QVERIFY(store.isOpen());
        QVERIFY(!store.movedAsidePath().isEmpty());
        QVERIFY(QFile::exists(store.movedAsidePath()));
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString());
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "Yes"));
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("Yes"));

        TestServices* services = TestServices::install();
        ReportStoreRecovery();
        QCOMPARE(services->messages.size(), 1);
        QCOMPARE(services->messages[0].icon, MsgIcon::Warning);
        QVERIFY(services->lastMessage().contains(store.movedAsidePath()));
        AppServices::setInstance({});
    }

    // A full disk at start is no damage: the store stays where it is, its
    // settings are shown, changes are refused and the user is told why.
    void fullDiskAtStartKeepsTheStore_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("no space") << false;
        QTest::newRow("full tmpfs") << true;
    }
    // Runs the same steps on two kinds of full disk: a small tmpfs that is really filled, and a
    // FullDisk object that lasts for one block. In both the old settings stay readable, writes
    // fail, one message is given and the file is unchanged byte for byte.
    void fullDiskAtStartKeepsTheStore()
    {
        QFETCH(bool, tmpfs);
        const QString folder = m_home->path() + "/disk";
        QVERIFY(QDir().mkpath(folder));
        const QByteArray native = QFile::encodeName(folder);
        // Mounting needs privileges that a normal user lacks, so the row is skipped then. The
        // other row still runs.
        if (tmpfs && ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("cannot mount a tmpfs here");
        // Also runs when a check fails, since QVERIFY and QCOMPARE return from the function. The
        // store is closed before the file system under it is detached.
        auto unmount = qScopeGuard([&] {
            SettingsStore::resetInstance();
            if (tmpfs)
                ::umount2(native.constData(), MNT_DETACH);
        });
        const QString file = folder + "/store.db";
        SettingsStore::resetInstance(std::make_unique<SettingsStore>(file));
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "No"));
        // Closing comes before the bytes are read, so that the snapshot is of a store at rest and
        // can be compared with the file after the full-disk run.
        SettingsStore::resetInstance();
        const QByteArray before = readBytes(file);
        QVERIFY(!before.isEmpty());

        TestServices* services = TestServices::install();
        auto restore = qScopeGuard([] { AppServices::setInstance({}); });
        {
            // Optional, because only the "no space" row creates it. It ends with this block, so
            // the store must be opened, used and closed inside.
            std::optional<FullDisk> full;
            if (tmpfs)
                fillUp(folder);
            else
                full.emplace();
            SettingsStore::resetInstance(std::make_unique<SettingsStore>(file));
            auto& store = SettingsStore::instance();
            QVERIFY(store.movedAsidePath().isEmpty());
            QCOMPARE(store.openProblem(), QString("the disk is full"));
            QCOMPARE(store.fileName(), file);
            QVERIFY(store.isReadOnly());
            QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
            QVERIFY(!WriteSetting("Preferences", "Open Calendar", "Yes"));
            ReportStoreRecovery();
            SettingsStore::resetInstance();
        }
        QCOMPARE(services->messages.size(), 1);
        QCOMPARE(services->messages[0].icon, MsgIcon::Warning);
        QVERIFY2(services->lastMessage().contains(file + " cannot be written: the disk is full"),
                 qPrintable(services->lastMessage()));
        QCOMPARE(readBytes(file), before);
        // The message and movedAsidePath() could both be right while a stray copy was left, so the
        // folder itself is searched too.
        QVERIFY(QDir(folder).entryList({"*damaged*"}, QDir::Files).isEmpty());

        // With room again the store is the one it was, and takes changes.
        QFile::remove(folder + "/filler");
        // Room is back by now in both rows: FullDisk ended with its block, and the filler of the
        // tmpfs has been removed.
        SettingsStore::resetInstance(std::make_unique<SettingsStore>(file));
        QVERIFY(SettingsStore::instance().openProblem().isEmpty());
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "Yes"));
    }

    // A damaged store that cannot be replaced either (no room for a new one)
    // is still told with the place it was moved to.
    void damagedStoreOnAFullDiskTellsWhereItWent()
    {
        const QString file = SettingsStore::instance().fileName();
        WriteSetting("Preferences", "Open Calendar", "No");
        SettingsStore::resetInstance();
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(4096, '\x5a'));
        }
        TestServices* services = TestServices::install();
        // A guard and not a last statement, because a failing check leaves the function early and
        // the test services would stay installed for later tests.
        auto restore = qScopeGuard([] { AppServices::setInstance({}); });
        QString moved;
        {
            FullDisk full;
            auto& store = SettingsStore::instance();
            // Kept in a variable of its own, since the store is closed before the message is
            // compared with it.
            moved = store.movedAsidePath();
            QVERIFY(!moved.isEmpty());
            QVERIFY(QFile::exists(moved));
            ReportStoreRecovery();
            SettingsStore::resetInstance();
        }
        QCOMPARE(services->messages.size(), 1);
        QVERIFY2(services->lastMessage().contains(moved), qPrintable(services->lastMessage()));
        // Both facts must be in the one message: where the damaged file went and why no new store
        // could take its place.
        QVERIFY2(services->lastMessage().contains("the disk is full"), qPrintable(services->lastMessage()));
    }

    // Damage past the header is found when SQLite meets it, not by reading
    // the whole file at start: the store is moved aside then, the user told once.
    void damageFoundLaterMovesTheStoreAside()
    {
        const QString file = SettingsStore::instance().fileName();
        // Spreads 50 values over 28 keys, days 1 to 28; i = 0 and i = 28 both land on day 1. The
        // aim is a store larger than one page of 4096 bytes, so that there is something to damage
        // behind the first.
        for (int i = 0; i < 50; ++i)
            WriteSetting(QString("Events\\1/%1/2003\\Events").arg(i % 28 + 1), QString::number(i), "Standup");
        SettingsStore::resetInstance();
        // With the log gone, the content is in the store file alone, and no intact copy can hide
        // the damage done next.
        QVERIFY(!QFile::exists(file + "-wal"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 4096);
            f.seek(4096); // the schema on the first page stays readable
            f.write(QByteArray(f.size() - 4096, '\x5a'));
        }
        auto& store = SettingsStore::instance();
        // Opening succeeds and nothing is moved yet, which shows that the start did not read the
        // pages that are broken.
        QVERIFY(store.movedAsidePath().isEmpty());
        QStringList told;
        // Has to be set before the first read, because that read is what meets the damage and
        // calls the handler.
        store.setDamageHandler([&](const QString& movedTo) { told << movedTo; });
        // The caller gets an empty text, as for a missing setting. The move and the handler call
        // are complete when ReadSetting() returns, as the next checks rely on.
        QCOMPARE(ReadSetting("Events\\1/1/2003\\Events", "0"), QString());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0], store.movedAsidePath());
        QVERIFY(QFile::exists(told[0]));
        // The same store object now works on a new file, so callers holding a reference to it can
        // go on writing.
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "No"));
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
        QCOMPARE(told.size(), 1);
        SettingsStore::resetInstance();
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
    }

    // A store of another user (left by a run under sudo) is read, never
    // moved aside, and the user is told why changes are not kept.
    void storeThatCannotBeWrittenIsTold()
    {
        const QString file = SettingsStore::instance().fileName();
        QVERIFY(WriteSetting("Preferences", "Open Calendar", "No"));
        SettingsStore::resetInstance();
        // Done while the store is closed, so that the next open already meets a file it may only
        // read.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        TestServices* services = TestServices::install();
        {
            // Root may write whatever the permission bits say, so the test needs them to be
            // honoured for this block and is skipped where that cannot be had.
            HonouredFilePermissions honoured;
            if (!honoured.active())
                QSKIP("this user writes read-only files");
            auto& store = SettingsStore::instance();
            QVERIFY(store.isOpen());
            QVERIFY(store.isReadOnly());
            QVERIFY(store.movedAsidePath().isEmpty());
            QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
            QVERIFY(!WriteSetting("Preferences", "Open Calendar", "Yes"));
            QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
            ReportStoreRecovery();
            SettingsStore::resetInstance();
        }
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(services->messages.size(), 1);
        QCOMPARE(services->messages[0].icon, MsgIcon::Warning);
        QVERIFY(services->lastMessage().contains(file));
        // The message must name the command that changes a file's owner, not just report the
        // failure.
        QVERIFY(services->lastMessage().contains("chown"));
        AppServices::setInstance({});
    }

private:
    // Null between tests: cleanup() drops it and the next init() makes a new one.
    std::unique_ptr<TestHome> m_home;
};

// Runs the tests on a QCoreApplication, so no display is needed. The class is declared in this
// source file, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
