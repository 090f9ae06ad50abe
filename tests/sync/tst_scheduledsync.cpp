// The sync scheduler running the built program as its round, against
// Radicale and a keyring on a private bus: what the user sees in the tray
// comes from a real round.
#include "SyncProgram.h"
#include "calendar/EventStore.h"
#include "common/StoreWatch.h"
#include "shell/SyncScheduler.h"
#include "support/RadicaleServer.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <optional>

namespace {

const QString kPassword = QStringLiteral("pw:Zebra-42");
constexpr int kRoundWait = 60000;

} // namespace

class TestScheduledSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SESSION_BUS_START_OR_SKIP(m_bus, true);
        // The program's day keys and times read as the test's.
        qputenv("LC_ALL", "en_US.UTF-8");
    }

    void roundsRunTheProgramAndTellTheTray()
    {
        TestEnvironment env;
        std::optional<RadicaleServer> server(std::in_place);
        server->addUser("alice", kPassword);
        RADICALE_START_OR_SKIP(*server);
        QVERIFY(server->createCalendar("alice", "work", "Work Things"));
        const QString saved = SyncProgram::saveAccount(server->url(), "alice", kPassword, "/alice/work/");
        QVERIFY2(saved.isEmpty(), qPrintable(saved));

        EventRow row;
        row.timeName = "9:00 AM";
        row.description = "Dentist";
        row.keyForm = "ddddd";
        row.dayKey = EventStore::dayKey(QDate(2003, 1, 15), KeyForm::Day);
        QVERIFY(EventStore::writeNewEvent(row));

        SyncScheduler scheduler;
        scheduler.setCommand(QStringLiteral(CHRONVALE_EXECUTABLE), {"--sync"});
        scheduler.setChangeDelay(300);
        scheduler.setFollowsNetwork(false);
        scheduler.start();
        QVERIFY(scheduler.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!scheduler.isRunning(), kRoundWait);
        QVERIFY2(SyncAccounts::lastRound("1").error.isEmpty(), qPrintable(SyncAccounts::lastRound("1").error));
        QVERIFY2(scheduler.toolTip().startsWith("Chronvale\nLast sync: "), qPrintable(scheduler.toolTip()));
        QVERIFY(!scheduler.toolTip().contains("error"));
        QCOMPARE(server->objects("alice", "work").size(), 1);

        // A local change goes out by itself a moment later.
        row.timeName = "11:00 AM";
        row.description = "Gym";
        QVERIFY(EventStore::writeNewEvent(row));
        StoreWatch::instance().check();
        QTRY_COMPARE_WITH_TIMEOUT(server->objects("alice", "work").size(), 2, kRoundWait);

        // The server gone: told once, and in the tooltip.
        server.reset();
        scheduler.syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!env.services().messages.isEmpty(), kRoundWait);
        QVERIFY(env.services().lastMessage().startsWith("Calendar sync failed: "));
        QVERIFY(scheduler.toolTip().contains("\nSync error: "));
    }

private:
    SessionBus m_bus;
};

QTEST_MAIN(TestScheduledSync)
#include "tst_scheduledsync.moc"
