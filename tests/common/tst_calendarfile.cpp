// The calendar file: the exact bytes of an export, round trips of awkward
// texts, the reader's line cases, files that are not calendar files, a full
// disk during a save, an import killed half-way and a large store.
#include "calendar/EventStore.h"
#include "common/CalendarFile.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/FullDisk.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <iostream>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

// Tests fill a store in a fresh TestHome, pass it through ExportCalendarFile or
// ImportCalendarFile, and compare either the file's bytes or a text dump of the store. The dumps
// follow listing order, so a lost, added or moved entry shows as a difference. The failure tests
// take a dump or the old file's bytes first and expect the same afterwards. Killing an import
// needs a second process, so main() turns this program into an importer when it gets the role
// argument.
const QString kEventsPath = kStoreRoot + QStringLiteral("Events");

// Every key and value below the store root, in listing order: "path" for a
// key, "path|name=text" for a value.
void dumpKey(SettingsStore& store, const QString& path, QStringList* out)
{
    // A key's values are listed before its subkeys, and each subtree is finished before the next
    // one begins.
    out->append(path);
    for (const auto& [name, text] : store.values(path))
        out->append(path + QLatin1Char('|') + name + QLatin1Char('=') + text);
    const SettingsStore::Key key = store.openKey(path, false);
    for (const QString& name : store.subkeyNames(key))
        dumpKey(store, path + QLatin1Char('\\') + name, out);
}

// The file's lines as the key-by-key walk gives them.
void referenceLines(SettingsStore& store, const QString& path, QStringList* lines)
{
    // Only subkeys get a key line here, so the caller must supply the one for the starting path.
    // Each value is read singly through its own openKey() call, whereas dumpKey() takes them
    // together from values().
    for (const QString& name : store.valueNames(store.openKey(path, false)))
        lines->append(CalendarFile::valueLine(name, store.readValue(store.openKey(path, false), name)));
    for (const QString& name : store.subkeyNames(store.openKey(path, false))) {
        lines->append(CalendarFile::keyLine(path + '\\' + name));
        referenceLines(store, path + '\\' + name, lines);
    }
}

QStringList dumpStore()
{
    QStringList out;
    SettingsStore& store = SettingsStore::instance();
    if (store.openKey(kStoreRoot, false).isValid())
        dumpKey(store, QStringLiteral("\\Software\\Keldmark\\Chronvale"), &out);
    return out;
}

QStringList eventsDump()
{
    QStringList all = dumpStore();
    QStringList events;
    for (const QString& line : all) {
        // The prefix also matches a sibling such as EventsX, so an import that wrongly wrote there
        // would show up. Cutting off the root leaves lines such as "Events\1/14/2003".
        if (line.startsWith(kEventsPath))
            events.append(line.mid(kStoreRoot.size()));
    }
    return events;
}

// The format line, a blank line and the line of the Events key itself. An export with no events
// consists of exactly these.
QByteArray header()
{
    return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events]\r\n";
}

QByteArray keyLine(const char* below)
{
    return QByteArray("[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events\\") + below + "]\r\n";
}

// A generated calendar of every kind of entry: the four key forms, several
// events a day, locations, reminders, icons, day colours and day icons, and
// descriptions with line breaks, quotes and backslashes.
void generateCalendar(int events)
{
    // One transaction groups the thousands of writes. A failed QVERIFY returns from this helper
    // before commit() is reached.
    SettingsStore::Transaction tx(SettingsStore::instance());
    const QDate first(2001, 1, 1);
    const KeyForm forms[] = {KeyForm::Day, KeyForm::Day, KeyForm::Weekly, KeyForm::Monthly, KeyForm::Yearly};
    for (int i = 0; i < events; ++i) {
        // Two neighbouring entries share a date, so 20000 events span 10000 days. With five forms
        // in turn, entries 0 and 1 are both Day entries on the first date, while 2 is Weekly and 3
        // is Monthly on the second.
        const QDate date = first.addDays(i / 2);
        EventRow r;
        r.dayKey = EventStore::dayKey(date, forms[i % 5]);
        // Spreads the times over the 720 minutes from 6:00 AM to 5:59 PM. Entry 0 gets 6:00 AM;
        // entry 1 gets 7919 % 720 = 719 minutes more, which is 5:59 PM. An offset repeats only
        // after 720 entries.
        r.timeName = QTime(6, 0).addSecs(60 * ((i * 7919) % 720)).toString("h:mm AP");
        // Every eleventh text has line breaks, which cannot stand in a plain value line, so both
        // ways of writing a text occur in a generated file.
        r.description = i % 11 == 0 ? QStringLiteral("Line one of %1\r\nline \"two\"\nC:\\three").arg(i)
                                    : QStringLiteral("Event %1 at \"Room\" \\%2").arg(i).arg(i % 7);
        r.location = i % 3 ? QStringLiteral("Room %1").arg(i % 40) : QString();
        r.dayBefore = i % 4 ? QString() : QStringLiteral("Yes");
        r.weekBefore = i % 9 ? QString() : QStringLiteral("Yes");
        r.iconIndex = i % 6 == 0 ? i % 40 + 1 : 0;
        QVERIFY(EventStore::writeNewEvent(r));
        if (i % 5 == 0)
            QVERIFY(WriteSetting(EventStore::dayKeyPath(r.dayKey), "CalColor", QString::number(i * 977)));
    }
    QVERIFY(tx.commit());
}

