/*
 * Runs sync rounds between the real event store and a calendar server kept in memory, and checks
 * what each side holds afterwards. A typical test writes local events, runs one round to give both
 * sides a common state, changes one or both sides, and runs another. The in-memory server counts
 * listings, fetches and writes, and lets a test step in just before a write, which is how lost
 * replies, rival clients and edits made during a round are staged. Events of both sides are
 * reduced to sorted "time text" lists so they can be compared directly.
 */
#include "calendar/EventStore.h"
#include "calendar/ICalendarResource.h"
#include "common/SettingsStore.h"
#include "holidays/HolidayStore.h"
#include "support/TestEnvironment.h"
#include "sync/SyncAccount.h"
#include "sync/SyncRemote.h"
#include "sync/SyncRound.h"
#include "sync/SyncStatus.h"

#include <QtTest>

#include <functional>
#include <map>
#include <optional>

namespace {

// The local events are on this day; the 20030114 in the server's events has to match it for both
// sides to give the same texts.
const QDate kDay(2003, 1, 14);

// A calendar collection in memory: objects by href, each write a new ETag
// and a new version for the sync token.
class FakeRemote : public SyncRemote
{
public:
    // When false, there is no token and changesSince() fails, so a round has to list the whole
    // collection to find changes.
    bool tokens = true;
    // Answers a write in place of the server when it gives a result.
    std::function<std::optional<Result>(const QString& href)> intercept;
    // Work asked for since the last resetCounts(). Refused writes count too, and fetched counts
    // the hrefs asked for, not the objects found.
    int lists = 0, fetched = 0, writes = 0;

    // Another client's writes.
    void store(const QString& href, const QByteArray& data)
    {
        // The ETag includes its quotes, as in HTTP: the first is "e1". The counter never goes
        // back, so an object dropped and stored again does not get an old ETag.
        m_objects[href] = {"\"e" + QByteArray::number(++m_etags) + '"', data};
        m_log.append({++m_version, href});
    }
    void drop(const QString& href)
    {
        m_objects.erase(href);
        // A deletion raises the version but uses no ETag. It must be logged, or a round working
        // from a token would not hear of it.
        m_log.append({++m_version, href});
    }
    QByteArray data(const QString& href) const { return m_objects.count(href) ? m_objects.at(href).data : QByteArray(); }
    // A copy, so a caller can drop objects while walking through the list.
    QStringList hrefs() const
    {
        QStringList list;
        for (const auto& [href, item] : m_objects)
            list << href;
        return list;
    }
    // The events as "time text", sorted.
    QStringList texts() const
    {
        QStringList list;
        for (const auto& [href, item] : m_objects) {
            QString why;
            const auto read = ICalendarResource::read(item.data, &why);
            // An object that cannot be read is listed with the reason instead of being left out,
            // so a comparison fails visibly.
            list << (read ? read->row.timeName + ' ' + read->row.description : "unreadable " + why);
        }
        list.sort();
        return list;
    }
    // The href of the object whose text that is.
    QString hrefOf(const QString& text) const
    {
        for (const auto& [href, item] : m_objects) {
            QString why;
            const auto read = ICalendarResource::read(item.data, &why);
            if (read && read->row.description == text)
                return href;
        }
        return {};
    }

