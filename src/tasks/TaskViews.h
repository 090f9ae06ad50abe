#pragma once

#include "tasks/TaskFile.h"
#include "tasks/TaskStore.h"

#include <QFrame>
#include <QPersistentModelIndex>
#include <QTreeWidget>

class DateEdit;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

// The Task Lists window's tree of task folders and lists. Each node keeps
// its kind and the name it has on disk, so paths are built from the names
// themselves while a node's text is being edited.
class TaskFolderTree : public QTreeWidget
{
public:
    explicit TaskFolderTree(QWidget* parent = nullptr);

    QTreeWidgetItem* root() const { return topLevelItem(0); }
    // Empties the tree and fills it from disk under the root "Task Folders".
    void rebuild(const QList<TaskStore::Entry>& entries);
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& name, bool isList);

    static bool isList(const QTreeWidgetItem* node);
    static QString diskName(const QTreeWidgetItem* node);
    // Gives the node a new name, text and disk name alike, and keeps its
    // parent's children sorted.
    void setName(QTreeWidgetItem* node, const QString& name);
    // Puts the disk name back as the node's text.
    void restoreText(QTreeWidgetItem* node);
    // The names from the root down; the disk path (a list with ".lst").
    static QStringList texts(const QTreeWidgetItem* node);
    static QString diskPath(const QTreeWidgetItem* node);
    // Depth-first position in the whole tree (the root is 0), and back.
    int absoluteIndex(const QTreeWidgetItem* node) const;
    QTreeWidgetItem* nodeAt(int absoluteIndex) const;
    // The node after or before one in that order; nothing past the ends.
    QTreeWidgetItem* nextNode(QTreeWidgetItem* node) const;
    QTreeWidgetItem* previousNode(QTreeWidgetItem* node) const;
    QTreeWidgetItem* lastNode() const;
    // A folder shows the open folder image while selected.
    void setFolderImage(QTreeWidgetItem* node, bool selected);
    // True while the tree itself changes a node (icons, names): not an edit.
    bool changingNodes() const { return m_changing; }

    // What a point of the viewport is on: a node's indentation (left of its
    // expand button), the button, the icon, the label, or the row right of
    // the label.
    enum class HitPart { Nowhere, Indent, Button, Icon, Label, RightOfLabel };
    HitPart hitTest(const QPoint& pos, QTreeWidgetItem** node = nullptr) const;
    // The node marked as where a drag would drop, or none.
    void setDropTarget(QTreeWidgetItem* node);
    QTreeWidgetItem* dropTarget() const { return itemFromIndex(m_dropTarget); }
    // Makes a node a child of another folder, sorted among its children; the
    // node keeps its selection and its folders stay open as they were.
    void moveNode(QTreeWidgetItem* node, QTreeWidgetItem* parent);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_changing = false;
    QPersistentModelIndex m_dropTarget;
};

// The task list: one row per task with a check box, the task text on one
// line (the row keeps it as typed), the date and the priority.
class TaskRowList : public QTreeWidget
{
public:
    explicit TaskRowList(QWidget* parent = nullptr);

    // Characters of a field the list shows; the row keeps the whole field.
    static constexpr qsizetype kShownLength = 1000;
    static TaskRow rowOf(const QTreeWidgetItem* item);
    static void fillItem(QTreeWidgetItem* item, const TaskRow& row);
    static QTreeWidgetItem* newItem(const TaskRow& row);
    QList<TaskRow> rows() const;
    void setRows(const QList<TaskRow>& rows);
    // Reorders the rows by the task sort, keeping the current row.
    void sortRows(int column, bool reverse);
    // The selected row, or nothing.
    QTreeWidgetItem* selectedRow() const;
};

// The edit panel of one task, laid over the tree while shown.
class TaskEditPanel : public QFrame
{
public:
    explicit TaskEditPanel(QWidget* parent = nullptr);

    // The priority field's entries (kept sorted by the caller); the typed text stays.
    QStringList priorities() const { return m_priorities; }
    void setPriorities(const QStringList& entries);

    // Characters of a field the panel lays out. A longer field is shown cut
    // and cannot be edited here; the row keeps it whole.
    static constexpr qsizetype kEditableLength = 100000;
    // Fills the fields from a row, or empties them for a new task on a date.
    void showRow(const TaskRow& row);
    void showNew(const QString& date);
    // The row with the fields as they stand; a field shown cut stays as it was.
    TaskRow edited(TaskRow row) const;
    // The priority typed, or nothing while a cut one is shown.
    QString typedPriority() const;

    DateEdit* oph_Date = nullptr;
    QComboBox* cmb_Priority = nullptr;
    QPlainTextEdit* txt_Task = nullptr;
    QPushButton* btn_Folder = nullptr;
    QPushButton* btn_Delete1 = nullptr;
    QPushButton* btn_New1 = nullptr;
    QPushButton* btn_Save = nullptr;

private:
    QStringList m_priorities;
    bool m_cut[3] = {}; // text, date, priority shown cut
};
