// The list file: line cases, the escape of "|" and line breaks, encodings,
// atomic saves (also under SIGKILL) and the task list's sort.
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/FullDisk.h"
#include "support/TestHome.h"
#include "tasks/TaskFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <iostream>
#include <sys/resource.h>

namespace {

// So many rows make each save long enough for a kill to land inside it, and push the file far past
// the size limit set in failedSaveKeepsTheOldFile.
constexpr int kKillRows = 20000;

// Each row carries g in both its text and its priority, so one row read back is enough to tell
// which save it came from and to rebuild the whole expected list. Row 1 of generation 3 is "Task 1
// of generation 3" with priority "3", ticked because 1 is odd.
QList<TaskRow> generation(int g)
{
    QList<TaskRow> rows;
    for (int i = 0; i < kKillRows; ++i)
        rows.append({QStringLiteral("Task %1 of generation %2").arg(i).arg(g), QStringLiteral("1/14/2003"),
                     QString::number(g), (i % 2) != 0});
    return rows;
}

// Child: saves generation after generation into the file until killed.
int runSaver(const QString& path)
{
    // The bound only stops a child whose parent never kills it. A failed save ends the child with
    // an ordinary exit, which the parent tells apart from the kill by its exit status.
    for (int g = 1; g < 100000; ++g) {
        QString error;
        if (!TaskFile::save(path, generation(g), &error))
            return 2;
        // The parent waits for this output before it starts its timer. By then generations 1 and 2
        // are completely saved, and std::endl flushes the text, which would otherwise sit in the
        // pipe's buffer.
        if (g == 2)
            std::cout << "saving" << std::endl;
    }
    return 0;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot
// named without that ending, which then runs once per row and fetches the columns by name.
class TestTaskFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so names such as A.lst can be used again and the
    // directory listings below start from no files.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void listField_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("field");
        QTest::newRow("text") << "Call Bob|1/14/2003|2|1|" << 0 << "Call Bob";
        QTest::newRow("date") << "Call Bob|1/14/2003|2|1|" << 1 << "1/14/2003";
        QTest::newRow("done") << "Call Bob|1/14/2003|2|1|" << 3 << "1";
        // The closing "|" has nothing behind it, so index 4 gives an empty string, not the done
        // field once more.
        QTest::newRow("past the end") << "Call Bob|1/14/2003|2|1|" << 4 << "";
        QTest::newRow("empty field") << "Call Bob||2|1|" << 1 << "";
        // The last field runs to the end of the line when no "|" closes it.
        QTest::newRow("cut short") << "Call Bob|1/14/2003|2|1" << 3 << "1";
        // Without a "|" the whole line is field 0, and higher indexes are empty.
        QTest::newRow("no bar, text") << "Call Bob" << 0 << "Call Bob";
        QTest::newRow("no bar, date") << "Call Bob" << 1 << "";
    }
    void listField()
    {
        QFETCH(QString, line);
        QFETCH(int, n);
        QFETCH(QString, field);
        QCOMPARE(TaskFile::ListField(line, n), field);
    }

