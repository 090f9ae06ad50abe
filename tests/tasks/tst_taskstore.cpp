// The task folders on disk: the scan rules, paths, new names, renames, the
// priority file and the task preferences.
#include "common/Settings.h"
#include "support/FileBytes.h"
#include "support/FullDisk.h"
#include "support/TestHome.h"
#include "tasks/TaskFile.h"
#include "tasks/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Creates the file or empties an existing one, then writes bytes; the default is one empty line.
// The file is closed when f goes out of scope, so its contents are on disk when the caller goes
// on. QVERIFY2 in a helper returns from the helper alone: a failed open marks the test as failed,
// but the caller still runs its next line.
void touch(const QString& path, const QByteArray& bytes = "\r\n")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// Flattens one level of a scan into strings, with a slash after folder names, so that a single
// comparison checks order, names and kind together. Children are not visited; a test passes their
// list in separately.
QStringList names(const QList<TaskStore::Entry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << (e.isList ? e.name : e.name + "/");
    return out;
}

} // namespace

// Exercises the static functions of TaskStore against real files. The tests build a small tree
// below m_root, call one or two functions and compare the results with what is then on disk.
// Nothing carries over between tests or data rows, because init() replaces the home and reads the
// root path anew.
class TestTaskStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The home has to exist first, because the root
    // folder is created inside it and m_root is derived from its path.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(TaskStore::ensureRootFolder());
        m_root = TaskStore::rootFolder();
    }
    // Also runs after a failed test, so the home of one test is gone before the next init() makes
    // another.
    void cleanup() { m_home.reset(); }

    void rootIsCreatedInTheApplicationFolder()
    {
        QCOMPARE(m_root, m_home->path() + "/Task Folders");
        QVERIFY(QFileInfo(m_root).isDir());
        QVERIFY(TaskStore::ensureRootFolder()); // again: nothing to do
    }

    // The scan takes plain ".lst" files with a name before the suffix and real directories. The
    // suffix is compared by case, so b.LST is left out, and so are names that begin with a dot and
    // symbolic links. The two entry checks must agree with the scan.
    void scanFindsFoldersAndListsOnly()
    {
        touch(m_root + "/A.lst");
        touch(m_root + "/b.LST");
        touch(m_root + "/notes.txt");
        QVERIFY(QDir().mkdir(m_root + "/Old"));
        touch(m_root + "/Old/Inner.lst");
        QVERIFY(QDir().mkdir(m_root + "/.hidden"));
        touch(m_root + "/.secret.lst");
        touch(m_root + "/.lst");
        // A directory is a folder whatever its name ends in, and it keeps the suffix in its shown
        // name.
        QVERIFY(QDir().mkdir(m_root + "/folder.lst"));
        // Links are refused for folders and lists alike, although both targets here are valid
        // entries themselves.
        QVERIFY(QFile::link(m_root + "/Old", m_root + "/Linked"));
        QVERIFY(QFile::link(m_root + "/A.lst", m_root + "/Alias.lst"));

        const QList<TaskStore::Entry> top = TaskStore::ScanFolder(m_root);
        QCOMPARE(names(top), (QStringList{"A", "folder.lst/", "Old/"}));
        // Index 2 is Old, since the order ignores case: A, folder.lst, Old. A comparison by
        // character code would put Old before folder.lst.
        QCOMPARE(names(top.at(2).children), QStringList{"Inner"});
        QVERIFY(TaskStore::isListEntry(m_root + "/A.lst"));
        QVERIFY(!TaskStore::isListEntry(m_root + "/b.LST"));
        QVERIFY(!TaskStore::isListEntry(m_root + "/Alias.lst"));
        QVERIFY(TaskStore::isFolderEntry(m_root + "/Old"));
        QVERIFY(!TaskStore::isFolderEntry(m_root + "/Linked"));
        QVERIFY(!TaskStore::isFolderEntry(m_root + "/.hidden"));
    }

    // Folders are not grouped before lists, and case does not count. By character code Mango would
    // come before banana; here banana comes first.
    void scanSortsFoldersAndListsTogether()
    {
        touch(m_root + "/zebra.lst");
        touch(m_root + "/Apple.lst");
        QVERIFY(QDir().mkdir(m_root + "/Mango"));
        touch(m_root + "/banana.lst");
        QCOMPARE(names(TaskStore::ScanFolder(m_root)), (QStringList{"Apple", "banana", "Mango/", "zebra"}));
    }

    // A folder that does not exist gives an empty list instead of an error, so an empty result
    // alone does not prove that the folder is there.
    void missingFolderScansEmpty() { QVERIFY(TaskStore::ScanFolder(m_root + "/nothing").isEmpty()); }

    // NodePath joins the tree texts with backslashes, while diskPath joins them with slashes below
    // the home folder and adds ".lst" for a list. diskPath has to work from the separate texts:
    // splitting a node path at its backslashes would turn the single name "a\b" into two.
    void pathsOfNodes()
    {
        const QStringList texts{"Task Folders", "Work", "Errands"};
        QCOMPARE(TaskStore::NodePath(texts), QString("Task Folders\\Work\\Errands"));
        QCOMPARE(TaskStore::diskPath(texts, true), m_home->path() + "/Task Folders/Work/Errands.lst");
        QCOMPARE(TaskStore::diskPath(texts, false), m_home->path() + "/Task Folders/Work/Errands");
        // A name holding "\" is still one name on disk.
        QCOMPARE(TaskStore::diskPath({"Task Folders", "a\\b"}, false), m_home->path() + "/Task Folders/a\\b");
    }

    // Free names are tried in order: the bare name, then (1), (2) and so on. With "New List" and
    // "New List(1)" taken, the new list becomes "New List(2)". The functions return the path and
    // hand the chosen name back through the pointer.
    void newNames()
    {
        touch(m_root + "/New List.lst");
        touch(m_root + "/New List(1).lst");
        QString name, error;
        const QString path = TaskStore::createNewList(m_root, &name, &error);
        QCOMPARE(name, QString("New List(2)"));
        QCOMPARE(path, m_root + "/New List(2).lst");
        QCOMPARE(readBytes(path), QByteArray("\r\n")); // one empty line

        // Asking for a free name reserves nothing, so the creation that follows gets this same
        // "New Folder".
        QCOMPARE(TaskStore::freeFolderName(m_root), QString("New Folder"));
        QVERIFY(!TaskStore::createNewFolder(m_root, &name, &error).isEmpty());
        QCOMPARE(name, QString("New Folder"));
        QVERIFY(!TaskStore::createNewFolder(m_root, &name, &error).isEmpty());
        QCOMPARE(name, QString("New Folder(1)"));
        QVERIFY(QFileInfo(m_root + "/New Folder(1)").isDir());
        // A file of that name takes the name as well.
        touch(m_root + "/New Folder(2)");
        QCOMPARE(TaskStore::freeFolderName(m_root), QString("New Folder(3)"));
    }

    // Names that must be refused for lists and folders alike: those that would leave the folder,
    // that mean a directory itself, that the file system cannot store, or that the scan would hide
    // afterwards.
    void renameRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
        QTest::newRow("hidden") << ".x";
        // Put together from pieces, because a plain string literal would end at the null character
        // and test just "a".
        QTest::newRow("null") << QString("a") + QChar(0) + "b";
        // One more than the 255 bytes a file name may have, so it is too long even for a folder,
        // which needs no suffix.
        QTest::newRow("too long") << QString(256, 'a');
    }
    // Tries the bad name on a list and on its folder, then checks that nothing moved. renameEntry
    // and nameProblem have to agree, or a name could pass one and fail in the other.
    void renameRefusals()
    {
        QFETCH(QString, name);
        QVERIFY(QDir().mkdir(m_root + "/Work"));
        touch(m_root + "/Work/Errands.lst", "Buy stamps|||0|\r\n");
        // Taken after Work exists, so the comparison at the end sees just what the renames did.
        const QStringList before = QDir(m_home->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QString newPath, error;
        QVERIFY(!TaskStore::renameEntry(m_root + "/Work/Errands.lst", true, name, &newPath, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!TaskStore::renameEntry(m_root + "/Work", false, name, &newPath, &error));
        QVERIFY(!TaskStore::nameProblem(name, true).isEmpty());
        QVERIFY(!TaskStore::nameProblem(name, false).isEmpty());
        QCOMPARE(readBytes(m_root + "/Work/Errands.lst"), QByteArray("Buy stamps|||0|\r\n"));
        // Two levels are compared because "../x" would end up in different places: the list in
        // Work would land in the root folder, and Work itself in the home folder.
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Work"});
        QCOMPARE(QDir(m_home->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // Every list name that is taken can be saved under: its save first
    // writes a file whose name is seven characters longer.
    void nameLengths_data()
    {
        // The limit counts UTF-8 bytes. A list name leaves room for ".lst" and seven more
        // characters: 255 - 4 - 7 = 244 bytes. That is 244 plain letters, 122 letters of two bytes
        // or 61 of four. A folder needs no such room and may use all 255.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<int>("most"); // what the message offers; 0 when it fits
        QTest::newRow("list, 244 letters") << QString(244, 'a') << true << 0;
        QTest::newRow("list, 245 letters") << QString(245, 'a') << true << 244;
        QTest::newRow("list, 122 two-byte letters") << QString(122, QChar(0xe9)) << true << 0;
        QTest::newRow("list, 123 two-byte letters") << QString(123, QChar(0xe9)) << true << 122;
        QTest::newRow("list, 61 four-byte letters") << QString::fromUcs4(std::u32string(61, U'\U0001F600').c_str()) << true << 0;
        // 62 letters of four bytes make 248 bytes, over the 244. The message must offer 61,
        // counting whole characters; in QString's UTF-16 units the same text would be 122 long.
        QTest::newRow("list, 62 four-byte letters") << QString::fromUcs4(std::u32string(62, U'\U0001F600').c_str()) << true << 61;
        QTest::newRow("folder, 255 letters") << QString(255, 'a') << false << 0;
        QTest::newRow("folder, 256 letters") << QString(256, 'a') << false << 255;
    }
    // A refused name must come with the longest length that fits. An accepted one is taken all the
    // way through a rename and a save, which shows that the limit leaves enough room for both.
    void nameLengths()
    {
        QFETCH(QString, name);
        QFETCH(bool, isList);
        QFETCH(int, most);
        const QString problem = TaskStore::nameProblem(name, isList);
        QCOMPARE(problem.isEmpty(), most == 0);
        if (most) {
            // The spaces around the number keep 61 from being found inside a longer number such as
            // 611.
            QVERIFY2(problem.contains(QString(" %1 ").arg(most)), qPrintable(problem));
            return;
        }
        QVERIFY(QDir().mkdir(m_root + "/Work"));
        touch(m_root + "/Work/Errands.lst", "Buy stamps|||0|\r\n");
        QString newPath, error;
        QVERIFY2(TaskStore::renameEntry(isList ? m_root + "/Work/Errands.lst" : m_root + "/Work", isList, name, &newPath,
                                        &error),
                 qPrintable(error));
        // After a folder rename the list keeps its name and just its parent changes, so the save
        // goes through the new folder path.
        const QString list = isList ? newPath : newPath + "/Errands.lst";
        QVERIFY2(TaskFile::save(list, {{"Post", "", "", false}}, &error), qPrintable(error));
        QCOMPARE(readBytes(list), QByteArray("Post|||0|\r\n"));
    }

    // Covers the renames that are taken, including a backslash in a name, and those that would hit
    // something already there.
    void renameListsAndFolders()
    {
        QVERIFY(QDir().mkdir(m_root + "/Work"));
        touch(m_root + "/Work/Errands.lst");
        touch(m_root + "/Work/Home.lst");
        QString newPath, error;
        QVERIFY(TaskStore::renameEntry(m_root + "/Work/Errands.lst", true, "Shop \\ Post", &newPath, &error));
        QCOMPARE(newPath, m_root + "/Work/Shop \\ Post.lst");
        QVERIFY(QFileInfo(newPath).isFile());
        // Never onto an existing list or folder.
        QVERIFY(!TaskStore::renameEntry(newPath, true, "Home", &newPath, &error));
        QVERIFY(error.contains("already exists"));
        QVERIFY(QFileInfo(m_root + "/Work/Shop \\ Post.lst").isFile());
        QVERIFY(QDir().mkdir(m_root + "/Empty"));
        // The target is an empty folder on purpose: the POSIX rename() call replaces an empty
        // directory without an error, so the refusal has to come from a check made before it.
        QVERIFY(!TaskStore::renameEntry(m_root + "/Work", false, "Empty", &newPath, &error));
        QVERIFY(QFileInfo(m_root + "/Work/Home.lst").isFile());
        QVERIFY(TaskStore::renameEntry(m_root + "/Work", false, "Job", &newPath, &error));
        QVERIFY(QFileInfo(m_root + "/Job/Home.lst").isFile());
        // The same name is no change at all.
        QVERIFY(TaskStore::renameEntry(m_root + "/Job", false, "Job", &newPath, &error));
    }

    // Root: Errands.lst, Work/ (Plans.lst, Sub/Deep/), Work2/, Home/ (Plans.lst, Sub/).
    void movePlans_data()
    {
        // source and folder are relative to the root, and an empty folder means the root itself.
        // problem holds a part of the expected message, empty where none is expected.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("problem");
        const int move = TaskStore::MovePlan::Move, nothing = TaskStore::MovePlan::Nothing,
                  refused = TaskStore::MovePlan::Refused;
        QTest::newRow("list into a folder") << "Errands.lst" << true << "Work" << move << "";
        QTest::newRow("list into the root") << "Work/Plans.lst" << true << "" << move << "";
        QTest::newRow("folder into a folder") << "Work/Sub/Deep" << false << "Work2" << move << "";
        QTest::newRow("list onto its own folder") << "Errands.lst" << true << "" << nothing << "";
        // Dropping something where it already is counts as Nothing, not Refused, so it carries no
        // message.
        QTest::newRow("folder onto itself") << "Work" << false << "Work" << nothing << "";
        QTest::newRow("folder onto its own folder") << "Work/Sub" << false << "Work" << nothing << "";
        QTest::newRow("folder into its subfolder")
            << "Work" << false << "Work/Sub" << refused << "The folder \"Work\" cannot be moved into one of its own folders.";
        QTest::newRow("folder deeper into itself") << "Work" << false << "Work/Sub/Deep" << refused << "own folders";
        // Work2 begins with the text "Work" but is not inside it. A plain prefix test without the
        // separator would refuse this move.
        QTest::newRow("folder into a name that begins like it") << "Work" << false << "Work2" << move << "";
        QTest::newRow("a list of that name is there")
            << "Work/Plans.lst" << true << "Home" << refused
            << "\"Plans\" cannot be moved: the folder \"Home\" already holds a list of that name.";
        QTest::newRow("a folder of that name is there") << "Work/Sub" << false << "Home" << refused << "a folder of that name";
        // Work2/Sub is a plain file without the list suffix, which a scan would not show, yet it
        // still takes the name.
        QTest::newRow("a plain file of that name is there") << "Home/Sub" << false << "Work2" << refused << "a file of that name";
        QTest::newRow("list gone") << "Gone.lst" << true << "Work" << refused << "\"Gone\" no longer exists.";
        QTest::newRow("folder gone") << "Errands.lst" << true << "Gone" << refused << "The folder \"Gone\" no longer exists.";
    }
    // Builds the same tree for each row and compares the kind and message of the plan.
    void movePlans()
    {
        QFETCH(QString, source);
        QFETCH(bool, isList);
        QFETCH(QString, folder);
        QFETCH(int, kind);
        QFETCH(QString, problem);
        QVERIFY(QDir().mkpath(m_root + "/Work/Sub/Deep"));
        QVERIFY(QDir().mkpath(m_root + "/Work2"));
        QVERIFY(QDir().mkpath(m_root + "/Home/Sub"));
        touch(m_root + "/Errands.lst");
        touch(m_root + "/Work/Plans.lst");
        touch(m_root + "/Home/Plans.lst");
        touch(m_root + "/Work2/Sub", "not a folder");
        const auto in = [this](const QString& p) { return p.isEmpty() ? m_root : m_root + "/" + p; };
        const TaskStore::MovePlan plan = TaskStore::planMove(in(source), isList, in(folder));
        QVERIFY2(int(plan.kind) == kind, qPrintable(plan.problem));
        QVERIFY2(plan.problem.contains(problem), qPrintable(plan.problem));
        // contains("") is true for any text, so this line is what catches a message on a plan that
        // should have none.
        QCOMPARE(plan.problem.isEmpty(), problem.isEmpty());
    }

    // Replaces the old folder's path at the start of another path. It applies to the folder itself
    // and to what lies below it; Work2 merely shares the letters and stays as it is, and an empty
    // path stays empty.
    void pathsFollowAMove()
    {
        const QString work = m_root + "/Work", moved = m_root + "/Home/Work";
        QCOMPARE(TaskStore::followMove(work + "/Plans.lst", work, moved), moved + "/Plans.lst");
        QCOMPARE(TaskStore::followMove(work, work, moved), moved);
        QCOMPARE(TaskStore::followMove(m_root + "/Work2/Plans.lst", work, moved), m_root + "/Work2/Plans.lst");
        QCOMPARE(TaskStore::followMove(QString(), work, moved), QString());
    }

    // A missing priority file gives no value, which differs from a file with no entries. Inserts
    // keep the list sorted without regard to case and refuse empty texts and duplicates such as
    // "high" beside "High".
    void priorityDefaultsAndSortedInsert()
    {
        QVERIFY(!TaskStore::loadPriorities().has_value());
        QStringList entries = TaskStore::defaultPriorities();
        QCOMPARE(entries, (QStringList{"1", "2", "3", "4", "5", "High", "Low", "Top"}));
        QVERIFY(TaskStore::addPriority(entries, "Urgent"));
        QVERIFY(TaskStore::addPriority(entries, "medium"));
        QVERIFY(!TaskStore::addPriority(entries, "high"));
        QVERIFY(!TaskStore::addPriority(entries, ""));
        QCOMPARE(entries, (QStringList{"1", "2", "3", "4", "5", "High", "Low", "medium", "Top", "Urgent"}));
        // "1" to "5" are 0 to 4, then High 5, Low 6, medium 7 and Top 8.
        QCOMPARE(TaskStore::findPriority(entries, "TOP"), 8);
        QCOMPARE(TaskStore::findPriority(entries, "none"), -1);

        QString error;
        QVERIFY(TaskStore::writePriorities(entries, &error));
        QCOMPARE(readBytes(TaskStore::priorityFile()), QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\nHigh\r\nLow\r\nmedium\r\nTop\r\nUrgent\r\n"));
        QCOMPARE(TaskStore::loadPriorities().value(), entries);
    }

    // A failed write must leave the old entries intact. Emptying the file before the new bytes are
    // known to fit would lose High and Low.
    void priorityFileOnAFullDisk()
    {
        touch(TaskStore::priorityFile(), "High\r\nLow\r\n");
        QString error;
        {
            // Lives for the write alone; the block ends before the file is read back.
            FullDisk full;
            QVERIFY(!TaskStore::writePriorities({"High", "Low", "Top"}, &error));
        }
        QVERIFY2(error.contains(TaskStore::priorityFile()) && error.contains("the disk is full"), qPrintable(error));
        QCOMPARE(readBytes(TaskStore::priorityFile()), QByteArray("High\r\nLow\r\n"));
    }

    // The bytes mix CR LF, LF and CR line ends with an empty line. All three ends count, the empty
    // line gives no entry, and the result is sorted on loading.
    void priorityFileIsReadSorted()
    {
        touch(TaskStore::priorityFile(), "b\r\n\r\nA\nc\r");
        QCOMPARE(TaskStore::loadPriorities().value(), (QStringList{"A", "b", "c"}));
    }

    // Checks the defaults, then a round trip through the settings. Optional fields tell "never
    // stored" from a stored value: a last priority of -1 comes back as -1, not as missing.
    void prefs()
    {
        TaskStore::Prefs p = TaskStore::Prefs::load();
        QCOMPARE(p.lastTaskList, 1);
        QVERIFY(!p.lastPriority);
        QVERIFY(!p.columnWidths[0]);
        QVERIFY(!p.onTop);
        QVERIFY(TaskStore::saveClosingPrefs(4, -1, {210, 80, 60}));
        QVERIFY(TaskStore::saveOnTop(true));
        p = TaskStore::Prefs::load();
        QCOMPARE(p.lastTaskList, 4);
        QCOMPARE(p.lastPriority.value(), -1);
        QCOMPARE(p.columnWidths[2].value(), 60);
        QVERIFY(p.onTop);
        QCOMPARE(ReadSetting("Preferences", "Task Column0"), QString("210"));
        // No node selected: the last one stays.
        QVERIFY(TaskStore::saveClosingPrefs(std::nullopt, 2, {1, 2, 3}));
        QCOMPARE(ReadSetting("Preferences", "Last Task List"), QString("4"));
        // The closing preferences and the on-top flag are stored separately, so saving the first
        // leaves the flag alone.
        QCOMPARE(ReadSetting("Preferences", "Task List OnTop"), QString("Yes"));
    }

private:
    // Made anew by init() and released by cleanup(); m_root points into it and is valid just as
    // long.
    std::unique_ptr<TestHome> m_home;
    QString m_root;
};

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestTaskStore)
#include "tst_taskstore.moc"
