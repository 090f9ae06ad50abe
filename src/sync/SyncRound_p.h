/*
 * Carries one round from reading the server to the commit of what it decided. Positions tie its
 * tables together: i counts in m_entries and the lists kept by entry, li in m_locals and
 * m_claimed, with -1 for no local item. The pull and push methods talk to the server as they go,
 * but queue their local effects as Change values in m_changes. A failed server call goes through
 * failed(), and put, remove and fetchOne then answer without asking the server again.
 */
#pragma once

// A sync round's working state, shared by the files of the round.
#include "calendar/ICalendarResource.h"
#include "sync/SyncLocal.h"
#include "sync/SyncRemote.h"
#include "sync/SyncRound.h"
#include "sync/SyncStatus.h"

#include <QHash>
#include <QSet>

#include <bitset>
#include <optional>

namespace SyncRoundDetail {

using ICalendarResource::ReadEvent;
using SyncLocal::Change;
using SyncLocal::Item;
using Entry = SyncStatus::Entry;

// The count of conflicts goes on past this: 8 conflicts give conflicts = 8 and 5 titles.
constexpr int kTitlesKept = 5;

// pullReplace, bothChanged and conflict dereference read without a test, so it must be filled
// before they are called.
struct Fetched
{
    QByteArray etag;
    QByteArray data;
    std::optional<ReadEvent> read;
    QString why; // when it does not read
};

class Round
{
public:
    Round(const SyncAccount& account, SyncRemote& remote, bool confirmDeletions)
        : m_account(account), m_remote(remote), m_confirm(confirmDeletions), m_status(account.id)
    {
    }

    // The summary is handed over on failure too, with the counts reached so far. The general
    // sentence is used when no step left an error of its own.
    bool run(SyncSummary* summary)
    {
        const bool ok = runSteps();
        if (!ok && m_sum.error.isEmpty())
            m_sum.error = QStringLiteral("The sync could not complete.");
        *summary = m_sum;
        return ok;
    }

private:
    bool runSteps();
    bool readServer();
    bool guardDeletions();
    bool fetchChanged();
    void matchLocals();
    void startEdits();
    void handleEntry(qsizetype i);
    void handleServerOnly(qsizetype i);
    void serverNew(const QString& href, const Fetched& f, qsizetype existing);
    void localNew(qsizetype li);
    bool commit();

    void pullReplace(qsizetype i, qsizetype li, const Fetched& f);
    void bothChanged(qsizetype i, qsizetype li, const Fetched& f, bool mayPush);
    void conflict(qsizetype i, qsizetype li, const Fetched& f);
    void pushChange(qsizetype i, qsizetype li, const QByteArray& original, const std::optional<ReadEvent>& base,
                    const QByteArray& ifMatch, bool mayRetry);
    void pushDelete(qsizetype i);
    void recreate(qsizetype i, qsizetype li);
    // Adopted means the object was already there with the same UID and match key, and is recorded
    // with the server's ETag and hash. Taken means something else sits there. After Taken or No,
    // neither the change nor statusIndex has been touched.
    enum class Created { Yes, Adopted, Taken, No };
    Created create(const Item& item, const QString& uid, Change* change, int* statusIndex);

    // Server calls: after one failure no further call is made.
    SyncRemote::Result put(const QString& href, const QByteArray& data, const QByteArray& ifMatch, QByteArray* etag);
    SyncRemote::Result remove(const QString& href, const QByteArray& ifMatch);
    std::optional<Fetched> fetchOne(const QString& href);
    void failed();

    bool inScope(const Entry& e) const
    {
        return m_account.syncHolidays || !SyncStatus::holidayDate(e.local).isValid();
    }
    Item serverItem(const ReadEvent& read) const;
    QByteArray hashOf(const ReadEvent& read) const { return serverItem(read).hash; }
    std::optional<ReadEvent> storedRead(qsizetype i);
    QByteArray objectFor(const Item& item, const QString& uid) const;
    QString plannedUid(qsizetype li);
    QString uniqueUid(const QString& base) const;
    QString freeKey(const QString& uid);
    QString freeTime(const EventRow& row);
    void claim(qsizetype li) { m_claimed[li] = true; }
    void add(Change change) { m_changes << std::move(change); }
    // Hash and local identity stay as last synced; a caller that settles on other content sets
    // them afterwards.
    Entry updated(qsizetype i, const QByteArray& etag, bool partial) const
    {
        Entry e = m_entries.at(i);
        e.etag = etag;
        e.partial = partial;
        return e;
    }

    // Both are references, so the account and the remote must outlive the Round.
    const SyncAccount& m_account;
    SyncRemote& m_remote;
    const bool m_confirm;
    SyncStatus m_status;
    SyncSummary m_sum;

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_entryByHref;
    QList<qsizetype> m_localOf; // by entry: its local item, -1 when gone
    QList<bool> m_done;         // by entry: settled before the main pass
    QSet<QString> m_keysUsed;
    QSet<QString> m_hrefsDone; // objects this round created or adopted
    QByteArray m_oldToken, m_newToken;
    QHash<QString, QByteArray> m_server; // href -> ETag
    QHash<QString, Fetched> m_fetched;

    QList<Item> m_locals;
    QHash<QString, qsizetype> m_localByMatch;
    QList<bool> m_claimed;
    // Remembered because create() marks a UID's key as used: worked out again, the same event
    // would get a "-2" UID.
    QHash<qsizetype, QString> m_uids;                     // by local item
    // With 9:00 in conflict and 9:01 taken, freeTime gives the copy 9:02 and marks it, so a second
    // copy goes elsewhere.
    QHash<QString, std::bitset<24 * 60>> m_planned;       // minutes taken by the round, by folded day key

    QList<Change> m_changes;
    bool m_leftOver = false; // something waits for the next round: the token stays
    bool m_stopped = false;
};

} // namespace SyncRoundDetail
