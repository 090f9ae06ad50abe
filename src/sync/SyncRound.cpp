// One three-way sync round: the status table says what both sides held
// when they last agreed; each side's difference from it is that side's
// change. Server writes happen as the round goes; every local write and
// status change waits for one transaction at the end. A round cut short in
// between is repaired by the next: a create finds its object already there
// and adopts it, a change finds the same content on both sides and records
// it, a deletion is checked again before it is sent.
#include "sync/SyncRound.h"
#include "sync/SyncRound_p.h"

#include "calendar/ICalendar.h"
#include "common/SettingsStore.h"

#include <algorithm>
#include <array>

namespace SyncRoundDetail {

bool Round::runSteps()
{
    m_entries = m_status.entries();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        m_entryByHref.insert(m_entries.at(i).href, i);
        m_keysUsed.insert(m_entries.at(i).key);
    }
    m_localOf.fill(-1, m_entries.size());
    m_done.fill(false, m_entries.size());
    if (!readServer())
        return false;
    m_locals = SyncLocal::readAll(m_account.syncHolidays);
    m_claimed.fill(false, m_locals.size());
    for (qsizetype li = 0; li < m_locals.size(); ++li)
        m_localByMatch.insert(m_locals.at(li).match, li);
    matchLocals();
    if (!guardDeletions() || !fetchChanged())
        return false;

    startEdits();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (!m_done.at(i))
            handleEntry(i);
    }
    for (auto it = m_server.cbegin(); it != m_server.cend(); ++it) {
        if (!m_entryByHref.contains(it.key()) && !m_hrefsDone.contains(it.key())) {
            if (const auto f = m_fetched.constFind(it.key()); f != m_fetched.cend())
                serverNew(it.key(), *f, -1);
            else
                m_leftOver = true;
        }
    }
    for (qsizetype li = 0; li < m_locals.size(); ++li) {
        if (!m_claimed.at(li))
            localNew(li);
    }
    return commit() && !m_stopped;
}

bool Round::readServer()
{
    m_oldToken = m_status.token();
    QHash<QString, QByteArray> changed;
    QStringList removed;
    if (!m_oldToken.isEmpty() && m_remote.changesSince(m_oldToken, &changed, &removed, &m_newToken)) {
        for (const Entry& e : std::as_const(m_entries))
            m_server.insert(e.href, e.etag);
        for (const QString& href : std::as_const(removed))
            m_server.remove(href);
        m_server.insert(changed);
        return true;
    }
    // Every object and a token in one report where the server offers it:
    // some servers (Radicale) answer a Depth 1 PROPFIND of a large
    // calendar many times slower.
    if (m_remote.changesSince({}, &changed, &removed, &m_newToken)) {
        m_server = changed;
        return true;
    }
    // The token first: whatever changes after it shows in the next round.
    m_newToken = m_remote.currentToken();
    m_server.clear();
    if (!m_remote.listAll(&m_server)) {
        m_sum.error = m_remote.error();
        return false;
    }
    return true;
}

void Round::matchLocals()
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        if (e.local.isEmpty() || !inScope(e))
            continue;
        const qsizetype li = m_localByMatch.value(SyncStatus::matchKey(e.local), -1);
        if (li < 0)
            continue;
        if (m_claimed.at(li)) {
            m_done[i] = true; // two rows for one event: the first one speaks for it
            continue;
        }
        m_localOf[i] = li;
        claim(li);
    }
}

// One side empty while the status lists events is more often a wiped store
// or a wrong calendar than the user's wish: nothing is deleted unasked.
bool Round::guardDeletions()
{
    if (m_confirm)
        return true;
    int synced = 0;
    std::array<int, 2> syncedOfKind = {0, 0}, localOfKind = {0, 0}; // events, holidays
    for (const Entry& e : std::as_const(m_entries)) {
        if (!e.local.isEmpty() && inScope(e)) {
            ++synced;
            ++syncedOfKind[SyncStatus::holidayDate(e.local).isValid() ? 1 : 0];
        }
    }
    for (const Item& item : std::as_const(m_locals))
        ++localOfKind[item.holiday ? 1 : 0];
    const bool serverEmpty = m_server.isEmpty() && synced > 0;
    const bool localEmpty = (syncedOfKind[0] > 0 && localOfKind[0] == 0) || (syncedOfKind[1] > 0 && localOfKind[1] == 0);
    if (!serverEmpty && !localEmpty)
        return true;
    m_sum.needsConfirmation = true;
    m_sum.error = serverEmpty
        ? QStringLiteral("The calendar on the server is empty, although %1 events were synced with it. Nothing was "
                         "deleted; sync again and confirm the deletions if they are meant.")
              .arg(synced)
        : QStringLiteral("This calendar is empty, although %1 events were synced with the server. Nothing was "
                         "deleted on the server; sync again and confirm the deletions if they are meant.")
              .arg(synced);
    return false;
}

