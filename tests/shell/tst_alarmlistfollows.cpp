// The open Alarm Manager shows what the store holds while alarms leave it
// elsewhere: rung by the scheduler, snoozed, dismissed as missed, or written
// by another process. The other process is this test program run again with
// a role argument.
#include "alarms/AlarmListModel.h"
#include "alarms/AlarmStore.h"
#include "alarms/Unt_alarms.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_main.h"
#include "shell/Unt_missedalarms.h"
#include "support/ProgramUnderTest.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace {

// The parent and the child both count from this constant, so they agree on alarm times without
// passing any.
const QDateTime kStart(QDate(2003, 3, 13), QTime(9, 0, 0));

// Returns whether the store took the alarm. The daily flag goes into the key, and the value holds
// the description and the sound file, split by a bar.
bool setAlarm(const QDateTime& when, const QString& value, bool daily = false)
{
    return AlarmStore::writeAlarm(AlarmStore::keyFor(daily, when), AlarmStore::timeNameFor(when), value);
}

// Descriptions in the open Alarm Manager, or an empty list when no such window exists.
QStringList listed()
{
    QStringList out;
    if (!frm_Alarms)
        return out;
    const AlarmListModel* model = frm_Alarms->alarmList();
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->alarm(row).value.description;
    // Sorted here, so the comparisons do not depend on the model's row order.
    out.sort();
    return out;
}

// Child: writes one alarm into the store CHRONVALE_HOME names.
int writeAlarmChild()
{
    // The child has no TestEnvironment, so it sets the formats itself before the store's names are
    // made from the date.
    UseUnitedStatesFormats();
    return setAlarm(kStart.addSecs(3 * 3600), "Written elsewhere|Bells.wav") ? 0 : 1;
}

} // namespace

class TestAlarmListFollows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // m_services points into the environment, so it holds only until cleanup resets m_env.
        m_services = &m_env.emplace(kStart).services();
        prepareProgram();
    }
    void cleanup()
    {
        // The program ends first, while the environment it runs in still exists.
        endProgram(m_main);
        m_env.reset();
    }

    void oneShotAlarmLeavesTheList_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rang") << "rang";
        QTest::newRow("rang and snoozed") << "snoozed";
        QTest::newRow("missed and dismissed") << "dismissed";
    }
    void oneShotAlarmLeavesTheList()
    {
        QFETCH(QString, how);
        const bool missed = how == "dismissed";
        // The missed alarm is set for 8:30, half an hour before the start, the others for 9:01.
        QVERIFY(setAlarm(missed ? kStart.addSecs(-1800) : kStart.addSecs(60), "Meeting|Bells.wav"));
        // A daily alarm at 20:00 is not due in this test, so it must stay in both the store and
        // the list.
        QVERIFY(setAlarm(kStart.addSecs(11 * 3600), "Pills|Bells.wav", true));
        m_main = std::make_unique<TClass_Chronvale>();
        m_main->mnu_AlarmsClick();
        QVERIFY(frm_Alarms);
        QCOMPARE(listed(), (QStringList{"Meeting", "Pills"}));

        if (missed) {
            m_main->Timer1Timer();
            QVERIFY(frm_MissedAlarms);
            QTest::mouseClick(frm_MissedAlarms->findChild<QPushButton*>("btn_Dismiss"), Qt::LeftButton);
        } else {
            // Five seconds past the alarm's minute, so the next tick finds it due.
            m_env->setNow(kStart.addSecs(65));
            m_main->Timer1Timer();
            QVERIFY(frm_Alarm);
            if (how == "snoozed")
                QTest::mouseClick(frm_Alarm->findChild<QPushButton*>("btn_Snooze"), Qt::LeftButton);
        }
        // The store is checked at once, but the list is polled, as it may catch up only when
        // events run.
        QCOMPARE(AlarmStore::loadAll().size(), 1);
        QTRY_COMPARE(listed(), QStringList{"Pills"});
    }

    // Another process adds an alarm; the list shows it and the user's chosen
    // alarm stays chosen.
    void alarmWrittenByAnotherProcessShows()
    {
        QVERIFY(setAlarm(kStart.addSecs(3600), "Lunch|Bells.wav"));
        QVERIFY(setAlarm(kStart.addSecs(7200), "Call|Bells.wav"));
        m_main = std::make_unique<TClass_Chronvale>();
        m_main->mnu_AlarmsClick();
        QVERIFY(frm_Alarms);
        auto* view = frm_Alarms->findChild<QTreeView*>("lsv_Alarm");
        int lunch = -1;
        for (int row = 0; row < frm_Alarms->alarmList()->rowCount(); ++row)
            lunch = frm_Alarms->alarmList()->alarm(row).value.description == "Lunch" ? row : lunch;
        QVERIFY(lunch >= 0);
        view->selectionModel()->setCurrentIndex(frm_Alarms->alarmList()->index(lunch, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        // QProcess hands its environment on, so the child opens the same store as this test.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--write-alarm-child"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QTRY_COMPARE(listed(), (QStringList{"Call", "Lunch", "Written elsewhere"}));
        // The current row is read again, since the added alarm may have moved Lunch to another
        // row.
        const QModelIndex current = view->currentIndex();
        QCOMPARE(frm_Alarms->alarmList()->alarm(current.row()).value.description, QString("Lunch"));
        // Qt keeps the current index and the selection apart, so both are checked.
        QVERIFY(view->selectionModel()->isRowSelected(current.row(), {}));
    }

private:
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    std::unique_ptr<TClass_Chronvale> m_main;
};

int main(int argc, char* argv[])
{
    // The child role is handled before QTest sees the arguments, and it needs no display.
    if (argc == 2 && qstrcmp(argv[1], "--write-alarm-child") == 0) {
        QCoreApplication app(argc, argv);
        return writeAlarmChild();
    }
    QApplication app(argc, argv);
    TestAlarmListFollows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarmlistfollows.moc"
