// Dragging in the Task Lists window with the mouse: tasks onto lists through
// the drop menu, folders and lists onto folders, and the drops that are refused.
#include "support/FileBytes.h"
#include "support/TestEnvironment.h"
#include "tasks/TaskViews.h"
#include "tasks/Unt_task.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

using Part = TaskFolderTree::HitPart;
using Source = Tfrm_Task::DragSource;

} // namespace

// Each case runs between init() and cleanup() on its own folder tree, with open() called inside
// the case so that it can add files first. The drags all end in drag(), which sends press, moves
// and release to the source widget. A task dropped on a list then waits for choose() to pick from
// the menu, while a dropped node is moved or refused at once. Results are checked in the window,
// on disk and in the recorded messages.
class TestTaskDragDrop : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // emplace() replaces any earlier environment, so m_services has to be taken anew for each
        // case.
        m_services = &m_env.emplace(QDateTime(QDate(2003, 1, 14), QTime(10, 0))).services();
        // Task Folders: Errands.lst (open at start), Home/Chores.lst, Work/Plans.lst, Work/Sub/.
        m_root = m_env->path() + "/Task Folders";
        QVERIFY(QDir().mkpath(m_root + "/Home"));
        QVERIFY(QDir().mkpath(m_root + "/Work/Sub"));
        // The ticked task comes first in the file, but the window shows open tasks first. The row
        // order expected after opening is therefore Call Bob, Buy stamps, and a rewritten file can
        // be told from an untouched one by its order.
        QVERIFY(writeBytes(m_root + "/Errands.lst", "Buy stamps|1/14/2003|High|1|\r\nCall Bob|1/15/2003|2|0|\r\n"));
        QVERIFY(writeBytes(m_root + "/Home/Chores.lst", "Wash car|||0|\r\n"));
        QVERIFY(writeBytes(m_root + "/Work/Plans.lst", "Plan A|3/3/2003|High|0|\r\n"));
    }
    void cleanup()
    {
        delete m_window.data();
        // The cursor is judged only after the window is gone, then the loop empties the whole
        // override stack so that one failing case cannot spoil the next.
        const bool cursorGivenBack = !QGuiApplication::overrideCursor();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        m_env.reset();
        // This check comes last because a failing QVERIFY2 returns at once and would skip the
        // clean-up above.
        QVERIFY2(cursorGivenBack, "every drag gave its cursor back");
    }

    void dragStartsPastTheThreshold_data()
    {
        QTest::addColumn<bool>("task");
        QTest::addColumn<QString>("grabbed"); // a node, or a task's text
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<bool>("drags");
        QTest::newRow("task 5 px") << true << "Call Bob" << QPoint(0, 5) << false;
        // The distance counts per axis: 10 px left and 10 px down make 20 px in sum, yet no drag
        // starts. A task needs more than 10 px on one axis.
        QTest::newRow("task 10 px") << true << "Call Bob" << QPoint(-10, 10) << false;
        QTest::newRow("task 11 px down") << true << "Call Bob" << QPoint(0, 11) << true;
        QTest::newRow("task 11 px left") << true << "Call Bob" << QPoint(-11, 0) << true;
        // Nodes start at 4 px on one axis, so 3 px on both is still a click.
        QTest::newRow("node 3 px") << false << "Home" << QPoint(3, -3) << false;
        QTest::newRow("node 4 px") << false << "Home" << QPoint(0, 4) << true;
        // The root does not drag at all, so the same 4 px that move Home leave it a plain click.
        QTest::newRow("root 4 px") << false << "Task Folders" << QPoint(4, 0) << false;
    }
    void dragStartsPastTheThreshold()
    {
        QFETCH(bool, task);
        QFETCH(QString, grabbed);
        QFETCH(QPoint, move);
        QFETCH(bool, drags);
        Tfrm_Task* w = open();
        QWidget* from = task ? w->ListView1->viewport() : w->TreeView1->viewport();
        const QPoint start = task ? rowPoint(grabbed) : labelPoint(node(grabbed));
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        QTest::mouseMove(from, start + move);
        // The state is read between move and release, the only time a drag is under way; the
        // release must bring it back to None.
        QCOMPARE(w->dragging(), drags ? (task ? Source::List : Source::Tree) : Source::None);
        QTest::mouseRelease(from, Qt::LeftButton, {}, start + move);
        QCOMPARE(w->dragging(), Source::None);
        // Short of the threshold the press and release are a plain click.
        if (!task && !drags) {
            QCOMPARE(w->lbl_List->text(), grabbed);
            // Clicking a folder closes the list that was open at start, hence the empty path.
            QCOMPARE(w->openListPath(), QString());
        }
        QVERIFY(!w->pop_Drop->isVisible());
        QCOMPARE(m_services->messages.size(), 0);
    }

    void taskOnAFolderIsRefused()
    {
        Tfrm_Task* w = open();
        dragTask("Call Bob", node("Home"));
        QCOMPARE(m_services->lastMessage(), QString("You may not drop an item here."));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        QVERIFY(!w->pop_Drop->isVisible());
        // Even a refused drop selects the folder under the mouse, while the open list stays
        // Errands. The selected node and the open list may differ, so one cannot stand in for the
        // other.
        QCOMPARE(w->TreeView1->currentItem(), node("Home"));
        QCOMPARE(texts(), (QStringList{"Call Bob", "Buy stamps"}));
        QCOMPARE(w->openListPath(), m_root + "/Errands.lst");
    }

    // "line" is the row expected at the end of Chores.lst without its line break, and "left" holds
    // the tasks still shown in Errands, from top to bottom.
    void moveAndCopyToAnotherList_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("move a ticked task") << "mnu_MoveListItems" << "Buy stamps"
                                            << QByteArray("Buy stamps|1/14/2003|High|1|") << QStringList{"Call Bob"};
        QTest::newRow("move an open task") << "mnu_MoveListItems" << "Call Bob"
                                           << QByteArray("Call Bob|1/15/2003|2|0|") << QStringList{"Buy stamps"};
        QTest::newRow("copy") << "mnu_CopyListItems" << "Buy stamps" << QByteArray("Buy stamps|1/14/2003|High|1|")
                              << QStringList{"Call Bob", "Buy stamps"};
    }
    void moveAndCopyToAnotherList()
    {
        QFETCH(QString, command);
        QFETCH(QString, task);
        QFETCH(QByteArray, line);
        QFETCH(QStringList, left);
        Tfrm_Task* w = open();
        dragTask(task, node("Chores"));
        choose(qPrintable(command));
        // The dropped task is appended behind Wash car with all its fields, the tick included, so
        // moving Buy stamps keeps its final 1.
        QCOMPARE(readBytes(m_root + "/Home/Chores.lst"), "Wash car|||0|\r\n" + line + "\r\n");
        QCOMPARE(texts(), left);
        // A move writes the open list at once, not at some later save; a copy leaves it alone.
        QByteArray shown;
        for (const QTreeWidgetItem* item : rowItems())
            shown += TaskFile::formatLine(TaskRowList::rowOf(item)).toUtf8() + "\r\n";
        // For a copy the expected bytes are those init() wrote, with Buy stamps first. The window
        // shows Call Bob first, so a needless save would change the order and fail here.
        if (command == "mnu_CopyListItems")
            shown = "Buy stamps|1/14/2003|High|1|\r\nCall Bob|1/15/2003|2|0|\r\n";
        QCOMPARE(readBytes(m_root + "/Errands.lst"), shown);
        // The drop node is selected; the open list is still the one shown.
        QCOMPARE(w->TreeView1->currentItem(), node("Chores"));
        QCOMPARE(w->openListPath(), m_root + "/Errands.lst");
        QCOMPARE(w->lbl_List->text(), QString("Errands"));
    }

    // The drop selects its target before the menu is answered, and cancelling does not take that
    // back; only the tasks stay where they were.
    void cancelMenuLeavesTheListSelected()
    {
        Tfrm_Task* w = open();
        dragTask("Call Bob", node("Plans"));
        choose("CancelMenu3");
        QCOMPARE(w->TreeView1->currentItem(), node("Plans"));
        QCOMPARE(readBytes(m_root + "/Work/Plans.lst"), QByteArray("Plan A|3/3/2003|High|0|\r\n"));
        QCOMPARE(texts(), (QStringList{"Call Bob", "Buy stamps"}));
        QCOMPARE(w->openListPath(), m_root + "/Errands.lst");
    }

    void copyAndMoveOntoTheOpenList()
    {
        Tfrm_Task* w = open();
        dragTask("Call Bob", node("Errands"));
        choose("mnu_MoveListItems"); // to where it is: nothing changes
        QCOMPARE(texts(), (QStringList{"Call Bob", "Buy stamps"}));
        dragTask("Call Bob", node("Errands"));
        choose("mnu_CopyListItems"); // the copy joins the rows shown
        // The copy goes to the end, below the ticked task, and the rows are not sorted again for
        // it.
        QCOMPARE(texts(), (QStringList{"Call Bob", "Buy stamps", "Call Bob"}));
        close(w);
        // Closing saves the rows in the order shown, so Call Bob now leads the file although it
        // was second when read.
        QCOMPARE(readBytes(m_root + "/Errands.lst"),
                 QByteArray("Call Bob|1/15/2003|2|0|\r\nBuy stamps|1/14/2003|High|1|\r\nCall Bob|1/15/2003|2|0|\r\n"));
    }

    void movingFoldersAndLists()
    {
        Tfrm_Task* w = open();
        dragNode(node("Errands"), node("Home"));
        QVERIFY(!QFile::exists(m_root + "/Errands.lst"));
        QCOMPARE(readBytes(m_root + "/Home/Errands.lst").left(10), QByteArray("Buy stamps"));
        QCOMPARE(node("Errands")->parent(), node("Home"));
        // The moved node takes its place by name among the children instead of being put last by
        // chance of the drop.
        QCOMPARE(children(node("Home")), (QStringList{"Chores", "Errands"}));
        // The open list went with it: the next save lands at its new place.
        QCOMPARE(w->openListPath(), m_root + "/Home/Errands.lst");
        // Row 0 is Call Bob. Ticking it saves at once and turns its last field from 0 to 1, which
        // shows where the window now writes.
        w->ListView1->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QVERIFY(!QFile::exists(m_root + "/Errands.lst"));
        QVERIFY(readBytes(m_root + "/Home/Errands.lst").startsWith("Call Bob|1/15/2003|2|1|"));

        // A folder moves with everything in it, also onto the root.
        node("Sub")->setExpanded(false);
        dragNode(node("Home"), node("Work"));
        QVERIFY(QFileInfo(m_root + "/Work/Home/Errands.lst").isFile());
        // Here the open list is moved indirectly, two levels down, so its path has to follow a
        // move of its parent folder too.
        QCOMPARE(w->openListPath(), m_root + "/Work/Home/Errands.lst");
        QCOMPARE(children(node("Work")), (QStringList{"Home", "Plans", "Sub"}));
        QVERIFY(node("Home")->isExpanded()); // it stays open as it was
        QVERIFY(!node("Sub")->isExpanded());
        dragNode(node("Plans"), w->TreeView1->topLevelItem(0));
        QVERIFY(QFileInfo(m_root + "/Plans.lst").isFile());
        QCOMPARE(children(w->TreeView1->topLevelItem(0)), (QStringList{"Plans", "Work"}));
        QCOMPARE(m_services->messages.size(), 0);
        close(w);
        // Closing may save once more, and that must not bring the file back at its first place.
        QVERIFY(!QFile::exists(m_root + "/Errands.lst"));
    }

    // Where on a folder's row a drop takes: its label, its icon or the
    // indentation left of it; not right of the label, nor its expand button.
    void hitTestRule_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("moves");
        QTest::newRow("label") << "Sub" << int(Part::Label) << true;
        QTest::newRow("icon") << "Sub" << int(Part::Icon) << true;
        QTest::newRow("indentation") << "Sub" << int(Part::Indent) << true;
        QTest::newRow("right of the label") << "Sub" << int(Part::RightOfLabel) << false;
        QTest::newRow("expand button") << "Work" << int(Part::Button) << false;
        QTest::newRow("below the last node") << "" << int(Part::Nowhere) << false;
    }
    // Each row turns a part into a point, checks that hitTest() names the same part, and only then
    // drags Chores there. A wrong point thus fails before the drop rule is judged.
    void hitTestRule()
    {
        QFETCH(QString, target);
        QFETCH(int, part);
        QFETCH(bool, moves);
        Tfrm_Task* w = open();
        QPoint to;
        if (target.isEmpty()) {
            // Sub is the last node in the expanded tree, so 20 px under its row is empty space.
            // The next check makes sure the point still lies inside the viewport, otherwise the
            // drop would leave the tree.
            to = QPoint(30, w->TreeView1->visualItemRect(node("Sub")).bottom() + 20);
            QVERIFY(to.y() < w->TreeView1->viewport()->height());
        } else {
            const QRect cell = w->TreeView1->visualItemRect(node(target));
            const int y = cell.center().y();
            switch (Part(part)) {
            case Part::Label: to = labelPoint(node(target)); break;
            // The item rectangle begins at the icon. With a 16 px icon this is 10 px in, whereas
            // labelPoint() goes 34 px in.
            case Part::Icon: to = QPoint(cell.left() + iconWidth() / 2 + 2, y); break;
            case Part::Indent: to = QPoint(2, y); break;
            // The expand button sits in the indentation step just left of the item rectangle, so
            // half a step back hits its middle.
            case Part::Button: to = QPoint(cell.left() - w->TreeView1->indentation() / 2, y); break;
            // The item rectangle runs to the end of the column, not of the text, so its right end
            // is blank for a short name like Sub.
            default: to = QPoint(cell.right() - 4, y); break;
            }
        }
        QCOMPARE(int(w->TreeView1->hitTest(to)), part);
        dragNode(node("Chores"), to);
        QCOMPARE(QFile::exists(m_root + "/Work/Sub/Chores.lst"), moves);
        QCOMPARE(QFile::exists(m_root + "/Home/Chores.lst"), !moves);
        QCOMPARE(node("Chores")->parent(), moves ? node("Sub") : node("Home"));
        // A drop that misses is ignored without a message, unlike a drop on a list, which is
        // refused with one.
        QCOMPARE(m_services->messages.size(), 0);
    }

    // Refused drops and drops onto where a node already is change nothing.
    void dropsThatChangeNothing_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // An empty message marks a drop that leaves the node where it already is; these pass
        // silently, and only real refusals speak up.
        QTest::newRow("list onto its own folder") << "Plans" << "Work" << "";
        QTest::newRow("folder onto itself") << "Work" << "Work" << "";
        QTest::newRow("folder onto its own folder") << "Work" << "Task Folders" << "";
        QTest::newRow("folder onto its subfolder")
            << "Work" << "Sub" << "The folder \"Work\" cannot be moved into one of its own folders.";
        QTest::newRow("list onto a list") << "Plans" << "Chores" << "You may not drop an item here.";
        QTest::newRow("folder onto a list") << "Home" << "Errands" << "You may not drop an item here.";
        QTest::newRow("a list of that name is there")
            << "Errands" << "Work" << "\"Errands\" cannot be moved: the folder \"Work\" already holds a list of that name.";
    }
    void dropsThatChangeNothing()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(QString, message);
        // This puts a second node called Errands in the tree. node() returns the first match, the
        // one right below the root, so the last data row drags that one towards its namesake in
        // Work.
        QVERIFY(writeBytes(m_root + "/Work/Errands.lst", "Other|||0|\r\n"));
        Tfrm_Task* w = open();
        // Both states are taken after opening, so that anything the window does at start is not
        // blamed on the drag.
        const QStringList disk = diskState(), tree = treeState();
        dragNode(node(dragged), node(target));
        QCOMPARE(m_services->lastMessage(), message);
        QCOMPARE(diskState(), disk);
        QCOMPARE(treeState(), tree);
        QCOMPARE(w->openListPath(), m_root + "/Errands.lst");
    }

    void dropsElsewhereDoNothing()
    {
        Tfrm_Task* w = open();
        const QStringList disk = diskState();
        // A task onto the task list itself, or out of the window.
        dragTask("Call Bob", w->ListView1->viewport(), rowPoint("Buy stamps"));
        // The release goes to the task list, which holds the mouse, so the Close button beneath
        // the pointer is not clicked and the window stays open for the next steps.
        dragTask("Call Bob", w->btn_Close, QPoint(5, 5));
        // A node onto the task list.
        dragNode(node("Home"), w->ListView1->viewport(), rowPoint("Buy stamps"));
        // A task onto the tree while the edit panel covers it.
        w->btn_Edit->click();
        QVERIFY(w->pnl_Task->isVisible());
        dragTask("Call Bob", w->TreeView1->viewport(), labelPoint(node("Chores")));
        QVERIFY(!w->pop_Drop->isVisible());
        QCOMPARE(m_services->messages.size(), 0);
        QCOMPARE(diskState(), disk);
        QCOMPARE(texts(), (QStringList{"Call Bob", "Buy stamps"}));
    }

    void escapeEndsADrag()
    {
        Tfrm_Task* w = open();
        QWidget* from = w->TreeView1->viewport();
        const QPoint start = labelPoint(node("Errands"));
        const QPoint end = labelPoint(node("Home"));
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        QTest::mouseMove(from, end);
        QCOMPARE(w->dragging(), Source::Tree);
        QCOMPARE(w->TreeView1->dropTarget(), node("Home"));
        // Escape comes while the button is still down. It must clear the drag and the marked
        // target at once, so that the release over Home afterwards finds nothing to drop.
        QTest::keyClick(w->TreeView1, Qt::Key_Escape);
        QCOMPARE(w->dragging(), Source::None);
        QCOMPARE(w->TreeView1->dropTarget(), nullptr);
        QTest::mouseRelease(from, Qt::LeftButton, {}, end);
        QVERIFY(QFile::exists(m_root + "/Errands.lst"));
        QCOMPARE(node("Errands")->parent(), w->TreeView1->topLevelItem(0));
    }

    // A new user drags a task into another list and opens that list to find
    // it there, then drags that list into another folder and finds it after
    // reopening the window.
    void newUserDragsATaskAndAList()
    {
        Tfrm_Task* w = open();
        dragTask("Buy stamps", node("Plans"));
        choose("mnu_MoveListItems");
        clickNode(node("Plans"));
        QCOMPARE(w->lbl_List->text(), QString("Plans"));
        QCOMPARE(texts(), (QStringList{"Plan A", "Buy stamps"}));
        // The tick travels with the task: Buy stamps is in row 1 below the open task Plan A.
        QCOMPARE(w->ListView1->topLevelItem(1)->checkState(0), Qt::Checked);
        dragNode(node("Plans"), node("Home"));
        QCOMPARE(node("Plans")->parent(), node("Home"));
        // Plans is still the open list after its move, so the new task must be saved under Home
        // and not recreate Work/Plans.lst, as the last line checks.
        w->btn_New->click();
        w->txt_Task->setPlainText("Post letters");
        w->btn_Save->click();
        close(w);
        w = open();
        // The reopened window comes back to the list used last, found at its new place in the
        // tree.
        QCOMPARE(w->TreeView1->currentItem(), node("Plans"));
        QCOMPARE(w->TreeView1->currentItem()->parent(), node("Home"));
        QCOMPARE(texts(), (QStringList{"Post letters", "Plan A", "Buy stamps"}));
        clickNode(node("Errands"));
        QCOMPARE(texts(), QStringList{"Call Bob"});
        QVERIFY(!QFileInfo::exists(m_root + "/Work/Plans.lst"));
    }