    bool listAll(QHash<QString, QByteArray>* etags) override
    {
        ++lists;
        etags->clear();
        for (const auto& [href, item] : m_objects)
            etags->insert(href, item.etag);
        return true;
    }
    // The token is the version of the latest write, such as "t5" after five writes or deletions.
    QByteArray currentToken() override { return tokens ? "t" + QByteArray::number(m_version) : QByteArray(); }
    bool changesSince(const QByteArray& token, QHash<QString, QByteArray>* changed, QStringList* removed,
                      QByteArray* newToken) override
    {
        if (!tokens)
            return false;
        // "t5" gives 5, and entries with a higher version are reported. An empty token gives 0 and
        // so the whole log.
        const int since = token.mid(1).toInt();
        for (const auto& [version, href] : m_log) {
            if (version <= since)
                continue;
            // The object's present state decides, not what the log entry once meant. With the log
            // (1, a stored), (2, b stored), (3, a dropped) and token "t1", b is changed and a is
            // removed. An object stored and then dropped since the token is told as removed, once
            // for each entry.
            if (m_objects.count(href))
                changed->insert(href, m_objects.at(href).etag);
            else
                removed->append(href);
        }
        *newToken = currentToken();
        return true;
    }
    bool fetch(const QStringList& hrefs, QHash<QString, Item>* items) override
    {
        fetched += int(hrefs.size());
        for (const QString& href : hrefs) {
            // An object that is gone is left out of the answer and the fetch still succeeds.
            if (m_objects.count(href))
                items->insert(href, m_objects.at(href));
        }
        return true;
    }
    Result put(const QString& href, const QByteArray& data, const QByteArray& ifMatch, QByteArray* newEtag) override
    {
        ++writes;
        if (intercept) {
            // A result from the hook is returned with nothing stored and no ETag checked; no
            // result lets the write go on as usual.
            if (const auto result = intercept(href))
                return *result;
        }
        const bool there = m_objects.count(href) > 0;
        // Without an ETag this is a create and must not find an object; with one it is an update
        // and must find exactly that version. For example, "e1" against an object now at "e3" is a
        // conflict.
        if (ifMatch.isEmpty() ? there : (!there || m_objects.at(href).etag != ifMatch))
            return Result::Conflict;
        store(href, data);
        *newEtag = m_objects.at(href).etag;
        return Result::Ok;
    }
    // The hook is not asked here. An empty ETag removes whatever version is there, and an object
    // already missing is told apart from one that has changed.
    Result remove(const QString& href, const QByteArray& ifMatch) override
    {
        ++writes;
        if (!m_objects.count(href))
            return Result::Gone;
        if (!ifMatch.isEmpty() && m_objects.at(href).etag != ifMatch)
            return Result::Conflict;
        drop(href);
        return Result::Ok;
    }
    // The same UID gives the same href, so a create repeated after a lost round meets its own
    // earlier object instead of making a second one.
    QString hrefForUid(const QString& uid) const override { return "/cal/" + uid + ".ics"; }
    // failedWriteStopsTheRoundAndLosesNothing expects this exact text in the summary.
    QString error() const override { return "the server failed"; }

    void resetCounts() { lists = fetched = writes = 0; }

private:
    // Ordered by href, which keeps hrefs() and so the comparisons with it stable.
    std::map<QString, Item> m_objects;
    QList<QPair<int, QString>> m_log;
    int m_etags = 0;
    // Counted apart from the ETags because deletions raise it too.
    int m_version = 0;
};

// Single-day events only, so the time alone is enough to tell a test's local events apart.
EventRow localEvent(const QString& time, const QString& text)
{
    EventRow row;
    row.timeName = time;
    row.description = text;
    row.keyForm = keyFormText(KeyForm::Day);
    row.dayKey = EventStore::dayKey(kDay, KeyForm::Day);
    row.dateText = row.dayKey;
    return row;
}

// Another client's event, with a line the calendar does not model.
QByteArray serverEvent(const QString& uid, const QString& start, const QString& summary)
{
    // The start is put in as it is, so a caller can append further lines to it, as the daily event
    // does with its RRULE.
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                          "DTSTAMP:20030101T000000Z\r\nDTSTART:%2\r\nSUMMARY:%3\r\nX-OTHER-CLIENT:keep me\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(uid, start, summary)
        .toUtf8();
}

// The same form and order as FakeRemote::texts(). The sort is by characters, not by time: 12:00
// PM, 6:00 PM, 9:00 AM. Expected lists have to be written in that order.
QStringList localTexts()
{
    QStringList list;
    for (const EventRow& row : EventStore::allEvents())
        list << row.timeName + ' ' + row.description;
    list.sort();
    return list;
}

// Without the commit the removal would be undone when the transaction goes out of scope.
void removeLocal(const QString& time)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    QVERIFY(EventStore::removeEvent(EventStore::dayKey(kDay, KeyForm::Day), time));
    QVERIFY(tx.commit());
}

// All seven counts in one text, so a single comparison checks them together and a failure shows
// the whole picture.
QString counts(const SyncSummary& s)
{
    return QStringLiteral("in %1/%2/%3 out %4/%5/%6 conflicts %7")
        .arg(s.pulledNew)
        .arg(s.pulledChanged)
        .arg(s.pulledDeleted)
        .arg(s.pushedNew)
        .arg(s.pushedChanged)
        .arg(s.pushedDeleted)
        .arg(s.conflicts);
}

