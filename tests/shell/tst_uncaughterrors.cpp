/*
 * Lets exceptions escape from a button click and from a timer callback, then checks which text the
 * user gets and that later events are still handled. The message boxes go to the services of a
 * TestEnvironment, which records them. That environment is built anew for each test, so m_services
 * is valid only between init() and cleanup().
 */
#include "shell/ChronvaleApplication.h"
#include "support/TestEnvironment.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

// Escaped exceptions end at the application object: an error box, and the
// program keeps running its event loop.
class TestUncaughtErrors : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_services = &m_env.emplace().services(); }
    void cleanup() { m_env.reset(); }

    void errorBoxAndTheLoopGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("standard exception") << 0 << "The list file could not be parsed.";
        QTest::newRow("anything else") << 1 << "An unexpected error occurred.";
    }
    void errorBoxAndTheLoopGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        QPushButton button("Throw");
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&] {
            // Only the first click throws; the second just counts, which shows that clicks still
            // arrive.
            if (++clicks > 1)
                return;
            // An int carries no message, unlike a standard exception, so the second kind must end
            // in the general text.
            if (kind == 0)
                throw std::runtime_error("The list file could not be parsed.");
            throw 42;
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        // No wait is needed: mouseClick delivers its events before it returns, so the box is
        // already recorded.
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->messages[0].text, expected);
        QCOMPARE(m_services->messages[0].icon, MsgIcon::Error);
        // The next event is handled as usual.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        bool timerRan = false;
        QTimer::singleShot(0, this, [&] { timerRan = true; });
        QTRY_VERIFY(timerRan);
        // Neither the second click nor the timer may have added a box.
        QCOMPARE(m_services->messages.size(), 1);
    }

    void throwFromATimerInTheEventLoop()
    {
        QTimer::singleShot(0, this, [] { throw std::runtime_error("Timer failed."); });
        QTRY_COMPARE(m_services->lastMessage(), QString("Timer failed."));
    }

private:
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
};

int main(int argc, char* argv[])
{
    // Created here by hand because the usual QTest main macros would create a plain QApplication,
    // which does not catch exceptions.
    ChronvaleApplication app(argc, argv);
    TestUncaughtErrors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uncaughterrors.moc"