private:
    Tfrm_Task* open()
    {
        auto* w = new Tfrm_Task(nullptr);
        m_window = w;
        w->resize(300, 560); // room for every node
        w->show();
        w->TreeView1->expandAll();
        // Every node in sight, so points on them are where the user sees them.
        TaskFolderTree* tree = w->TreeView1;
        // QVERIFY returns without a value when it fails, which a function returning a pointer does
        // not allow, so it sits in a lambda. A failure is recorded, but open() still returns the
        // window.
        [tree] { QVERIFY(tree->visualItemRect(tree->lastNode()).bottom() < tree->viewport()->height()); }();
        return w;
    }
    // The window deletes itself after closing, possibly only once events run, so the wait is
    // needed before a case reads the saved files or opens another window.
    void close(Tfrm_Task* w)
    {
        QPointer<Tfrm_Task> guard(w);
        w->close();
        QTRY_VERIFY(guard.isNull());
    }
    // Gives the first node with exactly this text at any depth, or null. Cases look nodes up again
    // after a drag instead of keeping pointers across it.
    QTreeWidgetItem* node(const QString& text) const
    {
        const auto found = m_window->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Keeps the order of the tree, so comparing the result also checks how the children are
    // sorted.
    static QStringList children(QTreeWidgetItem* parent)
    {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i)
            out << parent->child(i)->text(0);
        return out;
    }
    QList<QTreeWidgetItem*> rowItems() const
    {
        QList<QTreeWidgetItem*> out;
        for (int i = 0; i < m_window->ListView1->topLevelItemCount(); ++i)
            out << m_window->ListView1->topLevelItem(i);
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const QTreeWidgetItem* item : rowItems())
            out << TaskRowList::rowOf(item).text;
        return out;
    }
    // A point on a node's label: a few pixels into its text.
    QPoint labelPoint(QTreeWidgetItem* item) const
    {
        const QRect cell = m_window->TreeView1->visualItemRect(item);
        // The text starts a small gap after the icon, so icon width plus 18 px lands on its first
        // letters. Even a short name like Sub is hit and not the blank space behind it.
        return QPoint(cell.left() + iconWidth() + 18, cell.center().y());
    }
    int iconWidth() const { return m_window->TreeView1->style()->pixelMetric(QStyle::PM_SmallIconSize); }
    // With two rows of the same text the upper one is taken. A text that is not shown gives the
    // point (0, 0), so the name must be one of the rows.
    QPoint rowPoint(const QString& task) const
    {
        for (QTreeWidgetItem* item : rowItems()) {
            if (TaskRowList::rowOf(item).text == task)
                return m_window->ListView1->visualItemRect(item).center();
        }
        return {};
    }
    void clickNode(QTreeWidgetItem* item)
    {
        QTest::mouseClick(m_window->TreeView1->viewport(), Qt::LeftButton, {}, labelPoint(item));
        QCOMPARE(m_window->TreeView1->currentItem(), item);
    }
    // Presses at start, moves past the threshold, then over the point of the
    // target widget and lets go there; the source widget has the mouse all along.
    void drag(QWidget* from, const QPoint& start, QWidget* over, const QPoint& end)
    {
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        // 12 px down passes both thresholds, more than 10 px for tasks and 4 px for nodes, so the
        // drag is under way before the pointer reaches its target.
        QTest::mouseMove(from, start + QPoint(0, 12));
        // The source widget expects its own coordinates, so the target point goes through screen
        // coordinates. It may then be negative or beyond the source's size; within one widget it
        // stays equal to "end".
        const QPoint to = from->mapFromGlobal(over->mapToGlobal(end));
        QTest::mouseMove(from, to);
        QTest::mouseRelease(from, Qt::LeftButton, {}, to);
    }
    void dragTask(const QString& task, QWidget* over, const QPoint& end)
    {
        // rowPoint() measures after this, so the press falls on a row that is in view at the top
        // of the list.
        m_window->ListView1->scrollToTop();
        drag(m_window->ListView1->viewport(), rowPoint(task), over, end);
    }
    void dragTask(const QString& task, QTreeWidgetItem* target)
    {
        dragTask(task, m_window->TreeView1->viewport(), labelPoint(target));
    }
    void dragNode(QTreeWidgetItem* item, QWidget* over, const QPoint& end)
    {
        drag(m_window->TreeView1->viewport(), labelPoint(item), over, end);
    }
    void dragNode(QTreeWidgetItem* item, const QPoint& end) { dragNode(item, m_window->TreeView1->viewport(), end); }
    void dragNode(QTreeWidgetItem* item, QTreeWidgetItem* target) { dragNode(item, labelPoint(target)); }
    // Clicks an item of the drop menu as the user would.
    void choose(const char* name)
    {
        QMenu* menu = m_window->pop_Drop;
        // The menu may open only after the release has been handled, so it is waited for. Callers
        // must have dropped a task on a list before.
        QTRY_VERIFY(menu->isVisible());
        QAction* action = menu->findChild<QAction*>(name);
        QVERIFY2(action, name);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    }
    // Every file and folder below the root with the files' contents.
    QStringList diskState() const
    {
        QStringList out;
        // Hidden entries count as well, so a stray temporary file would show up as a difference.
        QDirIterator it(m_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // An entry looks like "/Home/Chores.lst=Wash car|||0|" plus its line break, so a
            // changed name, place or content all alter the list.
            out << path.mid(m_root.size()) + "=" + QString::fromUtf8(readBytes(path));
        }
        // The directory iterator promises no order; without sorting, two equal states could
        // compare as different.
        out.sort();
        return out;
    }
    // Not sorted, unlike diskState(): the order of the nodes is part of what must stay the same.
    // Selection and expansion are not recorded.
    QStringList treeState() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(m_window->TreeView1); *it; ++it)
            out << TaskFolderTree::texts(*it).join('\\');
        return out;
    }

    std::optional<TestEnvironment> m_env;
    // Points into m_env and is valid only from init() until cleanup() resets it.
    TestServices* m_services = nullptr;
    // Turns null by itself when a closed window is deleted, so cleanup() cannot delete it twice.
    QPointer<Tfrm_Task> m_window;
    QString m_root;
};

QTEST_MAIN(TestTaskDragDrop)
#include "tst_taskdragdrop.moc"