// Stored as int in the test tables. Delete, Edit and Move act on the 9:00 Dentist; Add brings the
// 12:00 Lunch.
enum Side { Nothing, Add, Edit, Delete, Move };

} // namespace

// Each test gets a fresh environment, account and server. The rounds reach the server only through
// FakeRemote.
class TestSyncRound : public QObject
{
    Q_OBJECT

private slots:
    // The address is never contacted. The account is saved without an id, and the one that save()
    // hands out is put into the copy the rounds use.
    void init()
    {
        m_env.emplace();
        SyncAccount account;
        account.server = QUrl("http://127.0.0.1:1/");
        account.calendarHref = "/cal/";
        account.id = SyncAccounts::save(account);
        QVERIFY(!account.id.isEmpty());
        m_account = account;
        m_remote.emplace();
    }
    void cleanup()
    {
        m_remote.reset();
        m_env.reset();
    }

    // Each case runs twice, with tokens and with full listings, and must give the same result.
    // Equal new events or equal edits on both sides are paired without counting anything. An edit
    // wins over a deletion: changed there and deleted here comes back as a pulled change, changed
    // here and deleted there is sent as a new object.
    void oneSideChanges_data()
    {
        QTest::addColumn<bool>("tokens");
        QTest::addColumn<int>("here");
        QTest::addColumn<int>("there");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("counted");
        const QStringList added = {"12:00 PM Lunch", "6:00 PM Gym", "9:00 AM Dentist"};
        const QStringList edited = {"6:00 PM Gym", "9:00 AM Dentist moved"};
        const QStringList gym = {"6:00 PM Gym"};
        for (const bool tokens : {true, false}) {
            // Returns a pointer because a plain auto return would try to copy the row, which
            // QTestData forbids. The tokens value is already in it, so each line adds the other
            // four columns.
            auto row = [&](const char* name) {
                return &(QTest::addRow("%s%s", name, tokens ? "" : ", listed") << tokens);
            };
            *row("new there") << int(Nothing) << int(Add) << added << "in 1/0/0 out 0/0/0 conflicts 0";
            *row("changed there") << int(Nothing) << int(Edit) << edited << "in 0/1/0 out 0/0/0 conflicts 0";
            *row("deleted there") << int(Nothing) << int(Delete) << gym << "in 0/0/1 out 0/0/0 conflicts 0";
            *row("new here") << int(Add) << int(Nothing) << added << "in 0/0/0 out 1/0/0 conflicts 0";
            *row("changed here") << int(Edit) << int(Nothing) << edited << "in 0/0/0 out 0/1/0 conflicts 0";
            *row("deleted here") << int(Delete) << int(Nothing) << gym << "in 0/0/0 out 0/0/1 conflicts 0";
            *row("deleted on both") << int(Delete) << int(Delete) << gym << "in 0/0/0 out 0/0/0 conflicts 0";
            *row("same new event on both") << int(Add) << int(Add) << added << "in 0/0/0 out 0/0/0 conflicts 0";
            *row("same change on both") << int(Edit) << int(Edit) << edited << "in 0/0/0 out 0/0/0 conflicts 0";
            *row("deleted here, changed there: kept") << int(Delete) << int(Edit) << edited
                                                      << "in 0/1/0 out 0/0/0 conflicts 0";
            *row("changed here, deleted there: sent again") << int(Edit) << int(Delete) << edited
                                                            << "in 0/0/0 out 1/0/0 conflicts 0";
        }
    }
    void oneSideChanges()
    {
        QFETCH(bool, tokens);
        QFETCH(int, here);
        QFETCH(int, there);
        QFETCH(QStringList, after);
        QFETCH(QString, counted);
        m_remote->tokens = tokens;
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist")));
        QVERIFY(EventStore::writeNewEvent(localEvent("6:00 PM", "Gym")));
        // Gives both sides a common state; without it an edit or a deletion could not be told from
        // an event that was never synced.
        QCOMPARE(counts(round()), QString("in 0/0/0 out 2/0/0 conflicts 0"));

        // Found before the edits, since afterwards the description may no longer be "Dentist".
        const QString dentist = m_remote->hrefOf("Dentist");
        switch (here) {
        case Add: QVERIFY(EventStore::writeNewEvent(localEvent("12:00 PM", "Lunch"))); break;
        // Writing at a day and time already taken replaces that event, so this is an edit and not
        // a second event.
        case Edit: QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist moved"))); break;
        case Delete: removeLocal("9:00 AM"); break;
        }
        switch (there) {
        // A different UID from the one the local Lunch would get, so equal new events have to be
        // matched by their content.
        case Add: m_remote->store("/cal/other-lunch.ics", serverEvent("other-lunch", "20030114T120000", "Lunch")); break;
        case Edit:
            // Only the summary changes; the UID and the other lines stay, so it remains the same
            // event under a new ETag.
            m_remote->store(dentist, m_remote->data(dentist).replace("SUMMARY:Dentist", "SUMMARY:Dentist moved"));
            break;
        case Delete: m_remote->drop(dentist); break;
        }
        const SyncSummary summary = round();
        QCOMPARE(counts(summary), counted);
        QCOMPARE(localTexts(), after);
        QCOMPARE(m_remote->texts(), after);
        QVERIFY2(summary.error.isEmpty(), qPrintable(summary.error));

        // Both sides agree now: the next round fetches and sends nothing (it
        // may take the token past its own writes), and the one after that
        // does not write to the store either.
        m_remote->resetCounts();
        QCOMPARE(counts(round()), QString("in 0/0/0 out 0/0/0 conflicts 0"));
        QCOMPARE(m_remote->fetched, 0);
        QCOMPARE(m_remote->writes, 0);
        // With tokens no listing is needed; without them exactly one is, to find that nothing
        // changed.
        QCOMPARE(m_remote->lists, tokens ? 0 : 1);
        // An unchanged mark after a further round shows that an idle round leaves the store
        // untouched.
        const auto mark = SettingsStore::instance().changeMark();
        round();
        QCOMPARE(SettingsStore::instance().changeMark(), mark);
        QCOMPARE(localTexts(), after);
    }