bool Round::fetchChanged()
{
    QStringList hrefs;
    for (auto it = m_server.cbegin(); it != m_server.cend(); ++it) {
        const qsizetype i = m_entryByHref.value(it.key(), -1);
        if (i < 0 || m_entries.at(i).etag != it.value())
            hrefs << it.key();
    }
    if (hrefs.isEmpty())
        return true;
    QHash<QString, SyncRemote::Item> items;
    if (!m_remote.fetch(hrefs, &items)) {
        m_sum.error = m_remote.error();
        return false;
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        Fetched f{it->etag.isEmpty() ? m_server.value(it.key()) : it->etag, it->data, {}, {}};
        f.read = ICalendarResource::read(f.data, &f.why);
        m_fetched.insert(it.key(), f);
    }
    return true;
}

// A synced event gone from its place while one new event with its text
// appeared, the server's copy unchanged: the user moved it. An edit of the
// start keeps what the server object holds beyond the calendar's fields.
void Round::startEdits()
{
    QHash<QString, QList<qsizetype>> gone, appeared; // by text
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        if (m_done.at(i) || m_localOf.at(i) >= 0 || e.local.isEmpty() || !SyncStatus::identityRow(e.local)
            || m_server.value(e.href) != e.etag || !m_server.contains(e.href))
            continue;
        // The key form is the repeat: a change of it is no edit of the start.
        if (const auto before = storedRead(i); before && !before->holiday)
            gone[SyncStatus::identityRow(e.local)->keyForm + QLatin1Char('\n') + before->row.description].append(i);
    }
    if (gone.isEmpty())
        return;
    for (qsizetype li = 0; li < m_locals.size(); ++li) {
        if (!m_claimed.at(li) && !m_locals.at(li).holiday)
            appeared[m_locals.at(li).row.keyForm + QLatin1Char('\n') + m_locals.at(li).row.description].append(li);
    }
    for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
        const QList<qsizetype> news = appeared.value(it.key());
        if (it->size() != 1 || news.size() != 1)
            continue;
        const qsizetype i = it->first(), li = news.first();
        m_done[i] = true;
        m_localOf[i] = li;
        claim(li);
        pushChange(i, li, m_status.object(m_entries.at(i).key), storedRead(i), m_entries.at(i).etag, true);
    }
}

void Round::handleEntry(qsizetype i)
{
    const Entry& e = m_entries.at(i);
    if (e.local.isEmpty())
        return handleServerOnly(i);
    if (!inScope(e))
        return;
    const qsizetype li = m_localOf.at(i);
    const bool onServer = m_server.contains(e.href);
    const bool serverChanged = onServer && m_server.value(e.href) != e.etag;
    const bool localChanged = li >= 0 && m_locals.at(li).hash != e.hash;
    if (!onServer) {
        if (li < 0) {
            Change c;
            c.dropped << e.key;
            return add(c);
        }
        if (localChanged)
            return recreate(i, li);
        Change c;
        c.removes << m_locals.at(li);
        c.dropped << e.key;
        ++m_sum.pulledDeleted;
        return add(c);
    }
    if (!serverChanged) {
        if (li < 0)
            return pushDelete(i);
        if (localChanged)
            pushChange(i, li, m_status.object(e.key), storedRead(i), e.etag, true);
        return;
    }
    const auto f = m_fetched.constFind(e.href);
    if (f == m_fetched.cend() || !f->read) {
        // Gone since the listing, or no longer readable: both sides stay as they are.
        if (f != m_fetched.cend())
            m_sum.notRead << e.href + QStringLiteral(": ") + f->why;
        m_leftOver = true;
        return;
    }
    if (li >= 0 && localChanged)
        return bothChanged(i, li, *f, true);
    pullReplace(i, li, *f);
}

void Round::handleServerOnly(qsizetype i)
{
    const Entry& e = m_entries.at(i);
    if (!m_server.contains(e.href)) {
        Change c;
        c.dropped << e.key;
        return add(c);
    }
    if (m_server.value(e.href) != e.etag) {
        if (const auto f = m_fetched.constFind(e.href); f != m_fetched.cend())
            return serverNew(e.href, *f, i);
        m_leftOver = true;
        return;
    }
    // Holidays kept on the server only come in once holidays are synced.
    if (!m_account.syncHolidays || e.uid.isEmpty())
        return;
    const QByteArray object = m_status.object(e.key);
    if (!object.contains(ICalendar::holidayCategory().toUtf8()))
        return;
    Fetched f{e.etag, object, {}, {}};
    f.read = ICalendarResource::read(object, &f.why);
    if (f.read && f.read->holiday)
        serverNew(e.href, f, i);
}