    void lineCases_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<bool>("done");
        QTest::newRow("ticked") << "Call Bob|1/14/2003|2|1|" << "Call Bob" << "1/14/2003" << "2" << true;
        QTest::newRow("not ticked") << "Call Bob|1/14/2003|2|0|" << "Call Bob" << "1/14/2003" << "2" << false;
        // The done flag of a line cut short still counts: the tick is not lost.
        QTest::newRow("no trailing bar") << "Call Bob|1/14/2003|2|1" << "Call Bob" << "1/14/2003" << "2" << true;
        // A line without any "|" keeps its text rather than losing it at the next save.
        QTest::newRow("no bar") << "Call Bob" << "Call Bob" << "" << "" << false;
        QTest::newRow("done not a number") << "Call Bob|1/14/2003|2|yes|" << "Call Bob" << "1/14/2003" << "2" << false;
        // The flag is read as a number: 7 is not zero and counts as ticked, while "yes" and an
        // empty field give no number and count as not ticked.
        QTest::newRow("done other number") << "Call Bob|1/14/2003|2|7|" << "Call Bob" << "1/14/2003" << "2" << true;
        QTest::newRow("done empty") << "Call Bob|1/14/2003|2||" << "Call Bob" << "1/14/2003" << "2" << false;
        // The string holds single backslashes, so \n and \t stand here as two characters each and
        // must not be turned into a line break or a tab.
        QTest::newRow("backslash as before") << "C:\\new\\tab|||0|" << "C:\\new\\tab" << "" << "" << false;
        // A bare ampersand and a hexadecimal reference are ordinary text; neither is decoded.
        QTest::newRow("ampersand as before") << "Tom & Jerry &#x41;|||0|" << "Tom & Jerry &#x41;" << "" << "" << false;
        // The line has to be split at its bars before the references are decoded, or "a&#124;b"
        // would become two fields. Decoding makes a single pass: "&#38;#124;" gives "&#124;", and
        // that result is not decoded again into a bar.
        QTest::newRow("escaped") << "a&#124;b&#13;&#10;c &#38;#124;|1/14/2003|Top&#124;1|1|"
                                 << "a|b\r\nc &#124;" << "1/14/2003" << "Top|1" << true;
    }
    void lineCases()
    {
        QFETCH(QString, line);
        const TaskRow row = TaskFile::parseLine(line);
        QTEST(row.text, "text");
        QTEST(row.date, "date");
        QTEST(row.priority, "priority");
        QTEST(row.done, "done");
    }

    void loadSkipsEmptyLinesAndReadsEveryLineEnd()
    {
        const QString path = m_home->path() + "/A.lst";
        QVERIFY(writeBytes(path, "One|1/14/2003|High|1|\r\n\r\nTwo|||0|\nThree|||0|\rFour|||1|"));
        QList<TaskRow> rows;
        QString error;
        // The input mixes CR LF, LF and a lone CR, and its last line has no line end at all. The
        // empty line between the two CR LF pairs yields no row, which leaves four.
        QVERIFY(TaskFile::load(path, &rows, &error));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), (TaskRow{"One", "1/14/2003", "High", true}));
        QCOMPARE(rows.at(1).text, QString("Two"));
        QCOMPARE(rows.at(2).text, QString("Three"));
        QCOMPARE(rows.at(3), (TaskRow{"Four", "", "", true}));
    }

    void savesUtf8WithCrLf()
    {
        const QString path = m_home->path() + "/A.lst";
        QString error;
        QVERIFY(TaskFile::save(path, {{"Café", "1/14/2003", "High", true}, {"Tee", "", "", false}}, &error));
        // Empty fields keep their bars, so "Tee" becomes "Tee|||0|". The last row also ends with
        // CR LF, and no byte order mark is put in front.
        QCOMPARE(readBytes(path), QByteArray("Caf\xc3\xa9|1/14/2003|High|1|\r\nTee|||0|\r\n"));
    }

    void escapeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bar") << "left|right";
        QTest::newRow("line breaks") << "first\nsecond\r\nthird\rfourth";
        // A backslash stands right before the bar and another at the very end, the two places
        // where an escape built on backslashes would be misread.
        QTest::newRow("backslash") << "C:\\temp\\|\\";
        // Text that already looks like an escape must come back letter for letter, which works
        // only if its ampersand is escaped too. The unfinished "&#" at the end must survive as
        // well.
        QTest::newRow("references") << "&#124; &#10; &#13; &#38; &&#124; &#";
        QTest::newRow("trailing ampersand") << "a&";
        QTest::newRow("plain") << "Buy stamps";
    }
    void escapeRoundTrip()
    {
        QFETCH(QString, text);
        const QString escaped = TaskFile::escapeField(text);
        // A raw bar would start a new field and a raw CR or LF a new line, so none of the three
        // may remain in an escaped field.
        QVERIFY(!escaped.contains('|'));
        QVERIFY(!escaped.contains('\n'));
        QVERIFY(!escaped.contains('\r'));
        QCOMPARE(TaskFile::unescapeField(escaped), text);

        const QString path = m_home->path() + "/round.lst";
        // The text also goes into the priority, so two fields of one line are put to the test. The
        // second row shows whether the first one spilled over into the line after it.
        const QList<TaskRow> rows = {{text, "1/14/2003", text, true}, {"next", "", "", false}};
        QString error;
        QVERIFY(TaskFile::save(path, rows, &error));
        QList<TaskRow> back;
        QVERIFY(TaskFile::load(path, &back, &error));
        QCOMPARE(back, rows);
    }

    void plainLinesAreWrittenAsBefore()
    {
        // Only what would break the line format is escaped; text with a backslash or a lone
        // ampersand is written unchanged.
        QCOMPARE(TaskFile::formatLine({"Buy stamps", "1/14/2003", "High", false}), QString("Buy stamps|1/14/2003|High|0|"));
        QCOMPARE(TaskFile::formatLine({"C:\\x & y", "", "", true}), QString("C:\\x & y|||1|"));
    }

    // A row that still reads as its line is written as that line; a changed
    // one keeps what came after its done field.
    void formatKeepsTheLineItWasReadFrom_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text"); // typed over the row's text, when not empty
        QTest::addColumn<bool>("tick");    // the tick turned over
        QTest::addColumn<QString>("written");
        QTest::newRow("done 2") << "a|||2|" << "" << false << "a|||2|";
        // The row's bool cannot tell -1, 2 and 1 apart, so the original flag survives only because
        // the line is written back as it was read.
        QTest::newRow("done -1") << "a|||-1|" << "" << false << "a|||-1|";
        QTest::newRow("done abc") << "a|||abc|" << "" << false << "a|||abc|";
        // "abc" reads as not ticked, so turning the tick over gives true. The old flag no longer
        // fits the row and is replaced by 1.
        QTest::newRow("done abc, ticked") << "a|||abc|" << "" << true << "a|||1|";
        QTest::newRow("blanks round done") << "a||| 1 |" << "" << false << "a||| 1 |";
        QTest::newRow("extra fields") << "a|d|p|0|x|y|" << "" << false << "a|d|p|0|x|y|";
        // The new text gets its bar escaped, while "x|y|" behind the done field is carried over
        // unchanged.
        QTest::newRow("extra fields, new text") << "a|d|p|0|x|y|" << "b|c" << false << "b&#124;c|d|p|0|x|y|";
        QTest::newRow("no bar") << "Call Bob" << "" << false << "Call Bob";
        // A changed row can no longer be written as its old line, so it gets the full form with
        // all its bars.
        QTest::newRow("no bar, ticked") << "Call Bob" << "" << true << "Call Bob|||1|";
    }
    void formatKeepsTheLineItWasReadFrom()
    {
        QFETCH(QString, line);
        QFETCH(QString, text);
        QFETCH(bool, tick);
        // The edits are made on the parsed row itself, since a row built afresh would know nothing
        // of the line it came from.
        TaskRow row = TaskFile::parseLine(line);
        if (!text.isEmpty())
            row.text = text;
        if (tick)
            row.done = !row.done;
        QTEST(TaskFile::formatLine(row), "written");
    }

    // The open list is written only after a change, and a change never goes
    // over what another program wrote meanwhile unless told to.
    void listFileWritesChangesOnlyAndNeverOverOthers()
    {
        const QString path = m_home->path() + "/A.lst";
        QVERIFY(writeBytes(path, "b|||0|\nA|||2|"));
        TaskListFile list;
        QList<TaskRow> rows;
        QString error;
        QVERIFY(list.open(path, &rows, &error));
        // Sorting moves "A" before "b", so the rows now differ in order from the file. That alone
        // is no change: save goes by markChanged and reports NothingToSave.
        TaskOrder::sort(rows, 0, false);
        QVERIFY(list.save(rows, false, &error) == TaskListFile::SaveResult::NothingToSave);
        QCOMPARE(readBytes(path), QByteArray("b|||0|\nA|||2|"));

        list.markChanged();
        QVERIFY(writeBytes(path, "other|||0|\r\n"));
        QVERIFY(list.save(rows, false, &error) == TaskListFile::SaveResult::ChangedOnDisk);
        QCOMPARE(readBytes(path), QByteArray("other|||0|\r\n"));
        // A refused save keeps the mark, so the caller can ask the user and call save again with
        // true to overwrite.
        QVERIFY(list.hasChanges());
        QVERIFY(list.save(rows, true, &error) == TaskListFile::SaveResult::Saved);
        // The forced save writes the sorted order and CR LF, yet the flag 2 of the untouched row
        // "A" stays 2.
        QCOMPARE(readBytes(path), QByteArray("A|||2|\r\nb|||0|\r\n"));
        QVERIFY(!list.hasChanges());

        // What it wrote itself is no other program's change.
        rows.removeLast();
        list.markChanged();
        QVERIFY(list.save(rows, false, &error) == TaskListFile::SaveResult::Saved);
        QCOMPARE(readBytes(path), QByteArray("A|||2|\r\n"));
        // A list that is gone is written anew.
        QVERIFY(QFile::remove(path));
        // The second argument remains false below: a missing file does not count as ChangedOnDisk,
        // so no forcing is needed.
        list.markChanged();
        QVERIFY(list.save(rows, false, &error) == TaskListFile::SaveResult::Saved);
        QCOMPARE(readBytes(path), QByteArray("A|||2|\r\n"));
        // One that cannot be read opens nothing.
        QVERIFY(!list.open(m_home->path() + "/missing.lst", &rows, &error));
        // The list was still open on A.lst until the failed call, so a failed open also lets go of
        // the earlier file.
        QVERIFY(!list.isOpen());
    }

    void windows1252()
    {
        const QString path = m_home->path() + "/old.lst";
        // "Café crème – 5€" in Windows-1252: not valid UTF-8.
        QVERIFY(writeBytes(path, "Caf\xe9 cr\xe8me \x96 5\x80|1/14/2003|H\xf6h|0|\r\n"));
        QList<TaskRow> rows;
        QString error;
        // The bytes decide the encoding. 0xE9 would begin a three-byte sequence in UTF-8, but a
        // space follows it, so the text is read as Windows-1252, where 0x96 is the dash and 0x80
        // the euro sign.
        QVERIFY(TaskFile::load(path, &rows, &error));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).text, QString::fromUtf8("Café crème – 5€"));
        QCOMPARE(rows.at(0).priority, QString::fromUtf8("Höh"));
        // Saved again, it is UTF-8.
        QVERIFY(TaskFile::save(path, rows, &error));
        QVERIFY(readBytes(path).startsWith("Caf\xc3\xa9 cr\xc3\xa8me \xe2\x80\x93 5\xe2\x82\xac|"));
    }

    void utf8ByteOrderMarkIsDropped()
    {
        const QString path = m_home->path() + "/bom.lst";
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows, and the "C" of "Café" is one.
        QVERIFY(writeBytes(path, "\xef\xbb\xbf" "Caf\xc3\xa9|||0|\r\n"));
        QList<TaskRow> rows;
        QString error;
        QVERIFY(TaskFile::load(path, &rows, &error));
        // Were the mark kept, the first row's text would begin with an invisible U+FEFF and differ
        // from "Café".
        QCOMPARE(rows.at(0).text, QString::fromUtf8("Café"));
    }

    void unreadableFileIsAnError()
    {
        QList<TaskRow> rows;
        QString error;
        QVERIFY(!TaskFile::load(m_home->path() + "/missing.lst", &rows, &error));
        QVERIFY(error.contains("missing.lst"));
        // A directory exists but has no lines to read; it must fail and not pass for an empty
        // list.
        QVERIFY(!TaskFile::load(m_home->path(), &rows, &error)); // a directory
    }

    void appendKeepsTheOtherLines()
    {
        const QString path = m_home->path() + "/A.lst";
        QVERIFY(writeBytes(path, "\r\nOld|1/1/2003|x\nCut short\r\n"));
        QString error;
        QVERIFY(TaskFile::appendRows(path, {{"Post | mail", "1/14/2003", "High", true}, {"Call", "", "", false}}, &error));
        // The old lines are not parsed into rows and formatted again: the leading empty line
        // stays, and the short lines gain no bars. Only the LF becomes CR LF. The added rows are
        // written in full, with the bar in "Post | mail" escaped.
        QCOMPARE(readBytes(path), QByteArray("\r\nOld|1/1/2003|x\r\nCut short\r\n"
                                             "Post &#124; mail|1/14/2003|High|1|\r\nCall|||0|\r\n"));
        // A list that is gone is not made anew.
        const QString gone = m_home->path() + "/Gone.lst";
        QVERIFY(!TaskFile::appendRows(gone, {{"Call", "", "", false}}, &error));
        QVERIFY(error.contains("Gone.lst"));
        QVERIFY(!QFile::exists(gone));
    }

    // A disk that fills up in the middle of a save (a file size limit stands
    // in for it) leaves the old file as it was.
    void failedSaveKeepsTheOldFile()
    {
        const QString path = m_home->path() + "/A.lst";
        QVERIFY(writeBytes(path, "Old|||0|\r\n"));
        QString error;
        {
            FileSizeLimit limit(4096);
            // A row takes at least 39 bytes, so 20000 of them need over 780000 and run into the
            // limit of 4096 early in the write.
            QVERIFY(!TaskFile::save(path, generation(1), &error));
        }
        QVERIFY(error.contains("A.lst"));
        QCOMPARE(readBytes(path), QByteArray("Old|||0|\r\n"));
        // The new content is first written to another file, so the listing shows that no partial
        // one is left behind.
        QCOMPARE(QDir(m_home->path()).entryList(QDir::Files), QStringList{"A.lst"});
    }

    // A short list fits the write buffer, whose failed flush went unseen.
    void fullDiskKeepsASmallListAndSaysSo()
    {
        const QString path = m_home->path() + "/one.lst";
        QVERIFY(writeBytes(path, "Old|||0|\r\n"));
        QString error;
        {
            FullDisk full;
            QVERIFY(!TaskFile::save(path, {{"New", "", "", false}}, &error));
        }
        QVERIFY2(error.contains("one.lst") && error.contains("the disk is full"), qPrintable(error));
        QCOMPARE(readBytes(path), QByteArray("Old|||0|\r\n"));
        // Hidden files are listed too, so a leftover whose name starts with a dot would be
        // noticed.
        QCOMPARE(QDir(m_home->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"one.lst"});
    }

    // A name made elsewhere that leaves no room for QSaveFile's longer name
    // of the new file: the list is written under a short one first.
    void listWithANameNearTheLimitIsSaved()
    {
        // 251 letters and ".lst" make 255 characters, the longest name common Unix file systems
        // accept, so adding even one more would fail.
        const QString path = m_home->path() + "/" + QString(251, 'a') + ".lst";
        QVERIFY(writeBytes(path, "Old|||0|\r\n"));
        // Replacing a list by a new file could lose its permissions, so owner-only access is set
        // here and compared after the save. The User flags are included because on Unix
        // permissions() also reports what the current user may do.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser));
        QString error;
        QVERIFY2(TaskFile::save(path, {{"New", "", "", true}}, &error), qPrintable(error));
        QCOMPARE(readBytes(path), QByteArray("New|||1|\r\n"));
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser);
        QCOMPARE(QDir(m_home->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString(251, 'a') + ".lst"});
        // A failed write leaves the old list and nothing beside it.
        {
            // "Newer|||1|" with its CR LF takes 12 bytes, so a limit of 4 cuts the write short.
            FileSizeLimit limit(4);
            QVERIFY(!TaskFile::save(path, {{"Newer", "", "", true}}, &error));
        }
        // The message must give the list's own name, since the user has never seen the short
        // temporary one.
        QVERIFY2(error.contains(QString(251, 'a') + ".lst") && !error.contains(".tmp"), qPrintable(error));
        QCOMPARE(readBytes(path), QByteArray("New|||1|\r\n"));
        QCOMPARE(QDir(m_home->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString(251, 'a') + ".lst"});
    }

    // A saver killed at any moment leaves one whole generation: never a mix,
    // never a cut-off file.
    void saveKilledLeavesOneWholeVersion()
    {
        const QString path = m_home->path() + "/killed.lst";
        QString error;
        // Generation 0 comes from the parent alone. The children start at 1, so the later check
        // for at least 1 proves that a child's save reached the file.
        QVERIFY(TaskFile::save(path, generation(0), &error));
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            // Only the error channel is passed through; standard output stays readable for the
            // wait on "saving".
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The test program starts itself again, and main turns to the saver when it sees this
            // argument.
            child.start(QCoreApplication::applicationFilePath(), {"--saver", path});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(30000));
            // The waits are 37, 74 and 111 ms, so the three kills fall at different points of the
            // child's work.
            QTest::qWait(37 * (round + 1)); // somewhere inside a later save
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));
            // A child that ended by itself, for instance with code 2 after a failed save, would
            // report NormalExit and fail here.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            QList<TaskRow> rows;
            QVERIFY(TaskFile::load(path, &rows, &error));
            QCOMPARE(rows.size(), kKillRows);
            const QString g = rows.first().priority;
            QVERIFY(g.toInt() >= 1);
            // The row count has ruled out a cut-off file; comparing each row with the generation
            // named by the first one rules out a mix.
            QCOMPARE(rows, generation(g.toInt()));
        }
    }

    void sortOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QStringList>("texts");
        // Rows: text / date / priority.
        QTest::newRow("task ascending") << 0 << false << QStringList{"B", "Z", "a", "b", "b2", "é"};
        // Texts compare by character code: capitals before small letters, "b" before the longer
        // "b2", and "é" after plain ASCII. Descending is the exact mirror.
        QTest::newRow("task descending") << 0 << true << QStringList{"é", "b2", "b", "a", "Z", "B"};
        // Dates compare as dates: 12/31/2010 comes before 2/1/2004, although as text "2" would
        // sort above "1". The empty date and "not a date" go to the end.
        QTest::newRow("date latest first") << 1 << false << QStringList{"b", "Z", "a", "B", "b2", "é"};
        // Only the four readable dates turn round; "b2" and "é" keep their places at the end.
        QTest::newRow("date reversed") << 1 << true << QStringList{"B", "a", "Z", "b", "b2", "é"};
        // Priorities compare as text, digits before letters: 1, 2, High, Low, Top, Zz.
        QTest::newRow("priority ascending") << 2 << false << QStringList{"b2", "Z", "B", "a", "b", "é"};
    }
    void sortOrder()
    {
        QFETCH(int, column);
        QFETCH(bool, reverse);
        QFETCH(QStringList, texts);
        QList<TaskRow> rows = {
            {"a", "1/14/2003", "Low", false},   {"Z", "2/1/2004", "2", false}, {"b", "12/31/2010", "Top", false},
            {"B", "1/1/1999", "High", false},   {"b2", "", "1", false},        {"é", "not a date", "Zz", false},
        };
        TaskOrder::sort(rows, column, reverse);
        QStringList got;
        for (const TaskRow& r : rows)
            got << r.text;
        QCOMPARE(got, texts);
    }

    void unreadableDatesGoLastBothWays()
    {
        const TaskRow good{"a", "1/14/2003", "", false};
        const TaskRow bad{"b", "soon", "", false};
        QCOMPARE(TaskOrder::compare(good, bad, 1, false), -1);
        // The reversed order must not flip this result, or unreadable dates would move to the top.
        QCOMPARE(TaskOrder::compare(good, bad, 1, true), -1);
        QCOMPARE(TaskOrder::compare(bad, good, 1, true), 1);
        // A row compared with itself must give 0, since a sort needs a consistent order even among
        // unreadable dates.
        QCOMPARE(TaskOrder::compare(bad, bad, 1, false), 0);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

int main(int argc, char** argv)
{
    // This has to come before qExec, which would take "--saver" and the path for its own
    // arguments.
    if (argc == 3 && QByteArray(argv[1]) == "--saver") {
        QCoreApplication app(argc, argv);
        return runSaver(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestTaskFile test;
    // qExec returns the number of failed tests, so the program exits with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_taskfile.moc"