    void conflictKeepsBothVersions()
    {
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist")));
        // Takes the minute after the Dentist, so the copy kept from the conflict has to skip 9:01
        // and land on 9:02.
        QVERIFY(EventStore::writeNewEvent(localEvent("9:01 AM", "Call the school")));
        round();
        const QString href = m_remote->hrefOf("Dentist");
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist at ten")));
        m_remote->store(href, m_remote->data(href).replace("SUMMARY:Dentist", "SUMMARY:Dentist cancelled"));

        const SyncSummary summary = round();
        QCOMPARE(summary.conflicts, 1);
        // The title is that of the local version, the one that was moved; the server's version
        // stays at 9:00.
        QCOMPARE(summary.conflictTitles, QStringList{"Dentist at ten"});
        const QStringList both = {"9:00 AM Dentist cancelled", "9:01 AM Call the school", "9:02 AM Dentist at ten"};
        QCOMPARE(localTexts(), both);
        QCOMPARE(m_remote->texts(), both);
        // The round with the conflict has already sent the copy, so nothing is left over for this
        // one.
        QCOMPARE(counts(round()), QString("in 0/0/0 out 0/0/0 conflicts 0"));
        QCOMPARE(localTexts(), both);
    }

    // The store's transaction of a round is lost after its server writes
    // (as when the program is killed): the next round neither loses nor
    // doubles anything.
    void roundCutShortAfterServerWrites_data()
    {
        QTest::addColumn<int>("here");
        // With a server edit as well, the lost round also creates a conflict copy, which the next
        // round must not create a second time.
        QTest::addColumn<bool>("serverEdit");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("created") << int(Add) << false
                                 << QStringList{"12:00 PM Lunch", "6:00 PM Gym", "9:00 AM Dentist"};
        QTest::newRow("changed") << int(Edit) << false << QStringList{"6:00 PM Gym", "9:00 AM Dentist moved"};
        QTest::newRow("deleted") << int(Delete) << false << QStringList{"6:00 PM Gym"};
        QTest::newRow("moved") << int(Move) << false << QStringList{"10:30 AM Dentist", "6:00 PM Gym"};
        QTest::newRow("conflict copy") << int(Edit) << true
                                       << QStringList{"6:00 PM Gym", "9:00 AM Dentist cancelled",
                                                      "9:01 AM Dentist moved"};
    }
    void roundCutShortAfterServerWrites()
    {
        QFETCH(int, here);
        QFETCH(bool, serverEdit);
        QFETCH(QStringList, after);
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist")));
        QVERIFY(EventStore::writeNewEvent(localEvent("6:00 PM", "Gym")));
        round();
        const QString dentist = m_remote->hrefOf("Dentist");
        switch (here) {
        case Add: QVERIFY(EventStore::writeNewEvent(localEvent("12:00 PM", "Lunch"))); break;
        case Edit: QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist moved"))); break;
        case Delete: removeLocal("9:00 AM"); break;
        // The same text at another time, which a round treats as a move of the existing object.
        case Move:
            removeLocal("9:00 AM");
            QVERIFY(EventStore::writeNewEvent(localEvent("10:30 AM", "Dentist")));
            break;
        }
        if (serverEdit)
            m_remote->store(dentist, m_remote->data(dentist).replace("SUMMARY:Dentist", "SUMMARY:Dentist cancelled"));
        {
            // Never committed: when the block ends, everything the round stored inside it is
            // rolled back, while the server keeps what it was sent. The local edits above were
            // made before it and stay.
            SettingsStore::Transaction lost(SettingsStore::instance());
            round();
        }
        // Taken after the lost round, so only the writes of the repairing round are measured.
        const int writesBefore = m_remote->writes;
        const SyncSummary repaired = round();
        QVERIFY2(repaired.error.isEmpty(), qPrintable(repaired.error));
        QCOMPARE(localTexts(), after);
        QCOMPARE(m_remote->texts(), after);
        QVERIFY(m_remote->writes - writesBefore <= 1); // at most the create that finds its object there
        // One round has to be enough for the repair; this one must find both sides equal.
        QCOMPARE(counts(round()), QString("in 0/0/0 out 0/0/0 conflicts 0"));
        QCOMPARE(localTexts(), after);
    }

