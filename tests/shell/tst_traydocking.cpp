#include "common/Settings.h"
#include "shell/Unt_main.h"
#include "support/TestEnvironment.h"
#include "support/XDesktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <cstdlib>
#include <unistd.h>

#ifdef CHRONVALE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#endif

// The tray icon under a real X server with a real tray host (Xvfb and
// trayer, each started by the test on a display of its own). Skipped where
// either program is missing.
namespace {

QString g_skipReason;

// A private X server and a tray host on it, for the life of the test.
struct TrayDesktop
{
    XDesktop desktop;

    bool start()
    {
        const bool started = desktop.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                            "--width", "120", "--height", "28"});
        g_skipReason = desktop.skipReason();
        return started;
    }
};

// A tool window whose close step the user can decline.
class StubbornWindow : public QWidget
{
public:
    StubbornWindow(QWidget* owner, QPointer<StubbornWindow>& global) : QWidget(owner, Qt::Window)
    {
        setObjectName("frm_Alarms");
        global = this;
    }
    bool refuseClose = true;

protected:
    void closeEvent(QCloseEvent* event) override { event->setAccepted(!refuseClose); }
};

QPointer<StubbornWindow> g_alarms;

// Our windows that the tray host has taken in (no longer children of the
// root window) and that are mapped.
int dockedWindows()
{
#ifdef CHRONVALE_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return -1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char pidName[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof pidName - 1, pidName), nullptr);
    const xcb_atom_t pidAtom = atom ? atom->atom : XCB_ATOM_NONE;
    std::free(atom);

    auto children = [c](xcb_window_t w) {
        QList<xcb_window_t> list;
        if (xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
            const xcb_window_t* first = xcb_query_tree_children(r);
            list = QList<xcb_window_t>(first, first + xcb_query_tree_children_length(r));
            std::free(r);
        }
        return list;
    };
    auto ours = [c, pidAtom](xcb_window_t w) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool mine = r && xcb_get_property_value_length(r) == 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(r)) == uint32_t(::getpid());
        std::free(r);
        return mine;
    };
    // Asked on Qt's own connection, so the answer follows every request Qt
    // has made so far.
    auto mapped = [c](xcb_window_t w) {
        xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool m = r && r->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(r);
        return m;
    };
    int docked = 0;
    QList<xcb_window_t> level = children(root);
    while (!level.isEmpty()) {
        QList<xcb_window_t> next;
        for (xcb_window_t w : level)
            next += children(w);
        for (xcb_window_t w : next)
            docked += ours(w) && mapped(w) ? 1 : 0;
        level = next;
    }
    return docked;
#else
    return -1;
#endif
}

} // namespace

class TestTrayDocking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // In continuous integration a missing tray host is a failure.
        if (!g_skipReason.isEmpty()) {
            if (XDesktop::mustRun())
                QFAIL(qPrintable(g_skipReason));
            QSKIP(qPrintable(g_skipReason));
        }
        if (dockedWindows() < 0) {
            if (XDesktop::mustRun())
                QFAIL("built without xcb");
            QSKIP("built without xcb");
        }
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void init()
    {
        m_env.emplace();
        TClass_Chronvale::setToolWindowSlot(
            ToolWindow::AlarmManager,
            {[] { return static_cast<QWidget*>(g_alarms.data()); },
             [](QWidget* owner) -> QWidget* { return new StubbornWindow(owner, g_alarms); }});
    }

    void cleanup() { TClass_Chronvale::resetToolWindowSlots(); m_env.reset(); }

    // "Exit" held back by a window the user keeps open leaves the program
    // running; its icon must stay in the tray, or nothing reaches it.
    void iconStaysDockedWhileTheProgramGoesOn()
    {
        WriteSetting("Preferences", "Open Calendar", "No");
        WriteSetting("Preferences", "Open Alarm Manager", "Yes");
        TClass_Chronvale main;
        QVERIFY(g_alarms);
        QTRY_COMPARE_WITH_TIMEOUT(dockedWindows(), 1, 10000);

        QSignalSpy quit(&main, &TClass_Chronvale::quitRequested);
        main.mnu_ExitClick();
        QCOMPARE(quit.size(), 0);
        QCOMPARE(dockedWindows(), 1);

        // The session's end does not wait: the icon goes.
        main.EndProgram();
        QCOMPARE(quit.size(), 1);
        QCOMPARE(dockedWindows(), 0);
        delete g_alarms;
    }

private:
    std::optional<TestEnvironment> m_env;
};

int main(int argc, char* argv[])
{
    TrayDesktop desktop;
    if (desktop.start())
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestTrayDocking test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traydocking.moc"
