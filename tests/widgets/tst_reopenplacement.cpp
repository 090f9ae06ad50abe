#include "common/Settings.h"
#include "support/TestHome.h"
#include "support/XDesktop.h"
#include "widgets/ToolForm.h"

#include <QApplication>
#include <QWindow>
#include <QtTest>

// Windows reopened under a window manager that draws frames (openbox on a
// private Xvfb): each opening must put the window where it was closed.
namespace {

XDesktop* g_desktop = nullptr;
bool g_started = false;

// A tool window with nothing of its own but its place.
class PlacedWindow : public ToolForm
{
public:
    PlacedWindow(const QString& key, bool withSize)
        : ToolForm(nullptr, Owner::Follows,
                     {key, withSize ? PlacementKey::PositionAndSize : PlacementKey::PositionOnly})
    {
        setAttribute(Qt::WA_DeleteOnClose, false); // lives on the test's stack
        resize(320, 240);
    }
    void FormShow() override { restorePlacement(); }
};

// Asked of the window itself each time: the widget keeps the frame it saw
// first, which may be from before the window manager took the window in.
QRect frameOf(const QWidget& w)
{
    return w.windowHandle() ? w.windowHandle()->frameGeometry() : QRect();
}

bool framed(const QWidget& w)
{
    return frameOf(w).top() < w.geometry().top();
}

} // namespace

class TestReopenPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = g_started ? QString() : g_desktop->skipReason();
        if (!missing.isEmpty()) {
            if (XDesktop::mustRun())
                QFAIL(qPrintable(missing));
            QSKIP(qPrintable(missing));
        }
        // The window manager is running once it frames a new window.
        bool running = false;
        for (int attempt = 0; attempt < 20 && !running; ++attempt) {
            QWidget probe;
            probe.resize(100, 100);
            probe.show();
            running = QTest::qWaitForWindowExposed(&probe) && QTest::qWaitFor([&] { return framed(probe); }, 500);
        }
        if (!running) {
            if (XDesktop::mustRun())
                QFAIL("openbox draws no frames");
            QSKIP("openbox draws no frames");
        }
    }

    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void reopensWhereItWas_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withSize");
        QTest::newRow("place and size") << "Events Window" << true;
        QTest::newRow("place only") << "Alarm Form" << false;
    }
    void reopensWhereItWas()
    {
        QFETCH(QString, key);
        QFETCH(bool, withSize);
        QRect where;
        {
            PlacedWindow w(key, withSize);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTRY_VERIFY(framed(w));
            // The user puts it somewhere: the frame or the window's own area
            // at (200, 150), whichever the widget takes the point for.
            w.move(200, 150);
            QTRY_VERIFY(frameOf(w).topLeft() == QPoint(200, 150) || w.geometry().topLeft() == QPoint(200, 150));
            where = frameOf(w);
            w.close();
        }
        for (int opening = 1; opening <= 8; ++opening) {
            PlacedWindow w(key, withSize);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTRY_VERIFY(framed(w));
            QTRY_COMPARE_WITH_TIMEOUT(frameOf(w), where, 3000);
            w.close();
        }
    }

private:
    std::unique_ptr<TestHome> m_home;
};

int main(int argc, char* argv[])
{
    XDesktop desktop;
    g_desktop = &desktop;
    g_started = desktop.start({"openbox", "--sm-disable"});
    if (g_started)
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestReopenPlacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reopenplacement.moc"