    void changeMetByAnotherWriteIsMergedAndSentAgain()
    {
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist")));
        round();
        const QString href = m_remote->hrefOf("Dentist");
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist moved")));
        // Another client adds a property between the listing and the write.
        m_remote->intercept = [&](const QString& at) -> std::optional<SyncRemote::Result> {
            // Clears itself so that the second attempt of the same round reaches the server
            // normally.
            m_remote->intercept = nullptr;
            m_remote->store(at, m_remote->data(at).replace("END:VEVENT", "X-OTHER-CLIENT:added\r\nEND:VEVENT"));
            return SyncRemote::Result::Conflict;
        };
        const SyncSummary summary = round();
        // The write was tried twice but is counted as one change. It is no conflict, because the
        // other client touched only a property the calendar does not model, and that property is
        // kept.
        QCOMPARE(counts(summary), QString("in 0/0/0 out 0/1/0 conflicts 0"));
        QVERIFY(m_remote->data(href).contains("X-OTHER-CLIENT:added"));
        QCOMPARE(m_remote->texts(), QStringList{"9:00 AM Dentist moved"});
        QCOMPARE(localTexts(), QStringList{"9:00 AM Dentist moved"});
    }

    void oneSideEmptyDeletesNothingUnconfirmed_data()
    {
        QTest::addColumn<bool>("serverEmptied");
        QTest::newRow("server emptied") << true;
        QTest::newRow("calendar here emptied") << false;
    }
    // A side that is suddenly empty might be a mistake, so the round stops before changing
    // anything. It goes through with the deletions only when run again with the confirmation.
    void oneSideEmptyDeletesNothingUnconfirmed()
    {
        QFETCH(bool, serverEmptied);
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist")));
        QVERIFY(EventStore::writeNewEvent(localEvent("6:00 PM", "Gym")));
        round();
        if (serverEmptied) {
            for (const QString& href : m_remote->hrefs())
                m_remote->drop(href);
        } else {
            // The other direction: the local events go, and it is the server's objects that need
            // protection.
            QVERIFY(EventStore::clearAll());
        }
        const QStringList localBefore = localTexts(), serverBefore = m_remote->texts();

        SyncSummary summary;
        // An unconfirmed round counts as failed and gives an error text besides the flag.
        QVERIFY(!SyncRound(m_account, *m_remote).run(&summary));
        QVERIFY(summary.needsConfirmation);
        QVERIFY(!summary.error.isEmpty());
        QCOMPARE(localTexts(), localBefore);
        QCOMPARE(m_remote->texts(), serverBefore);

        // The second argument is the confirmation. The same summary is passed again, so the check
        // below also shows that the old flag does not linger.
        QVERIFY(SyncRound(m_account, *m_remote).run(&summary, true));
        QVERIFY(!summary.needsConfirmation);
        QCOMPARE(localTexts(), QStringList());
        QCOMPARE(m_remote->texts(), QStringList());
    }