void Round::serverNew(const QString& href, const Fetched& f, qsizetype existing)
{
    Change c;
    if (!f.read) {
        // Kept in the status so it is not fetched again while it stays as it is.
        m_sum.notRead << href + QStringLiteral(": ") + f.why;
        const QString key = existing >= 0 ? m_entries.at(existing).key : freeKey(QStringLiteral("href ") + href);
        c.statuses.append({Entry{key, {}, href, f.etag, {}, {}, false}, QByteArray()});
        return add(c);
    }
    const ReadEvent& read = *f.read;
    const QString key = existing >= 0 ? m_entries.at(existing).key : freeKey(read.uid);
    Entry entry{key, read.uid, href, f.etag, {}, {}, read.partial};
    if (read.holiday && !m_account.syncHolidays) {
        c.statuses.append({entry, f.data});
        return add(c);
    }
    const Item item = serverItem(read);
    const qsizetype li = m_localByMatch.value(item.match, -1);
    if (li >= 0 && !m_claimed.at(li) && (m_locals.at(li).hash == item.hash || plannedUid(li) == read.uid)) {
        // The same event on both sides, or the object an earlier round
        // made for it: taken as synced. A local difference goes out next.
        claim(li);
        entry.local = m_locals.at(li).identity;
        entry.hash = item.hash;
        c.statuses.append({entry, f.data});
        return add(c);
    }
    if (li >= 0 && item.holiday) {
        // The date has a holiday of its own: the server's stays there only.
        if (existing < 0 || m_entries.at(existing).etag != f.etag) {
            c.statuses.append({entry, f.data});
            add(c);
        }
        return;
    }
    c.statuses.append({entry, f.data});
    c.writes.append({item, 0});
    ++m_sum.pulledNew;
    add(c);
}

void Round::localNew(qsizetype li)
{
    const Item& item = m_locals.at(li);
    if (m_stopped || (!item.holiday && (item.row.keyForm.isEmpty() || EventStore::minutesOf(item.row.timeName) >= 24 * 60)))
        return; // an event whose day key or time no longer reads cannot be sent
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString uid = plannedUid(li);
        if (uid.isEmpty())
            return;
        Change c;
        int at = -1;
        const Created made = create(item, uid, &c, &at);
        if (made == Created::Yes)
            ++m_sum.pushedNew;
        if (made == Created::Yes || made == Created::Adopted)
            return add(c);
        if (made != Created::Taken)
            return;
        m_keysUsed.insert(SyncStatus::keyOf(uid)); // another UID, once
        m_uids.remove(li);
    }
    m_leftOver = true;
}

bool Round::commit()
{
    const bool newToken = !m_leftOver && m_newToken != m_oldToken;
    if (m_changes.isEmpty() && !newToken)
        return true; // nothing changed: no write at all
    SettingsStore::Transaction tx(SettingsStore::instance());
    // A round that ends after its account was removed does not bring it back.
    if (!SyncAccounts::find(m_account.id)) {
        m_sum.error = QStringLiteral("The account was removed while it was being synced.");
        return false;
    }
    // Removals first, so that the places they free can take what comes in.
    std::stable_sort(m_changes.begin(), m_changes.end(),
                     [](const Change& a, const Change& b) { return !a.removes.isEmpty() && b.removes.isEmpty(); });
    bool leftOver = m_leftOver;
    for (const Change& change : std::as_const(m_changes)) {
        bool applied = false;
        if (!SyncLocal::apply(m_status, change, &applied)) {
            m_sum.error = EventStore::notSavedMessage();
            return false;
        }
        leftOver = leftOver || !applied;
    }
    if (!leftOver && m_newToken != m_oldToken && !m_status.setToken(m_newToken)) {
        m_sum.error = EventStore::notSavedMessage();
        return false;
    }
    if (!tx.commit()) {
        m_sum.error = EventStore::notSavedMessage();
        return false;
    }
    return true;
}

} // namespace SyncRoundDetail

namespace {

QString counted(int n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString side(const char* verb, int added, int changed, int deleted)
{
    QStringList parts;
    if (added > 0)
        parts << QString::number(added) + QStringLiteral(" new");
    if (changed > 0)
        parts << QString::number(changed) + QStringLiteral(" changed");
    if (deleted > 0)
        parts << QString::number(deleted) + QStringLiteral(" deleted");
    return parts.isEmpty() ? QString() : QLatin1String(verb) + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

} // namespace

QString SyncSummary::text() const
{
    QStringList parts;
    if (!error.isEmpty())
        parts << error;
    parts << side("Received ", pulledNew, pulledChanged, pulledDeleted);
    parts << side("Sent ", pushedNew, pushedChanged, pushedDeleted);
    if (conflicts > 0)
        parts << QStringLiteral("%1 changed on both sides; both versions kept: %2.")
                     .arg(counted(conflicts, "event", "events"), conflictTitles.join(QStringLiteral(", ")));
    if (!notRead.isEmpty())
        parts << QStringLiteral("Left as they are: %1 on the server that the calendar cannot read as events.")
                     .arg(counted(int(notRead.size()), "object", "objects"));
    parts.removeAll(QString());
    if (parts.isEmpty())
        return QStringLiteral("Nothing to sync: both sides are the same.");
    return parts.join(QLatin1Char(' '));
}

SyncRound::SyncRound(const SyncAccount& account, SyncRemote& remote) : m_account(account), m_remote(remote) {}

bool SyncRound::run(SyncSummary* summary, bool confirmDeletions)
{
    SyncSummary local;
    return SyncRoundDetail::Round(m_account, m_remote, confirmDeletions).run(summary ? summary : &local);
}
