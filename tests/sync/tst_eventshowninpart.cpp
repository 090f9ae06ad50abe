// The event editor of the running program says when an event stands for a
// server repeat that the calendar shows only in part, as the sync status has it.
#include "calendar/Unt_newevent.h"
#include "support/ProgramUnderTest.h"
#include "support/TestEnvironment.h"
#include "sync/SyncStatus.h"

#include <QLabel>
#include <QtTest>

namespace {

// Writes a sync status entry for an event, opens the real editor on that event and looks at
// whether its note label is hidden. The editor is given only the row, so the entry has to be found
// through SyncStatus::identity() of that same row. init() sets up the environment before the
// program's main object, and cleanup() ends them in the opposite order.
EventRow storedEvent(const QString& time, const QString& description)
{
    EventRow row;
    row.timeName = time;
    row.description = description;
    row.keyForm = "ddddd";
    row.dayKey = EventStore::dayKey(QDate(2003, 1, 15), KeyForm::Day);
    row.dateText = "1/15/2003";
    return row;
}

} // namespace

class TestShownInPart : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env.emplace();
        prepareProgram();
        m_main = std::make_unique<TClass_Chronvale>();
    }

    void cleanup()
    {
        endProgram(m_main);
        m_env.reset();
    }

    void onlyAnEventShownInPartSaysSo_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<bool>("partial");
        QTest::newRow("shown in part") << true << true;
        QTest::newRow("synced whole") << true << false;
        // Without any entry the note must stay hidden too, just as with one that isn't partial.
        QTest::newRow("never synced") << false << false;
    }
    void onlyAnEventShownInPartSaysSo()
    {
        QFETCH(bool, synced);
        QFETCH(bool, partial);
        const EventRow row = storedEvent("9:00 AM", "Standup");
        if (synced) {
            SyncStatus::Entry entry;
            entry.uid = "standup@example.com";
            entry.key = SyncStatus::keyOf(entry.uid);
            entry.href = "/ann/work/standup.ics";
            entry.etag = "\"1\"";
            // Ties the entry to the stored event; it must come from the very row that the editor
            // gets.
            entry.local = SyncStatus::identity(row);
            entry.partial = partial;
            QVERIFY(SyncStatus("1").write(entry));
        }
        auto* editor = new Tfrm_NewEvent(row, {}, nullptr);
        auto* note = editor->findChild<QLabel*>("lbl_ShownInPart");
        QVERIFY(note);
        // The editor is never shown, so isVisible() would be false in every row; isHidden() tells
        // whether the label itself was hidden.
        QCOMPARE(!note->isHidden(), partial);
        QCOMPARE(note->textFormat(), Qt::PlainText);
        delete editor;

        // A new event is never one.
        auto* fresh = new Tfrm_NewEvent(nullptr);
        QVERIFY(fresh->findChild<QLabel*>("lbl_ShownInPart")->isHidden());
        delete fresh;
    }

private:
    std::optional<TestEnvironment> m_env;
    std::unique_ptr<TClass_Chronvale> m_main;
};

QTEST_MAIN(TestShownInPart)
#include "tst_eventshowninpart.moc"
