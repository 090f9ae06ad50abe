/*
 * Base class for tests that drive the task window as a user would, with real clicks and key
 * presses on its widgets. setUpTree() fills a fresh environment's folder on disk, open() then
 * shows a window on it, and the other helpers reach that window through m_window, so they need
 * open() first. Neither setUpTree() nor tearDown() is a test slot, so a derived test has to call
 * them around each case.
 */
#pragma once

// The Task Lists window's tests share a small task tree and the ways of
// driving the window through its widgets.
#include "common/ToolCommands.h"
#include "support/FileBytes.h"
#include "support/TestEnvironment.h"
#include "tasks/TaskViews.h"
#include "tasks/Unt_task.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

inline const QDateTime kNow(QDate(2003, 1, 14), QTime(10, 0));

class TaskWindowFixture : public QObject
{
protected:
    void setUpTree()
    {
        m_services = &m_env.emplace(kNow).services();
        // Task Folders (0): Errands.lst (1), Work (2): Plans.lst (3).
        m_root = m_env->path() + "/Task Folders";
        QVERIFY(QDir().mkpath(m_root + "/Work"));
        // The rows follow no order of name or date, mix upper and lower case, and "soon" is no
        // date, so every sort has something to decide.
        QVERIFY(writeBytes(m_root + "/Errands.lst",
                           "apple|1/14/2003|2|0|\r\nZed|2/1/2003|Top|1|\r\ncherry|12/1/2002|Low|0|\r\nBanana|soon|1|0|\r\n"));
        QVERIFY(writeBytes(m_root + "/Work/Plans.lst", "Plan A|3/3/2003|High|0|\r\n"));
    }
    void tearDown()
    {
        // The window goes before the environment whose folder it shows. After close() the pointer
        // is already null and the delete does nothing.
        delete m_window.data();
        ToolCommands::table() = {};
        m_env.reset();
    }

    Tfrm_Task* open()
    {
        auto* w = new Tfrm_Task(nullptr);
        m_window = w;
        w->show();
        return w;
    }
    void close(Tfrm_Task* w)
    {
        // The window deletes itself some time after closing, so a guarded pointer is polled while
        // events run.
        QPointer<Tfrm_Task> guard(w);
        w->close();
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(frm_Task, nullptr);
    }
    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < m_window->ListView1->topLevelItemCount(); ++i)
            out << m_window->ListView1->topLevelItem(i)->data(0, Qt::UserRole).toString();
        return out;
    }
    static QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    QTreeWidgetItem* node(const QString& text) const
    {
        const auto found = m_window->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void clickNode(QTreeWidgetItem* item)
    {
        QTreeWidget* tree = m_window->TreeView1;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QCOMPARE(tree->currentItem(), item);
    }
    // Types a name into the open in-place editor of the tree and ends with Enter.
    void typeNewName(const QString& name)
    {
        QTRY_VERIFY(m_window->TreeView1->viewport()->findChild<QLineEdit*>());
        auto* editor = m_window->TreeView1->viewport()->findChild<QLineEdit*>();
        // With the old name selected, the first typed key replaces it.
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!m_window->TreeView1->viewport()->findChild<QLineEdit*>());
    }
    void clickHeader(int column)
    {
        QHeaderView* header = m_window->ListView1->header();
        // The middle of the section keeps clear of its edges, where a press would resize the
        // column.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }


    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    QPointer<Tfrm_Task> m_window;
    QString m_root;
};
