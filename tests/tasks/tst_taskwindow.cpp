// The Task Lists window driven through its widgets, on a small task tree.
#include "TaskWindowFixture.h"
#include "common/Settings.h"
#include "support/FullDisk.h"
#include "tasks/TaskStore.h"
#include "tasks/TaskViews.h"
#include "widgets/DateEdit.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

// Drives the Task Lists window through its widgets and compares what it shows with the bytes of
// the list files and the stored settings. The starting tree has the root, the list Errands with
// four tasks, and the folder Work holding the list Plans; counted from the top, these are nodes 0
// to 3. Settings that a test needs at the start are written before open(). Answers to questions
// are queued in m_services before the click that asks, because the question is put and answered
// during that click. Closing and opening again shows what was really stored.
class TestTaskWindow : public TaskWindowFixture
{
    Q_OBJECT

private slots:
    // The tree is set up again before each test and data row, so a test may rename or delete any
    // part of it.
    void init() { setUpTree(); }
    void cleanup() { tearDown(); }

    // Looks the controls up by object name. Other tests reach menu actions through the same
    // findChild() names, so renaming an object breaks those lookups at run time, not at compile
    // time.
    void opensWithItsControls()
    {
        Tfrm_Task* w = open();
        QCOMPARE(w->windowTitle(), QString("Task Lists"));
        QVERIFY(w->isWindow());
        QCOMPARE(frm_Task, w);
        for (const char* name : {"btn_Back", "lbl_List", "btn_Forward", "TreeView1", "pnl_Task", "ListView1",
                                 "btn_Delete", "btn_Edit", "btn_New", "btn_Close", "Memo1", "oph_Date",
                                 "cmb_Priority", "txt_Task", "btn_Folder", "btn_Delete1", "btn_New1", "btn_Save",
                                 "Pop_Folder", "pop_Tasks", "mnu_FolderNew", "mnu_FolderEdit", "mnu_FolderDelete",
                                 "mnu_Exit", "mnu_ListNew", "mnu_ListEdit", "mnu_ListDelete", "mnu_ListPrint",
                                 "mnu_Calendar", "mnu_Alarm", "mnu_Float", "ChronvaleHelp1", "AboutChronvale1",
                                 "CreateAlarmtoremindmeofthistask1"}) {
            QVERIFY2(w->findChild<QObject*>(name), name);
        }
        // The edit panel starts hidden; starting a new task is what brings it up.
        QVERIFY(!w->pnl_Task->isVisible());
        QVERIFY(!w->Memo1->isVisible());
        QVERIFY(w->mnu_ListPrint->isEnabled());
        QVERIFY(!w->mnu_Float->isVisible());
        // The three columns fit the list: it does not scroll sideways.
        for (int c = 0; c < 3; ++c)
            QVERIFY(w->ListView1->columnWidth(c) > 0);
        // The header's length is the sum of the column widths, so this one comparison covers all
        // three.
        QVERIFY(w->ListView1->header()->length() <= w->ListView1->viewport()->width());
        QCOMPARE(items(w->cmb_Priority), (QStringList{"1", "2", "3", "4", "5", "High", "Low", "Top"}));
        QCOMPARE(w->TreeView1->topLevelItem(0)->text(0), QString("Task Folders"));
    }