    void movedEventKeepsTheServersOtherLines()
    {
        m_remote->store("/cal/other-1.ics", serverEvent("other-1", "20030114T090000", "Dentist"));
        QCOMPARE(counts(round()), QString("in 1/0/0 out 0/0/0 conflicts 0"));
        // Lower case on purpose: the state is found whichever way the time is written.
        QCOMPARE(SyncStatus::stateOf(EventStore::dayKey(kDay, KeyForm::Day), "9:00 am").synced, true);
        removeLocal("9:00 AM");
        QVERIFY(EventStore::writeNewEvent(localEvent("10:30 AM", "Dentist")));

        const SyncSummary moved = round();
        // One change to the existing object. A deletion and a new object would end with the same
        // texts but lose the UID and the other client's line.
        QCOMPARE(counts(moved), QString("in 0/0/0 out 0/1/0 conflicts 0"));
        QCOMPARE(m_remote->hrefs(), QStringList{"/cal/other-1.ics"});
        QCOMPARE(m_remote->texts(), QStringList{"10:30 AM Dentist"});
        const QByteArray data = m_remote->data("/cal/other-1.ics");
        QVERIFY(data.contains("X-OTHER-CLIENT:keep me"));
        QVERIFY(data.contains("UID:other-1"));
        // The synced state moves along with the event; the old time has none any more.
        QCOMPARE(SyncStatus::stateOf(EventStore::dayKey(kDay, KeyForm::Day), "9:00 AM").synced, false);
        QCOMPARE(SyncStatus::stateOf(EventStore::dayKey(kDay, KeyForm::Day), "10:30 AM").synced, true);
    }

    void failedWriteStopsTheRoundAndLosesNothing()
    {
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist")));
        QVERIFY(EventStore::writeNewEvent(localEvent("6:00 PM", "Gym")));
        // Never cleared by itself, unlike the other hooks, so that a second write would fail as
        // well and show in the count.
        m_remote->intercept = [](const QString&) { return std::optional(SyncRemote::Result::Failed); };
        SyncSummary summary;
        QVERIFY(!SyncRound(m_account, *m_remote).run(&summary));
        QCOMPARE(summary.error, QString("the server failed"));
        QCOMPARE(m_remote->writes, 1); // no further write after the first failure
        m_remote->intercept = nullptr;
        // Both events are still seen as new, including the one whose write was tried.
        QCOMPARE(counts(round()), QString("in 0/0/0 out 2/0/0 conflicts 0"));
        QCOMPARE(m_remote->texts(), localTexts());
    }

    // The user edits an event while a round that replaces it is under way:
    // the edit stays, and the next round keeps both versions.
    void localEditDuringTheRoundIsNotOverwritten()
    {
        QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist")));
        round();
        const QString href = m_remote->hrefOf("Dentist");
        m_remote->store(href, m_remote->data(href).replace("SUMMARY:Dentist", "SUMMARY:Dentist cancelled"));
        // Gives the round something to send. The change on the server alone is only read, and the
        // hook runs only at a write.
        QVERIFY(EventStore::writeNewEvent(localEvent("12:00 PM", "Lunch")));
        m_remote->intercept = [&](const QString&) -> std::optional<SyncRemote::Result> {
            m_remote->intercept = nullptr;
            // Wrapped in a lambda of its own because QVERIFY returns without a value, which the
            // hook, having a result, could not do.
            [] { QVERIFY(EventStore::writeNewEvent(localEvent("9:00 AM", "Dentist at ten"))); }();
            // No result, so Lunch is then stored as usual and the round goes on with the Dentist
            // it read earlier.
            return std::nullopt;
        };
        round();
        // The local edit is still at 9:00 and the server's version has not been taken over yet.
        QCOMPARE(localTexts(), (QStringList{"12:00 PM Lunch", "9:00 AM Dentist at ten"}));
        const SyncSummary next = round();
        // Now both sides differ from their common state: the server's version takes 9:00 and the
        // local edit moves to 9:01.
        QCOMPARE(next.conflicts, 1);
        const QStringList all = {"12:00 PM Lunch", "9:00 AM Dentist cancelled", "9:01 AM Dentist at ten"};
        QCOMPARE(localTexts(), all);
        QCOMPARE(m_remote->texts(), all);
    }

