/*
 * Drives the real About box through its modal loop. Each test queues a zero timer and then calls
 * ShowAboutBox; the timer fires inside the box's event loop, where the lambda finds the active
 * modal widget, acts on it, records what it saw in locals and closes the box. The checks run after
 * ShowAboutBox has returned, on those locals. Each test gets a new environment from init, and
 * cleanup takes down a help window left open.
 */
#include "about/Unt_about.h"
#include "support/TestEnvironment.h"
#include "version.h"
#include "widgets/HelpViewer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// The real help window behind the scripted services.
class HelpWindowServices : public TestServices
{
public:
    // The scripted step still runs, and the real viewer is opened after it.
    void openHelp(const QString& helpFile, const QString& keyword) override
    {
        TestServices::openHelp(helpFile, keyword);
        HelpViewer::showHelp(helpFile, keyword);
    }
};

// A click as the window system delivers it, so a window blocked by a modal
// dialog does not get it.
void clickThroughWindow(QWidget* widget, QPoint at)
{
    // The event goes to the top-level QWindow rather than to the widget, so the point must first
    // be mapped to window coordinates. The window needs a native handle by then, which it has once
    // shown.
    QWindow* window = widget->window()->windowHandle();
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // emplace() destroys a leftover environment before building the new one, and m_services
        // points into it.
        m_services = &m_env.emplace().services();
        // The help file stays empty here; the test that needs topics opens it again with
        // WriteOnly, which truncates it.
        QFile help(m_env->path() + "/chronvale.hlp");
        QVERIFY(help.open(QIODevice::WriteOnly));
    }

    // The viewer goes first, while the environment it was opened in still exists. Deleting a null
    // pointer does nothing when no help was opened.
    void cleanup() { delete HelpViewer::current(); m_env.reset(); }

    void showsNameAndVersionModally()
    {
        QWidget owner;
        QString caption, name, version;
        bool modal = false;
        // Becomes null when the box is deleted, which lets the last check see that it has gone.
        QPointer<Tfrm_About> box;
        // Must be queued before ShowAboutBox, which holds this function until the box closes.
        QTimer::singleShot(0, [&] {
            box = qobject_cast<Tfrm_About*>(QApplication::activeModalWidget());
            if (!box)
                return;
            modal = box->isModal();
            caption = box->windowTitle();
            name = box->findChild<QLabel*>("lbl_Name")->text();
            version = box->findChild<QLabel*>("lbl_Version")->text();
            QTest::mouseClick(box->findChild<QPushButton*>("btn_Close"), Qt::LeftButton);
        });
        ShowAboutBox(&owner);
        QVERIFY(modal);
        QCOMPARE(caption, QString("About Chronvale"));
        QCOMPARE(name, QString("Chronvale"));
        QVERIFY(version.contains(CHRONVALE_VERSION));
        QTRY_VERIFY(!box); // frees itself once closed
    }

    void helpOpensContentsAndKeepsTheBox()
    {
        QWidget owner;
        // Starts as false, so a box that never appeared fails the check below.
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            auto* box = QApplication::activeModalWidget();
            if (!box)
                return;
            QTest::mouseClick(box->findChild<QPushButton*>("btn_Help"), Qt::LeftButton);
            // Noted before close(), to show that the help button did not end the box.
            stillOpen = box->isVisible();
            box->close();
        });
        ShowAboutBox(&owner);
        QVERIFY(stillOpen);
        QCOMPARE(m_services->helpKeywords, QStringList{"Contents"});
    }

    // Opened from the tray, its owner is the hidden main object.
    void opensCentredOnTheScreen()
    {
        QWidget hiddenOwner;
        QPoint centre;
        bool placed = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                centre = box->frameGeometry().center();
                placed = box->testAttribute(Qt::WA_Moved);
                box->close();
            }
        });
        ShowAboutBox(&hiddenOwner);
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // The distance adds both axes: one pixel off in x and one in y gives 2 and passes, which
        // leaves room for rounding.
        QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
                 qPrintable(QString("centre at %1,%2").arg(centre.x()).arg(centre.y())));
        // Only a position the program chose itself is kept by the window
        // manager; Qt's own guess for a dialog is left to it.
        QVERIFY(placed);
    }

    // The help the box opens takes clicks while the box is still open.
    void helpWindowTakesClicksWhileTheBoxIsOpen()
    {
        QFile help(m_env->path() + "/chronvale.hlp");
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.write("@topic Welcome\n@keywords Contents\n<p>Hello.</p>\n"
                   "@topic Alarms\n@keywords Alarms\n<p>Alarms.</p>\n");
        help.close();
        // The pointer is taken anew, because the earlier services object has been replaced.
        m_services = &m_env->replaceServices(std::make_unique<HelpWindowServices>());
        QWidget owner;
        owner.show();
        // Topics are numbered from 0, so -2 cannot be mistaken for a result if no viewer opens.
        int shownBefore = -2, shownAfter = -2;
        bool boxOpen = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            QTest::mouseClick(box->findChild<QPushButton*>("btn_Help"), Qt::LeftButton);
            HelpViewer* viewer = HelpViewer::current();
            if (viewer) {
                // A click sent through the window system needs a window that is already on screen.
                QTest::qWaitForWindowExposed(viewer);
                shownBefore = viewer->currentTopic();
                auto* index = viewer->findChild<QListWidget*>("lsv_Index");
                const QList<QListWidgetItem*> items = index->findItems("Alarms", Qt::MatchExactly);
                if (!items.isEmpty())
                    clickThroughWindow(index->viewport(), index->visualItemRect(items.first()).center());
                shownAfter = viewer->currentTopic();
            }
            boxOpen = box->isVisible();
            box->close();
        });
        ShowAboutBox(&owner);
        QVERIFY(boxOpen);
        QCOMPARE(shownBefore, 0);
        // Alarms is the second topic written above, so 1 proves that the click reached the index
        // list.
        QCOMPARE(shownAfter, 1);
    }

private:
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