    // With no other choice made, the window shows node 1 and sorts by text from Z to A. The order
    // goes by character code, where small letters rank above capitals: cherry and apple come
    // before Zed and Banana.
    void opensTheLastListSortedZToA()
    {
        Tfrm_Task* w = open();
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("Errands"));
        QCOMPARE(w->lbl_List->text(), QString("Errands"));
        QCOMPARE(w->openListPath(), m_root + "/Errands.lst");
        QCOMPARE(texts(), (QStringList{"cherry", "apple", "Zed", "Banana"}));
        QVERIFY(w->reverseSort());
        // The first row is in the panel.
        QCOMPARE(w->txt_Task->toPlainText(), QString("cherry"));
        QCOMPARE(w->cmb_Priority->currentText(), QString("Low"));
        QCOMPARE(w->oph_Date->text(), QString("12/1/2002"));
        // The tick stands for the done field, the fourth in a task line.
        QCOMPARE(w->ListView1->topLevelItem(2)->checkState(0), Qt::Checked);
    }

    // The file is changed behind the window as a probe. A reload would show one row, "changed
    // elsewhere", and a save would put the four old rows back into the file; neither may happen.
    void sameListClickedTwiceNeitherSavesNorReloads()
    {
        Tfrm_Task* w = open();
        QVERIFY(writeBytes(m_root + "/Errands.lst", "changed elsewhere|||0|\r\n"));
        clickNode(w->TreeView1->currentItem());
        QCOMPARE(texts(), (QStringList{"cherry", "apple", "Zed", "Banana"}));
        QCOMPARE(readBytes(m_root + "/Errands.lst"), QByteArray("changed elsewhere|||0|\r\n"));
    }

    // Looking, sorting and moving on write nothing: the file keeps its order,
    // its line ends, what other programs put into it and what they add to it
    // while it is shown, and its hard links.
    void viewingAListLeavesItsFileAlone_data()
    {
        // The rows hold what a rewrite would lose or change: done values other than 0 and 1, extra
        // fields, other line ends, empty lines, a missing last line end, and a byte that is not
        // valid UTF-8. rows is the number of tasks shown, so empty lines do not count.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("rows");
        QTest::newRow("done values") << QByteArray("a|||2|\r\nb|||-1|\r\nc|||abc|\r\n") << 3;
        QTest::newRow("extra fields") << QByteArray("a|1/1/2003|1|0|x|y|\r\n") << 1;
        QTest::newRow("order and empty lines") << QByteArray("b|||0|\n\na|||0|") << 2;
        QTest::newRow("CR line ends") << QByteArray("one|||0|\rtwo|||1|\rthree|||0|\r") << 3;
        QTest::newRow("Windows-1252") << QByteArray("Caf\xe9|||0|\r\n") << 1;
    }
    // Goes through sorting, leaving, coming back and closing, each a moment at which a save could
    // slip in, and then expects the file byte for byte.
    void viewingAListLeavesItsFileAlone()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, rows);
        const QString path = m_root + "/Errands.lst";
        const QString link = m_env->path() + "/link.lst";
        QVERIFY(writeBytes(path, file));
        // A hard link, not a symbolic one: both names stand for the same file, so writing through
        // link changes what the window has open.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        Tfrm_Task* w = open();
        QCOMPARE(w->ListView1->topLevelItemCount(), rows);
        QVERIFY(writeBytes(link, file + "late|||0|\r\n")); // another program adds a task meanwhile
        clickHeader(1);
        clickNode(node("Plans"));
        clickNode(node("Errands"));
        close(w);
        QCOMPARE(readBytes(path), file + "late|||0|\r\n");
        // A save that writes a new file and renames it over the old one would give path a new
        // inode and part it from link. Equal inode numbers show that this did not happen.
        struct stat a, b;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &a) == 0 && ::stat(QFile::encodeName(link).constData(), &b) == 0);
        QCOMPARE(a.st_ino, b.st_ino);
    }

    // Opening a list replaces the rows and the open path. Selecting a folder closes the list: the
    // path and rows become empty, while the label shows the folder's name.
    void clickingAnotherListSavesAndOpensIt()
    {
        Tfrm_Task* w = open();
        clickNode(node("Plans"));
        QCOMPARE(w->openListPath(), m_root + "/Work/Plans.lst");
        QCOMPARE(texts(), QStringList{"Plan A"});
        clickNode(node("Work"));
        QCOMPARE(w->openListPath(), QString());
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        QCOMPARE(w->lbl_List->text(), QString("Work"));
    }

    // A change to a list that another program changed meanwhile asks first,
    // and the answer says which of the two is kept.
    void changeOverAnotherProgramsChangeAsks_data()
    {
        // "replace" writes the window's rows, in their shown order and with the new tick, over the
        // other program's file. The other answer drops the tick and shows what the file now holds.
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("replace") << true << QStringList{"cherry", "apple", "Zed", "Banana"}
                                 << QByteArray("cherry|12/1/2002|Low|1|\r\napple|1/14/2003|2|0|\r\n"
                                               "Zed|2/1/2003|Top|1|\r\nBanana|soon|1|0|\r\n");
        QTest::newRow("load again") << false << QStringList{"other"} << QByteArray("other|||0|\r\n");
    }
    void changeOverAnotherProgramsChangeAsks()
    {
        QFETCH(bool, replace);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, file);
        Tfrm_Task* w = open();
        QVERIFY(writeBytes(m_root + "/Errands.lst", "other|||0|\r\n"));
        // Queued before the tick, because ticking saves at once and the question comes up inside
        // setCheckState().
        m_services->answers << (replace ? MsgButton::Yes : MsgButton::No);
        w->ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(m_services->messages.size(), 1);
        QVERIFY(m_services->lastMessage().startsWith("Another program has changed the list \"Errands\""));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        QCOMPARE(texts(), shown);
        QCOMPARE(readBytes(m_root + "/Errands.lst"), file);
        // The file is this window's again: the next change is written unasked.
        QTreeWidgetItem* first = w->ListView1->topLevelItem(0);
        // Toggles instead of setting a fixed state: cherry is ticked after "replace", while the
        // reloaded row is not. Setting the state it already has would change nothing and test no
        // save.
        first->setCheckState(0, first->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        QCOMPARE(m_services->messages.size(), 1);
        QVERIFY(readBytes(m_root + "/Errands.lst").startsWith(shown.first().toUtf8() + "|"));
        QVERIFY(readBytes(m_root + "/Errands.lst") != file);
    }

    // Clicking the current column turns its order round, so the first click here goes from Z to A
    // to A to Z. Choosing the date column begins with the latest date.
    void sortColumns()
    {
        Tfrm_Task* w = open();
        clickHeader(0);
        QCOMPARE(texts(), (QStringList{"Banana", "Zed", "apple", "cherry"}));
        clickHeader(1); // latest first, the unreadable date last
        QCOMPARE(texts(), (QStringList{"Zed", "apple", "cherry", "Banana"}));
        clickHeader(1);
        // The order is turned round for readable dates alone. "soon" cannot be read as a date and
        // stays last both ways.
        QCOMPARE(texts(), (QStringList{"cherry", "apple", "Zed", "Banana"}));
        // Priorities sort as text: 1, 2, Low, Top.
        clickHeader(2);
        QCOMPARE(texts(), (QStringList{"Banana", "apple", "cherry", "Zed"}));
        QCOMPARE(w->sortColumn(), 2);
        // Saving writes the shown order.
        w->btn_Save->click();
        QVERIFY(readBytes(m_root + "/Errands.lst").startsWith("Banana|soon|1|0|\r\napple|"));
    }

    // Leaving the panel with Back takes the typed task instead of dropping it. The new row goes to
    // the end whatever the sort order is, and becomes the current one.
    void newThenBackAddsTheTask()
    {
        Tfrm_Task* w = open();
        w->btn_New->click();
        QVERIFY(w->pnl_Task->isVisible());
        QVERIFY(w->newTaskMode());
        // A new task starts with the date 1/14/2003 filled in and no priority, even though the
        // panel held cherry's values before.
        QCOMPARE(w->oph_Date->text(), QString("1/14/2003"));
        QCOMPARE(w->cmb_Priority->currentText(), QString());
        QTest::keyClicks(w->txt_Task, "Post | letters");
        w->cmb_Priority->setEditText("High");
        w->btn_Folder->click();
        QVERIFY(!w->pnl_Task->isVisible());
        QVERIFY(!w->newTaskMode());
        QCOMPARE(texts().last(), QString("Post | letters"));
        QCOMPARE(w->ListView1->currentItem()->text(0), QString("Post | letters"));
        // "|" separates the fields in the file, so one inside the text is written as "&#124;"; the
        // list still shows the plain character.
        QVERIFY(readBytes(m_root + "/Errands.lst").endsWith("Post &#124; letters|1/14/2003|High|0|\r\n"));
    }

    // With no text there is nothing to add. The window stays in new-task mode with the panel open,
    // so typing can go on.
    void emptyNewThenSaveAddsNothing()
    {
        Tfrm_Task* w = open();
        w->btn_New->click();
        w->btn_Save->click();
        QCOMPARE(w->ListView1->topLevelItemCount(), 4);
        QVERIFY(w->newTaskMode());
        QVERIFY(w->pnl_Task->isVisible());
    }

    // The panel's delete button has two meanings. In new-task mode it keeps the typed task and
    // closes the panel; otherwise it removes the selected row. In both cases the file is written
    // at once.
    void panelDeleteInNewTaskModeSaves()
    {
        Tfrm_Task* w = open();
        w->btn_New->click();
        w->txt_Task->setPlainText("Keep me");
        w->btn_Delete1->click();
        QCOMPARE(texts().last(), QString("Keep me"));
        QVERIFY(!w->pnl_Task->isVisible());
        // No priority was chosen, so its field is empty and two separators follow one another.
        QVERIFY(readBytes(m_root + "/Errands.lst").contains("Keep me|1/14/2003||0|"));
        // Outside new-task mode it deletes the selected task.
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
        w->btn_Delete1->click();
        QCOMPARE(texts(), (QStringList{"apple", "Zed", "Banana", "Keep me"}));
        QVERIFY(!readBytes(m_root + "/Errands.lst").contains("cherry"));
        // Nothing is selected after a delete, so a second click deletes nothing.
        w->btn_Delete->click();
        QCOMPARE(w->ListView1->topLevelItemCount(), 4);
    }

    // The text holds all that could break the line format: a line break, the separator, a
    // backslash and a literal "&#124;". The last must come back as typed and not turn into "|", so
    // the escape itself needs escaping.
    void editingARowAndTextsThatNeedTheEscape()
    {
        Tfrm_Task* w = open();
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1)); // apple
        QCOMPARE(w->txt_Task->toPlainText(), QString("apple"));
        w->txt_Task->setPlainText("apples\nand pears | plums \\ figs &#124;");
        w->btn_Save->click();
        close(w);
        // Opened again so that the row comes from the file and not from memory.
        w = open();
        // The row keeps the full text in its user data, while the visible column shows it on one
        // line with the line break as a space. Code that needs the real text must read the data.
        QCOMPARE(w->ListView1->topLevelItem(1)->data(0, Qt::UserRole).toString(),
                 QString("apples\nand pears | plums \\ figs &#124;"));
        QCOMPARE(w->ListView1->topLevelItem(1)->text(0), QString("apples and pears | plums \\ figs &#124;"));
    }

    // A tick needs no Save button. Just cherry's done field changes, from 0 to 1.
    void tickIsWrittenAtOnce()
    {
        Tfrm_Task* w = open();
        w->ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QVERIFY(readBytes(m_root + "/Errands.lst").startsWith("cherry|12/1/2002|Low|1|\r\n"));
    }

    // The entry is found without regard to case, so "high" removes "High". The whole entry goes,
    // not a single character, and the priority file is rewritten at once.
    void priorityDeleteKeyRemovesTheEntry()
    {
        Tfrm_Task* w = open();
        w->cmb_Priority->setEditText("high");
        QTest::keyClick(w->cmb_Priority, Qt::Key_Delete);
        QCOMPARE(w->cmb_Priority->currentText(), QString());
        QCOMPARE(items(w->cmb_Priority), (QStringList{"1", "2", "3", "4", "5", "Low", "Top"}));
        QCOMPARE(readBytes(TaskStore::priorityFile()), QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\nLow\r\nTop\r\n"));
    }

    // Enter adds the typed text as an entry, stores it, keeps it chosen and moves on to the task
    // text.
    void priorityEnterKeyAddsTheEntry()
    {
        Tfrm_Task* w = open();
        w->activateWindow();
        // A widget has the focus only while its window is active, so without this wait the focus
        // check below could fail by timing.
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->cmb_Priority->setFocus();
        w->cmb_Priority->setEditText("Urgent");
        QTest::keyClick(w->cmb_Priority, Qt::Key_Return);
        QCOMPARE(items(w->cmb_Priority), (QStringList{"1", "2", "3", "4", "5", "High", "Low", "Top", "Urgent"}));
        QCOMPARE(w->cmb_Priority->currentText(), QString("Urgent"));
        QVERIFY(readBytes(TaskStore::priorityFile()).endsWith("Top\r\nUrgent\r\n"));
        // Retries for a while, since the focus may arrive after the key event has been handled.
        QTRY_VERIFY(w->txt_Task->hasFocus());
        close(w);
        w = open();
        QCOMPARE(items(w->cmb_Priority).last(), QString("Urgent"));
    }

    // The arrows walk the tree from top to bottom, going into folders: Errands, Work, Plans, then
    // round to the root. Back takes the same way in reverse. Stopping at a folder closes the open
    // list.
    void arrowsWrapAround()
    {
        Tfrm_Task* w = open();
        w->btn_Forward->click();
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("Work"));
        QCOMPARE(w->openListPath(), QString());
        w->btn_Forward->click();
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("Plans"));
        QCOMPARE(texts(), QStringList{"Plan A"});
        w->btn_Forward->click(); // from the last node to the root
        QCOMPARE(w->TreeView1->currentItem(), w->TreeView1->topLevelItem(0));
        w->btn_Back->click(); // from the root to the last node
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("Plans"));
        w->btn_Back->click();
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("Work"));
    }

    // Nodes are numbered from the root, which is 0, down through the folders, so Plans is 3. There
    // are four nodes, which makes 4 the first number past the end; numbers outside 0 to 3 select
    // the root.
    void lastTaskList_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected");
        QTest::newRow("missing") << "" << "Errands";
        QTest::newRow("a list in a folder") << "3" << "Plans";
        QTest::newRow("number of nodes") << "4" << "Task Folders";
        QTest::newRow("too large") << "99" << "Task Folders";
        QTest::newRow("negative") << "-1" << "Task Folders";
    }
    void lastTaskList()
    {
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        // Has to come before open(), which is when the window picks its first node.
        WriteSetting("Preferences", "Last Task List", stored);
        Tfrm_Task* w = open();
        QCOMPARE(w->TreeView1->currentItem()->text(0), selected);
    }

    // Node 0 is the root, so no list is open and New has to ask first. No leaves disk and panel
    // untouched; Yes creates the list, opens it and goes straight on to a new task.
    void newTaskQuestion()
    {
        WriteSetting("Preferences", "Last Task List", "0");
        Tfrm_Task* w = open();
        m_services->answers << MsgButton::No;
        w->btn_New->click();
        QCOMPARE(m_services->lastMessage(), QString("You currently do not have a Task List selected.\n\r"
                                                    " Would you like to create a new Task List?"));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Question);
        QVERIFY(!QFile::exists(m_root + "/New List.lst"));
        QVERIFY(!w->pnl_Task->isVisible());

        m_services->answers << MsgButton::Yes;
        w->btn_New->click();
        // One question for each of the two clicks: creating the list asks nothing more.
        QCOMPARE(m_services->messages.size(), 2);
        QCOMPARE(w->openListPath(), m_root + "/New List.lst");
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("New List"));
        QVERIFY(w->pnl_Task->isVisible());
        QVERIFY(w->newTaskMode());
        w->txt_Task->setPlainText("First");
        w->btn_Save->click();
        // The new file began as one empty line; the first save replaces it, leaving no empty line
        // before the task.
        QCOMPARE(readBytes(m_root + "/New List.lst"), QByteArray("First|1/14/2003||0|\r\n"));
    }

    // The list is already open under its first name while the new name is being typed, so the
    // rename has to carry the open path along, or the task would be saved to New List.lst.
    void aNewListIsOpenAtOnce()
    {
        Tfrm_Task* w = open();
        w->findChild<QAction*>("mnu_ListNew")->trigger();
        QCOMPARE(w->openListPath(), m_root + "/New List.lst");
        typeNewName("Groceries");
        QCOMPARE(w->lbl_List->text(), QString("Groceries"));
        QCOMPARE(w->openListPath(), m_root + "/Groceries.lst");
        // The empty line in a new list file is not a task.
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        w->btn_New->click(); // no question: a list is open
        QVERIFY(w->pnl_Task->isVisible());
        w->txt_Task->setPlainText("Milk");
        w->btn_Save->click();
        QCOMPARE(readBytes(m_root + "/Groceries.lst"), QByteArray("Milk|1/14/2003||0|\r\n"));
        // Checked after the whole sequence: creating, naming and filling a list asks and reports
        // nothing.
        QVERIFY(m_services->messages.isEmpty());
        // A new folder is what is shown after it: no list stays open behind it.
        w->findChild<QAction*>("mnu_FolderNew")->trigger();
        typeNewName("Shops");
        QCOMPARE(w->lbl_List->text(), QString("Shops"));
        QCOMPARE(w->openListPath(), QString());
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
    }

    // New things go into the selected folder, or beside the selected list. The second new list is
    // made while "New List" is selected, so it lands in the same "New Folder" and gets the next
    // free name, "New List(1)".
    void newFolderAndListNames()
    {
        Tfrm_Task* w = open();
        clickNode(node("Work"));
        w->findChild<QAction*>("mnu_FolderNew")->trigger();
        QVERIFY(QFileInfo(m_root + "/Work/New Folder").isDir());
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("New Folder"));
        w->findChild<QAction*>("mnu_ListNew")->trigger();
        w->findChild<QAction*>("mnu_ListNew")->trigger();
        QCOMPARE(readBytes(m_root + "/Work/New Folder/New List(1).lst"), QByteArray("\r\n"));
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("New List(1)"));
        QCOMPARE(w->TreeView1->currentItem()->parent()->text(0), QString("New Folder"));
    }

    // Follows the open list through its own rename and through that of its folder, after trying
    // names that must be refused.
    void renames()
    {
        Tfrm_Task* w = open();
        QTreeWidgetItem* errands = node("Errands");
        // Calls the edit handler directly to see its result. A refused name gives a message and
        // false, and the node keeps its text, so tree and disk stay in step.
        for (const QString& bad : {QString("../x"), QString("a/b"), QString("."), QString()}) {
            m_services->answers << MsgButton::Ok;
            QVERIFY(!w->TreeView1Edited(errands, bad));
            QVERIFY(m_services->lastMessage().startsWith("Unable to rename the selected list."));
            QCOMPARE(errands->text(0), QString("Errands"));
        }
        QVERIFY(QFile::exists(m_root + "/Errands.lst"));
        // The open list follows its rename; the tree stays sorted.
        errands->setText(0, "Zoo");
        QVERIFY(QFile::exists(m_root + "/Zoo.lst"));
        QCOMPARE(w->openListPath(), m_root + "/Zoo.lst");
        // The root's children are now Work and Zoo. Errands was the first child, so the renamed
        // node has moved behind Work.
        QCOMPARE(w->TreeView1->topLevelItem(0)->child(1)->text(0), QString("Zoo"));
        // A folder holding the open list takes the list's path with it.
        clickNode(node("Plans"));
        // The open list is Plans, inside this folder. Its path must change although its own node
        // was not touched.
        node("Work")->setText(0, "Job");
        QCOMPARE(w->openListPath(), m_root + "/Job/Plans.lst");
        // The tick saves at once, which shows that the new path is really the one written to.
        w->ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(readBytes(m_root + "/Job/Plans.lst"), QByteArray("Plan A|3/3/2003|High|1|\r\n"));
        // The root is never renamed.
        w->TreeView1->setCurrentItem(w->TreeView1->topLevelItem(0));
        m_services->answers << MsgButton::Ok;
        w->findChild<QAction*>("mnu_FolderEdit")->trigger();
        QCOMPARE(m_services->lastMessage(), QString("This Folder may not be renamed."));
    }

    // Deleting a folder while a list is selected means the folder that holds the list, so Plans
    // stands for Work. For Errands that folder would be the root, which is refused.
    void deletingTheFolderOfTheOpenList()
    {
        Tfrm_Task* w = open();
        clickNode(node("Plans"));
        m_services->answers << MsgButton::Yes;
        w->findChild<QAction*>("mnu_FolderDelete")->trigger();
        QVERIFY(!QFileInfo::exists(m_root + "/Work"));
        QVERIFY(!node("Work"));
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        // The open path must go with the folder, or the next save would aim at a folder that no
        // longer exists.
        QCOMPARE(w->openListPath(), QString());
        // A list directly under the root: the root is not deleted.
        clickNode(node("Errands"));
        m_services->answers << MsgButton::Ok;
        w->findChild<QAction*>("mnu_FolderDelete")->trigger();
        QCOMPARE(m_services->lastMessage(), QString("You may not delete this folder."));
        QVERIFY(QFile::exists(m_root + "/Errands.lst"));
    }

    // Three cases in turn: declined, confirmed, and nothing selected. After the deletion no list
    // is open, so the window has no path left under which it could write the file again.
    void deletingLists()
    {
        Tfrm_Task* w = open();
        m_services->answers << MsgButton::No; // declined: nothing changes
        w->findChild<QAction*>("mnu_ListDelete")->trigger();
        QVERIFY(node("Errands"));
        QCOMPARE(w->ListView1->topLevelItemCount(), 4);
        m_services->answers << MsgButton::Yes;
        w->findChild<QAction*>("mnu_ListDelete")->trigger();
        QVERIFY(!QFile::exists(m_root + "/Errands.lst"));
        QVERIFY(!node("Errands"));
        QCOMPARE(w->ListView1->topLevelItemCount(), 0);
        QCOMPARE(w->openListPath(), QString());
        m_services->answers << MsgButton::Ok;
        w->findChild<QAction*>("mnu_ListDelete")->trigger();
        QCOMPARE(m_services->lastMessage(), QString("No list selected!"));
    }

    // Removing the folder while its list is open makes the save fail. The rows must stay, the new
    // one included, since the window now holds the sole copy of them.
    void failedSaveTellsAndKeepsTheRows()
    {
        Tfrm_Task* w = open();
        clickNode(node("Plans"));
        QVERIFY(QDir(m_root + "/Work").removeRecursively());
        m_services->answers << MsgButton::Ok;
        w->btn_New->click();
        w->txt_Task->setPlainText("Plan B");
        w->btn_Save->click();
        QVERIFY(m_services->lastMessage().startsWith("The task list could not be saved"));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Error);
        QCOMPARE(texts(), (QStringList{"Plan A", "Plan B"}));
    }

    // A short list on a full disk: the file stays whole and the user learns why.
    void saveOnAFullDiskTellsWhy()
    {
        Tfrm_Task* w = open();
        clickNode(node("Plans"));
        m_services->answers << MsgButton::Ok;
        w->btn_New->click();
        w->txt_Task->setPlainText("Plan B");
        {
            // Covers just the click that saves; the file is read after the block has ended.
            FullDisk full;
            w->btn_Save->click();
        }
        QVERIFY2(m_services->lastMessage().contains("Plans.lst could not be written: the disk is full"),
                 qPrintable(m_services->lastMessage()));
        // The file still holds its old single task while the window already shows two, so nothing
        // was written in part.
        QCOMPARE(readBytes(m_root + "/Work/Plans.lst"), QByteArray("Plan A|3/3/2003|High|0|\r\n"));
        QCOMPARE(texts(), (QStringList{"Plan A", "Plan B"}));
    }

    // Node 2 is the folder Work, so no list is open at the start and Errands is read for the first
    // time by the click below.
    void unreadableListIsNeverOverwritten()
    {
        WriteSetting("Preferences", "Last Task List", "2");
        Tfrm_Task* w = open();
        QVERIFY(QFile::remove(m_root + "/Errands.lst")); // gone behind the window's back
        m_services->answers << MsgButton::Ok;
        clickNode(node("Errands"));
        QVERIFY(m_services->lastMessage().contains("Errands.lst"));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Error);
        // A failed load leaves no open path. Without that, Save or closing would write the empty
        // rows to disk as a new Errands.lst.
        QCOMPARE(w->openListPath(), QString());
        w->btn_Save->click();
        close(w);
        QVERIFY(!QFile::exists(m_root + "/Errands.lst"));
    }

    // The alarm manager is replaced by a callback that records its arguments: the task's text, a
    // fixed time of 10:00 AM and the task's own date.
    void createAlarmPresetsTheAlarmManager()
    {
        QStringList preset;
        ToolCommands::table().presetAlarm = [&preset](const QString& d, const QString& t, const QString& date) {
            preset = {d, t, date};
        };
        Tfrm_Task* w = open();
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(2));
        w->findChild<QAction*>("CreateAlarmtoremindmeofthistask1")->trigger();
        QCOMPARE(preset, (QStringList{"Zed", "10:00 AM", "2/1/2003"}));
        // Emptied so that an unwanted second call would show.
        preset.clear();
        // Clears the selection but not the current item, so the command has to go by what is
        // selected.
        w->ListView1->clearSelection();
        w->findChild<QAction*>("CreateAlarmtoremindmeofthistask1")->trigger();
        QVERIFY(preset.isEmpty());
    }

    // Closing stores the selected node, the column widths and the priority; the next window starts
    // from them.
    void closeStoresAndReopenRestores()
    {
        Tfrm_Task* w = open();
        clickNode(node("Plans"));
        w->ListView1->setColumnWidth(0, 150);
        w->cmb_Priority->setEditText("Low");
        close(w);
        QCOMPARE(ReadSetting("Preferences", "Last Task List"), QString("3"));
        QCOMPARE(ReadSetting("Preferences", "Task Column0"), QString("150"));
        // The priority is stored as its position in the list: 1 to 5 are 0 to 4, High is 5 and Low
        // is 6. Adding or removing an entry before it changes what the number means.
        QCOMPARE(ReadSetting("Preferences", "Last Priority"), QString("6"));
        QCOMPARE(ReadSetting("Task Window", "Max"), QString("No"));
        w = open();
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("Plans"));
        QCOMPARE(w->ListView1->columnWidth(0), 150);
    }

    // The menu entry is a switch that is stored when used, not on closing, which is why the
    // setting is read while the window is still open.
    void floats()
    {
        Tfrm_Task* w = open();
        w->mnu_Float->trigger();
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(ReadSetting("Preferences", "Task List OnTop"), QString("Yes"));
        close(w);
        w = open();
        QVERIFY(w->mnu_Float->isChecked());
        w->mnu_Float->trigger();
        QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
        QCOMPARE(ReadSetting("Preferences", "Task List OnTop"), QString("No"));
    }

    // A new user's road: a folder, a list in it, three tasks with dates and
    // priorities, one ticked, sorted by date, the list renamed, reopened.
    void newUserRoad()
    {
        WriteSetting("Preferences", "Last Task List", "0");
        Tfrm_Task* w = open();
        // This action and NewTaskList1 are other ways to the commands that the tests above reach
        // through mnu_FolderNew and mnu_ListNew.
        w->findChild<QAction*>("NewFolder1")->trigger();
        typeNewName("Home");
        w->findChild<QAction*>("NewTaskList1")->trigger();
        typeNewName("Chores");
        clickNode(node("Chores"));
        const QList<QStringList> tasks = {{"Wash car", "3/1/2003", "Low"},
                                          {"Pay rent", "2/1/2003", "Top"},
                                          {"Fix tap", "1/20/2003", "High"}};
        for (const QStringList& t : tasks) {
            w->btn_New->click();
            QTest::keyClicks(w->txt_Task, t[0]);
            // Sets the text of the inner line edit directly; Save has to take the date from there
            // even though no key was pressed.
            w->oph_Date->lineEdit()->setText(t[1]);
            w->cmb_Priority->setEditText(t[2]);
            w->btn_Save->click();
        }
        // Leaving after the last save must not add a fourth, empty task.
        w->btn_Folder->click();
        QCOMPARE(texts(), (QStringList{"Wash car", "Pay rent", "Fix tap"}));
        // This tick is the last change to a task, so it fixes the order in the file: Wash car, Pay
        // rent, Fix tap.
        w->ListView1->topLevelItem(1)->setCheckState(0, Qt::Checked);
        // Latest date first happens to match the order of entry; the second click below gives the
        // opposite.
        clickHeader(1);
        QCOMPARE(texts(), (QStringList{"Wash car", "Pay rent", "Fix tap"}));
        clickHeader(1);
        QCOMPARE(texts(), (QStringList{"Fix tap", "Pay rent", "Wash car"}));
        // The list is already open, so this neither reloads nor saves it.
        clickNode(node("Chores"));
        w->findChild<QAction*>("mnu_ListEdit")->trigger();
        typeNewName("Housework");
        QCOMPARE(w->lbl_List->text(), QString("Housework"));
        close(w);
        // Sorting alone changes no task: the file keeps the order of the tick's save.
        QCOMPARE(readBytes(m_root + "/Home/Housework.lst"),
                 QByteArray("Wash car|3/1/2003|Low|0|\r\nPay rent|2/1/2003|Top|1|\r\nFix tap|1/20/2003|High|0|\r\n"));
        w = open();
        QCOMPARE(w->TreeView1->currentItem()->text(0), QString("Housework"));
        // The window is back to sorting by text from Z to A, which gives W, P, F: the same order
        // as in the file.
        QCOMPARE(texts(), (QStringList{"Wash car", "Pay rent", "Fix tap"}));
        QCOMPARE(w->ListView1->topLevelItem(1)->checkState(0), Qt::Checked);
    }

    // The views' viewports get hover, resize and other events besides the mouse's.
    void viewportsTakeOtherEventsThanMouseEvents()
    {
        // Code that watches the viewports for dragging sees these events too. It must check the
        // type before treating one as a mouse event, as a wrong cast would read fields that are
        // not there.
        Tfrm_Task* w = open();
        for (QWidget* viewport : {w->TreeView1->viewport(), w->ListView1->viewport()}) {
            // The events live on the stack, which suits sendEvent(): it delivers at once and takes
            // no ownership, unlike postEvent().
            QHoverEvent hover(QEvent::HoverMove, QPointF(5, 5), QPointF(5, 5), QPointF(4, 4));
            QResizeEvent resize(viewport->size(), viewport->size());
            QEvent leave(QEvent::Leave);
            for (QEvent* event : std::initializer_list<QEvent*>{&hover, &resize, &leave})
                QCoreApplication::sendEvent(viewport, event);
        }
        QCOMPARE(w->dragging(), Tfrm_Task::DragSource::None);
        QCOMPARE(texts(), (QStringList{"cherry", "apple", "Zed", "Banana"}));
    }

    // A task line of megabytes is shown cut, in the list and in the panel,
    // and written back whole.
    void aHugeTaskIsShownCutAndKeptWhole()
    {
        // Three million characters, far beyond both display limits.
        const QByteArray huge(3 * 1000 * 1000, 'x');
        QVERIFY(writeBytes(m_root + "/Errands.lst", "a|||0|\r\n" + huge + "|1/1/2003|1|0|\r\n"));
        Tfrm_Task* w = open();
        // The shown text is cut at the limit and followed by one more character. Text from Z to A
        // puts the row of x before "a".
        QCOMPARE(w->ListView1->topLevelItem(0)->text(0).size(), TaskRowList::kShownLength + 1);
        QCOMPARE(w->txt_Task->toPlainText().size(), TaskEditPanel::kEditableLength + 1);
        // The panel holds just the cut text. Were it editable, saving could put the short text in
        // place of the whole one.
        QVERIFY(w->txt_Task->isReadOnly());
        // Its other fields can still be changed; the text stays whole.
        w->cmb_Priority->setEditText("High");
        w->btn_Save->click();
        // Priority 1 became High and the long text is complete. The rows are written in shown
        // order, so "a" now comes second.
        QCOMPARE(readBytes(m_root + "/Errands.lst"), huge + "|1/1/2003|High|0|\r\na|||0|\r\n");
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1));
        QCOMPARE(w->txt_Task->toPlainText(), QString("a"));
        // Being read-only belongs to the task shown, so it has to be lifted again for a short one.
        QVERIFY(!w->txt_Task->isReadOnly());
    }

    // Two-digit years up to 79 become 20xx and those from 80 on 19xx: 79 gives 2079 and 80 gives
    // 1980.
    void twoDigitYearsFallIn1980To2079()
    {
        Tfrm_Task* w = open();
        w->btn_New->click();
        w->oph_Date->lineEdit()->setText("1/14/79");
        // setText() does not send this signal, and the year is expanded when editing ends, so the
        // test sends it by hand.
        emit w->oph_Date->lineEdit()->editingFinished();
        QCOMPARE(w->oph_Date->text(), QString("1/14/2079"));
        w->oph_Date->lineEdit()->setText("1/14/80");
        emit w->oph_Date->lineEdit()->editingFinished();
        QCOMPARE(w->oph_Date->text(), QString("1/14/1980"));
    }
};

// Creates a full QApplication, which widgets need before the first one is made.
QTEST_MAIN(TestTaskWindow)
#include "tst_taskwindow.moc"