// Child: imports the file into the store of its CHRONVALE_HOME, saying
// "importing" first.
int runImporter(const QString& file)
{
    // The store is opened before the word is printed, so the parent's wait for output covers that
    // step. std::endl flushes; without it the word could stay in the buffer and the parent would
    // wait in vain.
    SettingsStore::instance();
    std::cout << "importing" << std::endl;
    QString error;
    return ImportCalendarFile(kEventsPath, file, &error) ? 0 : 2;
}

// Also the number of keys expected after a completed import, since "Key 0" is both seeded by the
// test and present in the file.
constexpr int kKillKeys = 40000;

QByteArray killFile()
{
    QByteArray bytes = header();
    for (int i = 0; i < kKillKeys; ++i) {
        bytes += "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events\\Key " + QByteArray::number(i) + "\\Events]\r\n";
        bytes += "\"9:05 AM\"=\"Imported " + QByteArray::number(i) + "\"\r\n";
        bytes += "\"9:10 AM\"=\"Second " + QByteArray::number(i) + "\"\r\n";
    }
    // Returns to the first key at the very end. "Replaced" can therefore be in the store only if
    // the reader got to the last line, which lets the test tell a whole import from a partial one.
    bytes += keyLine("Key 0\\Events");
    bytes += "\"8:00 AM\"=\"Replaced\"\r\n";
    return bytes;
}

} // namespace

class TestCalendarFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    // Must empty the pointer between tests: init() builds the new home before its assignment would
    // destroy an old one, so two homes would otherwise overlap.
    void cleanup() { m_home.reset(); }

    void exactBytesOfOneEvent()
    {
        EventRow r;
        r.dayKey = "1/14/2003";
        r.timeName = "9:05 AM";
        r.description = "Dentist";
        r.location = "Main Street 5";
        r.dayBefore = "Yes";
        QVERIFY(EventStore::writeNewEvent(r));
        WriteSetting("Holidays\\2003\\1/1", QString(), "New Year"); // not part of the file
        const QString file = m_home->path() + "/cal.cvc";
        QString error;
        QVERIFY2(ExportCalendarFile(kEventsPath, file, &error), qPrintable(error));
        // Keys without values of their own, such as "1/14/2003" and "Reminders", still get a key
        // line. The subkeys follow in the order Events, Locations, Reminders.
        const QByteArray expected = header() + keyLine("1/14/2003") + keyLine("1/14/2003\\Events")
            + "\"9:05 AM\"=\"Dentist\"\r\n" + keyLine("1/14/2003\\Locations") + "\"9:05 AM\"=\"Main Street 5\"\r\n"
            + keyLine("1/14/2003\\Reminders") + keyLine("1/14/2003\\Reminders\\Day Before")
            + "\"9:05 AM\"=\"Yes\"\r\n";
        QCOMPARE(readBytes(file), expected);
        QCOMPARE(QByteArray("\"9:05 AM\"=\"Dentist\"").size(), 19);
    }

    void storeWithoutEventsGivesThreeLines()
    {
        // Nothing in this test writes below Events, yet the export must succeed and still name
        // that key.
        WriteSetting("Holidays\\2003\\1/1", QString(), "New Year");
        const QString file = m_home->path() + "/empty.cvc";
        QVERIFY(ExportCalendarFile(kEventsPath, file));
        QCOMPARE(readBytes(file), header());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain"); // written as "name"="text"
        QTest::newRow("backslashes") << "C:\\new\\table\\" << true;
        // Quotes and backslashes are not escaped: this text gives the line "9:05 AM"="say "hi" "".
        // Reading it back works only if the outermost quotes are taken as the delimiters, not the
        // first closing one.
        QTest::newRow("quotes") << "say \"hi\" \"" << true;
        QTest::newRow("equals and quotes") << "a=\"b\"=c" << true;
        QTest::newRow("key line inside") << "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Holidays]" << true;
        // The quotes around a plain text keep it apart from a real hexadecimal value, which has
        // none.
        QTest::newRow("looks like hex") << "hex(1):41,42" << true;
        QTest::newRow("tab and spaces") << " \tpadded\t " << true;
        QTest::newRow("accents") << QString::fromUtf8("Café crème – 5€ ✓ 😀") << true;
        QTest::newRow("CR LF") << "first\r\nsecond" << false;
        QTest::newRow("lone breaks") << "a\nb\rc\n" << false;
        QTest::newRow("break and key line") << "x\r\n[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events\\X]" << false;
        // Control characters other than the tab are not written plainly either, even though this
        // one would not break the line.
        QTest::newRow("other control") << QString("bell\x07") << false;
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", text));
        // The next value and the next key act as neighbours: a text that spilled over its line
        // would damage them.
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:10 AM", "next"));
        QVERIFY(WriteSetting("Events\\1/15/2003\\Events", "9:05 AM", "after"));
        const QStringList before = eventsDump();
        const QString file = m_home->path() + "/round.cvc";
        QVERIFY(ExportCalendarFile(kEventsPath, file));
        const QByteArray bytes = readBytes(file);
        const QByteArray plainLine = "\"9:05 AM\"=\"" + text.toUtf8() + "\"\r\n";
        // Checked both ways: a plain text must appear as it is, and one with breaks must not. The
        // export writes no byte-order mark, although the reader accepts one.
        QCOMPARE(bytes.contains(plainLine), plain);
        QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));

        // Without this the old values would still be there and the comparison would pass even if
        // the import did nothing.
        QVERIFY(SettingsStore::instance().removeKeyTree(kEventsPath));
        QString error;
        QVERIFY2(ImportCalendarFile(kEventsPath, file, &error), qPrintable(error));
        QCOMPARE(eventsDump(), before);
    }

    // The reader's cases: each file is imported over a store holding one
    // event and one holiday; the Events part of the store is compared after.
    void readerCases_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("after");
        const QString a = "Events\\1/14/2003\\Events";
        const QStringList seeded = {"Events", "Events\\1/14/2003", a, a + "|9:05 AM=Dentist"};

        QTest::newRow("adds and replaces")
            << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"Doctor\"\r\n\"10:00 AM\"=\"Bank\"\r\n"
            << QStringList{"Events", "Events\\1/14/2003", a, a + "|9:05 AM=Doctor", a + "|10:00 AM=Bank"};
        // The value goes, but its key stays, now empty.
        QTest::newRow("empty text deletes") << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"\"\r\n"
                                            << QStringList{"Events", "Events\\1/14/2003", a};
        // EventsX shares the prefix without lying below Events, so comparing prefixes alone would
        // let it in. The last section shows that reading resumes once a key below Events follows.
        QTest::newRow("key outside Events writes nothing")
            << header() + "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Holidays\\2003]\r\n\"1/1\"=\"X\"\r\n"
                 + "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\EventsX]\r\n\"1/2\"=\"Y\"\r\n"
                 + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"Back\"\r\n"
            << QStringList{"Events", "Events\\1/14/2003", a, a + "|9:05 AM=Back"};
        // Existing keys and values are found whatever their case, and the stored spelling wins:
        // "9:05 am" changes the text of "9:05 AM" instead of adding a second value.
        QTest::newRow("key paths without regard to case")
            << QByteArray("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\keldmark\\Chronvale\\EVENTS\\1/14/2003\\events]\r\n"
                          "\"9:05 am\"=\"Lower\"\r\n")
            << QStringList{"Events", "Events\\1/14/2003", a, a + "|9:05 AM=Lower"};
        QTest::newRow("key line text in a value stays a value")
            << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"see [HKEY_CURRENT_USER\\Software]\"\r\n"
                 + "\"9:10 AM\"=\"HKEY_CURRENT_USER\"\r\n"
            << QStringList{"Events", "Events\\1/14/2003", a, a + "|9:05 AM=see [HKEY_CURRENT_USER\\Software]",
                           a + "|9:10 AM=HKEY_CURRENT_USER"};
        // Values after a cut-off or foreign key line must not land in the key before it.
        QTest::newRow("broken key line stops values")
            << header() + keyLine("1/14/2003\\Events")
                 + "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events\\1/15/2003\\Events\r\n"
                 + "\"9:05 AM\"=\"Lost\"\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\"9:05 AM\"=\"Lost too\"\r\n"
            << seeded;
        // The file has no REGEDIT4 line, yet it is accepted because it holds a proper key line.
        // That line alone creates the key, even with no values under it.
        QTest::newRow("values before any key") << "\"9:05 AM\"=\"Nowhere\"\r\n" + keyLine("1/16/2003")
                                               << (QStringList(seeded) << "Events\\1/16/2003");
        QTest::newRow("every line end and no last one")
            << QByteArray("REGEDIT4\n\n") + "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events\\1/14/2003\\Events]\r"
                 + "\"9:05 AM\"=\"A\"\n\"9:10 AM\"=\"B\""
            << QStringList{"Events", "Events\\1/14/2003", a, a + "|9:05 AM=A", a + "|9:10 AM=B"};
        // The text loses its first and last character whatever they are: _v_ becomes v. For "y"
        // the text is just a quote and z, so nothing remains, and an empty text stores nothing.
        // The other lines leave no value either.
        QTest::newRow("odd value lines by position")
            << header() + keyLine("1/14/2003\\Events") + "=\r\n\"x\"=\r\nab=cd\r\n\"y\"=\"z\r\n\"w\"=_v_\r\n"
            << QStringList{"Events", "Events\\1/14/2003", a, a + "|9:05 AM=Dentist", a + "|w=v"};
        // The bytes e9, 80 and 96 are not valid UTF-8 here, so the file is read as Windows-1252,
        // where they are é, € and –.
        QTest::newRow("Windows-1252") << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"Caf\xe9 \x80 \x96\"\r\n"
                                      << QStringList{"Events", "Events\\1/14/2003", a,
                                                     a + QString::fromUtf8("|9:05 AM=Café € –")};
        QTest::newRow("UTF-8 with byte-order mark")
            << "\xef\xbb\xbf" + header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"Caf\xc3\xa9\"\r\n"
            << QStringList{"Events", "Events\\1/14/2003", a, a + QString::fromUtf8("|9:05 AM=Café")};
        // Digits may be upper or lower case. The bytes are joined before decoding as UTF-8, so
        // c3,a9 becomes one é.
        QTest::newRow("hexadecimal text") << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=hex(1):41,0D,0a,c3,a9\r\n"
                                          << QStringList{"Events", "Events\\1/14/2003", a,
                                                         a + QString::fromUtf8("|9:05 AM=A\r\né")};
        // A one-digit byte makes the list invalid, and the plain rule applies instead: dropping
        // the first and last character of hex(1):4,1 leaves ex(1):4, as the text.
        QTest::newRow("broken hexadecimal is plain") << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=hex(1):4,1\r\n"
                                                     << QStringList{"Events", "Events\\1/14/2003", a,
                                                                    a + "|9:05 AM=ex(1):4,"};
    }
    void readerCases()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, after);
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", "Dentist"));
        QVERIFY(WriteSetting("Holidays\\2003\\1/1", QString(), "New Year"));
        const QString path = m_home->path() + "/in.cvc";
        QVERIFY(writeBytes(path, file));
        QString error;
        QVERIFY2(ImportCalendarFile(kEventsPath, path, &error), qPrintable(error));
        QCOMPARE(eventsDump(), after);
        QCOMPARE(ReadSetting("Holidays\\2003\\1/1", QString()), QString("New Year"));
        // The holiday is the unnamed value of the key 2003\1/1. This looks for a value named "1/1"
        // one level up, which the "key outside Events" file tries to write.
        QCOMPARE(ReadSetting("Holidays\\2003", "1/1"), QString());
    }

    void notACalendarFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // written to name unless empty
        QTest::newRow("missing") << "missing.cvc" << QByteArray();
        QTest::newRow("folder") << "." << QByteArray();
        // Reading this device never reaches an end, so an import that tried to read to the end of
        // the file would hang.
        QTest::newRow("device") << "/dev/zero" << QByteArray();
        // Empty but not null, so the isNull() check in the test lets a file of zero bytes be
        // written. The three rows above pass a null array and write nothing.
        QTest::newRow("empty") << "empty.cvc" << QByteArray("");
        QTest::newRow("plain text") << "notes.cvc" << QByteArray("Shopping\r\nmilk=2\r\n");
        // A valid event comes before the bad part, here and in the next row. An import that stored
        // lines as it read them would leave "X" behind.
        QTest::newRow("binary") << "picture.cvc"
                                << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"X\"\r\n\x89PNG\x1a\x0a\x00\x00";
        // The x characters alone reach the limit; the name and the quotes push the line over it.
        QTest::newRow("huge line")
            << "huge.cvc"
            << header() + keyLine("1/14/2003\\Events") + "\"9:05 AM\"=\"X\"\r\n\"9:10 AM\"=\""
                   + QByteArray(CalendarFile::kMaxLineLength, 'x') + "\"\r\n";
    }
    void notACalendarFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", "Dentist"));
        const QStringList before = dumpStore();
        // The name "." becomes the home folder itself, and a name that starts with a slash is used
        // as it stands.
        const QString path = name.startsWith('/') ? name : m_home->path() + '/' + name;
        if (!bytes.isNull())
            QVERIFY(writeBytes(path, bytes));
        QString error;
        QVERIFY(!ImportCalendarFile(kEventsPath, path, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(dumpStore(), before);
    }

    // Texts the file cannot carry by name stop the export instead of making
    // a file that would read back wrong.
    void nameWithLineBreakIsNotWritten()
    {
        // Line breaks in a text have the hexadecimal form to go to, but a name has no such form.
        // The error must name the value, and the older file must stay.
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:05\nAM", "x"));
        const QString file = m_home->path() + "/bad.cvc";
        QVERIFY(writeBytes(file, "old"));
        QString error;
        QVERIFY(!ExportCalendarFile(kEventsPath, file, &error));
        QVERIFY(error.contains("9:05"));
        QCOMPARE(readBytes(file), QByteArray("old"));
    }

    // A disk that fills up during a save leaves the previous file as it was
    // and no half-written file beside it: a file size limit, and a small
    // tmpfs where this user may mount one.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("file size limit") << false;
        QTest::newRow("small tmpfs") << true;
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(bool, tmpfs);
        QString folder = m_home->path() + "/disk";
        QVERIFY(QDir().mkpath(folder));
        // mount() is called only for the tmpfs row and commonly needs privileges, so its failure
        // skips the row instead of failing it.
        if (tmpfs && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a tmpfs here");
        // Created only after the mount has succeeded, so a skipped row unmounts nothing. It also
        // runs when a QVERIFY returns early, and before cleanup() releases the home that holds the
        // folder. MNT_DETACH detaches even a file system still in use.
        auto unmount = qScopeGuard([&] {
            if (tmpfs)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        });
        const QString file = folder + "/backup.cvc";
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", "Old"));
        QVERIFY(ExportCalendarFile(kEventsPath, file));
        const QByteArray old = readBytes(file);
        // The first export, with one event, has to fit; this one has to outgrow both the
        // 16384-byte limit and the 64 KB tmpfs.
        generateCalendar(2000);
        QString error;
        {
            // The inner block ends the limit before the results are read. The optional stays empty
            // for the tmpfs row, where the mount sets the bound.
            std::optional<FileSizeLimit> limit;
            if (!tmpfs)
                limit.emplace(16384);
            QVERIFY(!ExportCalendarFile(kEventsPath, file, &error));
        }
        QVERIFY(error.contains("backup.cvc"));
        QCOMPARE(readBytes(file), old);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.cvc"});
    }

    // A small calendar fits the write buffer, whose failed flush went unseen.
    void fullDiskKeepsASmallFileAndSaysSo()
    {
        const QString file = m_home->path() + "/backup.cvc";
        QVERIFY(writeBytes(file, "old"));
        QVERIFY(WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", "New"));
        QString error;
        {
            FullDisk full(10);
            QVERIFY(!ExportCalendarFile(kEventsPath, file, &error));
        }
        QVERIFY2(error.contains("backup.cvc") && error.contains("the disk is full"), qPrintable(error));
        QCOMPARE(readBytes(file), QByteArray("old"));
    }

    // An import killed at any moment leaves the store as it was or with the
    // whole file in it, never a part.
    void importKilledIsAllOrNothing()
    {
        const QString file = m_home->path() + "/big.cvc";
        QVERIFY(writeBytes(file, killFile()));
        const QString storeFile = SettingsStore::instance().fileName();
        int completed = 0;
        for (int round = 0; round < 3; ++round) {
            // An earlier round may have completed its import, so each one starts again from the
            // same two values.
            QVERIFY(SettingsStore::instance().removeKeyTree(kEventsPath));
            QVERIFY(WriteSetting("Events\\Key 0\\Events", "9:05 AM", "Before"));
            QVERIFY(WriteSetting("Events\\Key 0\\Events", "8:00 AM", "Kept"));
            SettingsStore::resetInstance(); // let go of the file while the child writes

            QProcess child;
            // Only the error output is passed through; standard output stays with this process,
            // which waits on it for "importing".
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {"--importer", file});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(30000));
            // Wait for the import's pages to reach the journal, then kill.
            const qint64 threshold = qint64(256) * 1024 << round;
            QElapsedTimer waited;
            waited.start();
            // A new QFileInfo on every pass is needed because an existing one may return a cached
            // size. The loop also ends after 20 seconds or when the child exits, so a fast import
            // does not hang the test.
            while (QFileInfo(storeFile + "-wal").size() < threshold && waited.elapsed() < 20000
                   && child.state() == QProcess::Running)
                QThread::msleep(1);
            ::kill(pid_t(child.processId()), SIGKILL);
            // The child must be gone before the store is opened again, or it could still be
            // writing to it.
            QVERIFY(child.waitForFinished(10000));

            m_home->reopenStore();
            const QStringList keys = SettingsStore::instance().subkeyNames(SettingsStore::instance().openKey(kEventsPath, false));
            const QString first = ReadSetting("Events\\Key 0\\Events", "9:05 AM");
            // This value tells the two allowed outcomes apart. If it is old, there must be no
            // second key and "Kept" must be untouched. If it is new, the key count, the file's
            // last line and the last numbered key, 39999, must all be there.
            if (first == "Before") {
                QCOMPARE(keys, QStringList{"Key 0"});
                QCOMPARE(ReadSetting("Events\\Key 0\\Events", "8:00 AM"), QString("Kept"));
            } else {
                ++completed;
                QCOMPARE(first, QString("Imported 0"));
                QCOMPARE(keys.size(), kKillKeys);
                QCOMPARE(ReadSetting("Events\\Key 0\\Events", "8:00 AM"), QString("Replaced"));
                QCOMPARE(ReadSetting(QString("Events\\Key %1\\Events").arg(kKillKeys - 1), "9:10 AM"),
                         QString("Second %1").arg(kKillKeys - 1));
            }
        }
        // Only reported, since how many imports beat the kill depends on the machine's speed.
        qInfo() << "imports that completed before the kill:" << completed << "of 3";
    }

    // Save, delete every event, import: the same store, and a second save
    // gives the same bytes.
    void largeStoreRoundTrip()
    {
        generateCalendar(20000);
        WriteSetting("Holidays\\2003\\1/1", QString(), "New Year");
        const QStringList before = dumpStore();
        // Guards the test itself: the generator must really have made a large store.
        QVERIFY2(before.size() > 50000, qPrintable(QString::number(before.size())));
        const QString file = m_home->path() + "/large.cvc";
        QString error;
        QVERIFY2(ExportCalendarFile(kEventsPath, file, &error), qPrintable(error));
        // referenceLines() leaves out the starting key, so its line is added here after the format
        // line and the blank one. The expected bytes thus come from a separate walk of the store,
        // not from the export.
        QStringList lines = {"REGEDIT4", "", CalendarFile::keyLine(kEventsPath)};
        referenceLines(SettingsStore::instance(), kEventsPath, &lines);
        QCOMPARE(readBytes(file), CalendarFile::encode(lines));
        QVERIFY(SettingsStore::instance().removeKeyTree(kEventsPath));
        QVERIFY(eventsDump().isEmpty());
        QVERIFY2(ImportCalendarFile(kEventsPath, file, &error), qPrintable(error));
        // Compares the whole store, so the holiday must have survived both the removal and the
        // import.
        QCOMPARE(dumpStore(), before);
        const QString again = m_home->path() + "/again.cvc";
        QVERIFY(ExportCalendarFile(kEventsPath, again));
        QCOMPARE(readBytes(again), readBytes(file));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

int main(int argc, char** argv)
{
    // The test starts its own executable with this role, so it must be checked before QtTest gets
    // to read the arguments.
    if (argc == 3 && QByteArray(argv[1]) == "--importer") {
        QCoreApplication app(argc, argv);
        return runImporter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestCalendarFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_calendarfile.moc"
