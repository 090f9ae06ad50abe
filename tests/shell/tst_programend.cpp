/*
 * Runs the application's event loop for real and checks how it ends. The test connects a main
 * object and a termination watcher to the application, shows a window that ignores its close
 * event, and raises SIGTERM from inside the loop.
 */
#include "common/Settings.h"
#include "shell/ChronvaleApp.h"
#include "shell/TerminationSignals.h"
#include "shell/Unt_main.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// A window that will not be closed.
class StaysOpen : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

// The running program's end, through its event loop.
class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env.emplace();
        WriteSetting("Preferences", "Open Calendar", "No");
        TClass_Chronvale::setTrayAvailableProbe([] { return true; });
        TClass_Chronvale::resetToolWindowSlots();
    }
    void cleanup() { TClass_Chronvale::setTrayAvailableProbe({}); m_env.reset(); }

    // A termination signal ends the program even where a window stays open.
    void terminationEndsTheLoopWhateverAWindowSays()
    {
        TClass_Chronvale main;
        TerminationSignals termination;
        QVERIFY(termination.isInstalled());
        ConnectProgramEnd(*qApp, main, termination);
        StaysOpen window;
        window.show();
        // A zero timer fires once exec() is running, so the signal arrives inside the loop; the
        // handlers checked above must already be installed, as SIGTERM would otherwise end the
        // process.
        QTimer::singleShot(0, &main, [] { ::raise(SIGTERM); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Exit code 1 turns a hang into a failed comparison after 10 seconds instead of a stuck
        // run.
        connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        QElapsedTimer took;
        took.start();
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(took.elapsed() < 5000);
        QVERIFY(!main.trayIcon()->isVisible());
    }

private:
    std::optional<TestEnvironment> m_env;
};

QTEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
