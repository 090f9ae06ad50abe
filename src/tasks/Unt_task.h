#pragma once

#include "tasks/TaskDragController.h"
#include "tasks/TaskFile.h"
#include "tasks/TaskStore.h"
#include "widgets/ToolForm.h"

class DateEdit;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TaskEditPanel;
class TaskFolderTree;
class TaskRowList;
class QTreeWidgetItem;

// The Task Lists window: the tree of task folders and lists above the tasks
// of the open list, with an edit panel for one task laid over the tree.
class Tfrm_Task : public ToolForm
{
    Q_OBJECT

public:
    // A top-level window with its own taskbar entry; it goes when its owner goes.
    explicit Tfrm_Task(QWidget* owner = nullptr);
    ~Tfrm_Task() override;

    // The list whose tasks are shown (its file path), or empty.
    QString openListPath() const { return m_list.path(); }
    int sortColumn() const { return m_sortColumn; }
    bool reverseSort() const { return m_reverse; }
    bool newTaskMode() const { return m_newTask; }
    // The task list's rows in display order.
    QList<TaskRow> taskRows() const;

    // The task store's operations on this window's tree and rows.
    void LoadFolders();
    bool LoadList();
    // Writes the rows shown when they hold a change, or changed says they do now.
    bool SaveList(bool changed = false);
    bool SavePriorities();
    void NewFolder();
    void NewList();
    void DeleteFolder();
    void DeleteList();
    // Renames a node to the text typed for it; false (old text kept) when refused.
    bool TreeView1Edited(QTreeWidgetItem* node, const QString& text);

    // Handlers.
    void FormShow() override;
    void FormClose() override;
    void TreeView1Click();
    void btn_BackClick();
    void btn_ForwardClick();
    void ListView1Click();
    void ListView1DblClick();
    void ListView1ColumnClick(int column);
    void btn_NewClick();
    void btn_SaveClick();
    void btn_FolderClick();
    void btn_Delete1Click();
    void btn_DeleteClick();
    void cmb_PriorityDeleteKey();
    void cmb_PriorityEnterKey();
    void mnu_FolderEditClick();
    void mnu_ListEditClick();
    void mnu_EditClick();
    void mnu_DeleteClick();
    void mnu_CalendarClick();
    void mnu_AlarmClick();
    void mnu_FloatClick();
    void mnu_ListPrintClick();
    void ChronvaleHelp1Click();
    void AboutChronvale1Click();
    void CreateAlarmtoremindmeofthistask1Click();

    // Dragging tasks onto lists and folders or lists onto folders.
    using DragSource = TaskDragController::Source;
    DragSource dragging() const { return m_drag->dragging(); }
    void mnu_MoveListItemsClick();
    void mnu_CopyListItemsClick();

    QToolButton* btn_Back = nullptr;
    QLabel* lbl_List = nullptr;
    QToolButton* btn_Forward = nullptr;
    TaskFolderTree* TreeView1 = nullptr;
    QWidget* pnl_Task = nullptr;
    DateEdit* oph_Date = nullptr;
    QComboBox* cmb_Priority = nullptr;
    QPlainTextEdit* txt_Task = nullptr;
    QPushButton* btn_Folder = nullptr;
    QPushButton* btn_Delete1 = nullptr;
    QPushButton* btn_New1 = nullptr;
    QPushButton* btn_Save = nullptr;
    TaskRowList* ListView1 = nullptr;
    QPushButton* btn_Delete = nullptr;
    QPushButton* btn_Edit = nullptr;
    QPushButton* btn_New = nullptr;
    QPushButton* btn_Close = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QMenu* Pop_Folder = nullptr;
    QMenu* pop_Tasks = nullptr;
    QMenu* pop_Drop = nullptr;
    QAction* mnu_Float = nullptr;
    QAction* mnu_ListPrint = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus(QMenuBar* bar);
    void selectNode(QTreeWidgetItem* node);
    void startRename(QTreeWidgetItem* node);
    QTreeWidgetItem* folderOfSelection() const;
    void clearTaskList();
    void showPanel(bool show);
    void taskDroppedOn(QTreeWidgetItem* node, const QPoint& globalPos);
    void nodeDroppedOn(QTreeWidgetItem* node, QTreeWidgetItem* target);
    void moveNodeInto(QTreeWidgetItem* node, QTreeWidgetItem* folder);
    void carryTask(bool move);
    bool isOpenList(const QString& path) const;

    TaskListFile m_list;
    TaskEditPanel* m_panel = nullptr;
    int m_sortColumn = 0;
    bool m_reverse = true;
    bool m_newTask = false;
    bool m_editPending = false;
    bool m_filling = false;  // rows or tree being rebuilt: no handler runs
    bool m_selecting = false; // the tree's selection is being set by a command
    TaskDragController* m_drag = nullptr;
};

// The live Task Lists window, or nullptr.
extern Tfrm_Task* frm_Task;