    void unreadableObjectIsToldOnceAndLeftAlone()
    {
        // Ends inside the event, without any END line. A readable object is stored next to it to
        // show that the rest of the round goes on.
        m_remote->store("/cal/broken.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:no end");
        m_remote->store("/cal/other-1.ics", serverEvent("other-1", "20030114T090000", "Dentist"));
        SyncSummary summary;
        QVERIFY(SyncRound(m_account, *m_remote).run(&summary));
        QCOMPARE(summary.notRead.size(), 1);
        // Each entry is the href followed by the reason, so the user can find the object.
        QVERIFY(summary.notRead.first().startsWith("/cal/broken.ics: "));
        QVERIFY(summary.text().contains("1 object on the server"));
        QCOMPARE(localTexts(), QStringList{"9:00 AM Dentist"});
        m_remote->resetCounts();
        QVERIFY(SyncRound(m_account, *m_remote).run(&summary));
        QVERIFY(summary.notRead.isEmpty());
        // The bad object is remembered in the version already seen, so it is neither fetched nor
        // reported again until it changes.
        QCOMPARE(m_remote->fetched + m_remote->writes, 0);
        QVERIFY(m_remote->data("/cal/broken.ics").endsWith("no end"));
    }

    void repeatShownInPartIsMarked()
    {
        // Every day from Friday: the calendar shows the next one only.
        m_remote->store("/cal/other-daily.ics",
                        serverEvent("other-daily", "20030110T090000\r\nRRULE:FREQ=DAILY", "Vitamins"));
        round();
        // The whole series gives one local row, not one for each day.
        const QList<EventRow> rows = EventStore::allEvents();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().description, QString("Vitamins"));
        // The key is taken from the row itself, so the test does not depend on which day the
        // calendar chose to show.
        const SyncStatus::LocalState state = SyncStatus::stateOf(rows.first().dayKey, rows.first().timeName);
        QVERIFY(state.synced);
        QVERIFY(state.partial);
        // The state belongs to the exact day and time; another time on the same day has none.
        QCOMPARE(SyncStatus::stateOf(rows.first().dayKey, "9:30 AM").synced, false);
    }

    void holidaysOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("syncHolidays");
        QTest::newRow("not synced") << false;
        QTest::newRow("synced") << true;
    }
    void holidaysOnlyWhenAsked()
    {
        QFETCH(bool, syncHolidays);
        // Set only on the copy handed to the rounds, which take the option from there and not from
        // the saved account.
        m_account.syncHolidays = syncHolidays;
        QVERIFY(HolidayStore::write(QDate(2003, 12, 25), "Christmas"));
        m_remote->store("/cal/other-ny.ics", QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
                                                        "BEGIN:VEVENT\r\nUID:other-ny\r\nDTSTAMP:20030101T000000Z\r\n"
                                                        "DTSTART;VALUE=DATE:20040101\r\nSUMMARY:New Year\r\n"
                                                        "CATEGORIES:Holidays\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        round();
        QCOMPARE(HolidayStore::text(QDate(2004, 1, 1)), syncHolidays ? QString("New Year") : QString());
        // When synced, the New Year came in and Christmas went out, which makes two objects.
        // Otherwise only the server's own is there, untouched.
        QCOMPARE(m_remote->hrefs().size(), syncHolidays ? 2 : 1);
        // A holiday never turns into an ordinary event, even when holidays are not synced.
        QVERIFY(localTexts().isEmpty());
        // A holiday that was passed over must not be counted again in the next round either.
        QCOMPARE(counts(round()), QString("in 0/0/0 out 0/0/0 conflicts 0"));
    }

private:
    // Leaves out whether the round succeeded; tests that care call SyncRound themselves. A new
    // SyncRound is made each time, so what one round knows of the last has to come from the store.
    SyncSummary round()
    {
        SyncSummary summary;
        SyncRound(m_account, *m_remote).run(&summary);
        return summary;
    }

    std::optional<TestEnvironment> m_env;
    // Optional so that each test starts with an empty collection and with its counters at zero.
    std::optional<FakeRemote> m_remote;
    SyncAccount m_account;
};

QTEST_MAIN(TestSyncRound)
#include "tst_syncround.moc"
