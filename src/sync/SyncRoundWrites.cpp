// A sync round's writes: what it sends to the server as it goes, and the
// local changes and status rows that follow from each answer.
#include "sync/SyncRound_p.h"

#include "calendar/ICalendar.h"
#include "common/DateFormats.h"

#include <algorithm>

namespace SyncRoundDetail {

namespace {

QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

void Round::pullReplace(qsizetype i, qsizetype li, const Fetched& f)
{
    const ReadEvent& read = *f.read;
    Entry entry = updated(i, f.etag, read.partial);
    Change c;
    const auto before = storedRead(i);
    if (li >= 0 && before && hashOf(*before) == hashOf(read)) {
        // Changed only in what the calendar does not show.
        c.statuses.append({entry, f.data});
        return add(c);
    }
    if (li < 0) {
        // Gone from its place while the server's version already stands
        // where the server has it: a move sent by a round cut short before
        // its own record. Written again it would be doubled.
        const Item item = serverItem(read);
        const qsizetype there = m_localByMatch.value(item.match, -1);
        if (there >= 0 && !m_claimed.at(there) && m_locals.at(there).hash == item.hash) {
            claim(there);
            entry.local = m_locals.at(there).identity;
            entry.hash = item.hash;
            c.statuses.append({entry, f.data});
            return add(c);
        }
    }
    if (li >= 0)
        c.removes << m_locals.at(li);
    c.statuses.append({entry, f.data});
    if (read.holiday && !m_account.syncHolidays)
        c.statuses[0].first.local.clear();
    else
        c.writes.append({serverItem(read), 0});
    ++m_sum.pulledChanged;
    add(c);
}

void Round::bothChanged(qsizetype i, qsizetype li, const Fetched& f, bool mayPush)
{
    const Item& local = m_locals.at(li);
    const Item server = serverItem(*f.read);
    if (server.match == local.match && server.hash == local.hash) {
        Change c;
        Entry entry = updated(i, f.etag, f.read->partial);
        entry.local = local.identity;
        entry.hash = local.hash;
        c.statuses.append({entry, f.data});
        return add(c);
    }
    const auto before = storedRead(i);
    if (mayPush && before && hashOf(*before) == server.hash)
        return pushChange(i, li, f.data, f.read, f.etag, false); // the server changed only what is not shown
    conflict(i, li, f);
}

// Both versions stay: the server's as the event, the local one as a copy
// at the next free minute of its day, sent as a new event.
void Round::conflict(qsizetype i, qsizetype li, const Fetched& f)
{
    const Item& local = m_locals.at(li);
    const Item server = serverItem(*f.read);
    Change c;
    c.removes << local;
    c.statuses.append({updated(i, f.etag, f.read->partial), f.data});
    if (f.read->holiday && !m_account.syncHolidays)
        c.statuses[0].first.local.clear();
    else
        c.writes.append({server, 0});
    if (!server.holiday)
        m_planned[server.row.dayKey.toCaseFolded()].set(size_t(std::min(EventStore::minutesOf(server.row.timeName), 24 * 60 - 1)));
    EventRow copyRow = local.row;
    copyRow.timeName = freeTime(local.row);
    if (copyRow.timeName.isEmpty()) {
        m_leftOver = true; // no free minute on that day: the round does not decide
        return;
    }
    const Item copy = SyncLocal::eventItem(copyRow);
    int at = -1;
    const QString uid = uniqueUid(ICalendar::eventUid(copyRow.dayKey, copyRow.timeName));
    if (!m_stopped && !uid.isEmpty())
        create(copy, uid, &c, &at);
    c.writes.append({copy, at});
    ++m_sum.conflicts;
    if (m_sum.conflictTitles.size() < kTitlesKept)
        m_sum.conflictTitles << firstLine(local.row.description);
    add(c);
}

void Round::pushChange(qsizetype i, qsizetype li, const QByteArray& original, const std::optional<ReadEvent>& base,
                       const QByteArray& ifMatch, bool mayRetry)
{
    const Entry& e = m_entries.at(i);
    const Item& local = m_locals.at(li);
    QByteArray data;
    if (base && !original.isEmpty()) {
        // Where the event sits here, not where the server has it: a place
        // taken here moved it, and that is no edit of the start.
        ReadEvent before = *base;
        if (const auto place = SyncStatus::identityRow(e.local); place && !before.holiday) {
            before.row.keyForm = place->keyForm;
            before.row.dayKey = place->dayKey;
            before.row.timeName = place->timeName;
            before.row.dateText = place->dateText;
        }
        data = ICalendarResource::applyEdit(original, before, local.row);
    }
    if (data.isEmpty())
        data = objectFor(local, e.uid);
    if (data.isEmpty())
        return;
    QByteArray etag;
    switch (put(e.href, data, ifMatch, &etag)) {
    case SyncRemote::Result::Ok: {
        Change c;
        Entry entry = updated(i, etag, base ? base->partial : e.partial);
        entry.local = local.identity;
        entry.hash = local.hash;
        c.statuses.append({entry, data});
        ++m_sum.pushedChanged;
        return add(c);
    }
    case SyncRemote::Result::Conflict:
        if (mayRetry) {
            if (const auto f = fetchOne(e.href); f && f->read)
                return bothChanged(i, li, *f, true);
        }
        m_leftOver = true;
        return;
    case SyncRemote::Result::Gone:
    case SyncRemote::Result::Failed:
        m_leftOver = true;
        return;
    }
}

void Round::pushDelete(qsizetype i)
{
    const Entry& e = m_entries.at(i);
    // Looked at again right before it goes: the event may be back.
    if (SyncLocal::readNow(e.local)) {
        m_leftOver = true;
        return;
    }
    const SyncRemote::Result result = remove(e.href, e.etag);
    if (result == SyncRemote::Result::Ok || result == SyncRemote::Result::Gone) {
        Change c;
        c.dropped << e.key;
        m_sum.pushedDeleted += result == SyncRemote::Result::Ok ? 1 : 0;
        return add(c);
    }
    m_leftOver = true;
}

void Round::recreate(qsizetype i, qsizetype li)
{
    const Entry& e = m_entries.at(i);
    const Item& local = m_locals.at(li);
    const QByteArray data = objectFor(local, e.uid);
    QByteArray etag;
    if (data.isEmpty() || put(e.href, data, {}, &etag) != SyncRemote::Result::Ok) {
        m_leftOver = true;
        return;
    }
    Change c;
    Entry entry = updated(i, etag, false);
    entry.hash = local.hash;
    c.statuses.append({entry, data});
    ++m_sum.pushedNew;
    add(c);
}

Round::Created Round::create(const Item& item, const QString& uid, Change* change, int* statusIndex)
{
    const QByteArray data = objectFor(item, uid);
    if (data.isEmpty())
        return Created::No;
    const QString href = m_remote.hrefForUid(uid);
    QByteArray etag;
    const SyncRemote::Result result = put(href, data, {}, &etag);
    Entry entry{SyncStatus::keyOf(uid), uid, href, etag, item.hash, item.identity, false};
    QByteArray object = data;
    if (result == SyncRemote::Result::Conflict) {
        // Already there: an earlier round made it and was cut short, or
        // another client chose the same UID.
        const auto f = fetchOne(href);
        if (!f || !f->read)
            return Created::No;
        const Item there = serverItem(*f->read);
        if (f->read->uid != uid || there.match != item.match)
            return m_stopped ? Created::No : Created::Taken;
        entry.etag = f->etag;
        entry.hash = there.hash;
        entry.partial = f->read->partial;
        object = f->data;
    } else if (result != SyncRemote::Result::Ok) {
        return Created::No;
    }
    m_keysUsed.insert(entry.key);
    m_hrefsDone.insert(href);
    *statusIndex = int(change->statuses.size());
    change->statuses.append({entry, object});
    return result == SyncRemote::Result::Ok ? Created::Yes : Created::Adopted;
}

SyncRemote::Result Round::put(const QString& href, const QByteArray& data, const QByteArray& ifMatch,
                              QByteArray* etag)
{
    if (m_stopped)
        return SyncRemote::Result::Failed;
    const SyncRemote::Result result = m_remote.put(href, data, ifMatch, etag);
    if (result == SyncRemote::Result::Failed)
        failed();
    return result;
}

SyncRemote::Result Round::remove(const QString& href, const QByteArray& ifMatch)
{
    if (m_stopped)
        return SyncRemote::Result::Failed;
    const SyncRemote::Result result = m_remote.remove(href, ifMatch);
    if (result == SyncRemote::Result::Failed)
        failed();
    return result;
}

std::optional<Fetched> Round::fetchOne(const QString& href)
{
    if (m_stopped)
        return std::nullopt;
    QHash<QString, SyncRemote::Item> items;
    if (!m_remote.fetch({href}, &items)) {
        failed();
        return std::nullopt;
    }
    const auto it = items.constFind(href);
    if (it == items.cend())
        return std::nullopt;
    Fetched f{it->etag, it->data, {}, {}};
    f.read = ICalendarResource::read(f.data, &f.why);
    return f;
}

void Round::failed()
{
    m_stopped = true;
    m_leftOver = true;
    if (m_sum.error.isEmpty())
        m_sum.error = m_remote.error();
}

Item Round::serverItem(const ReadEvent& read) const
{
    if (read.holiday) {
        const auto date = DateFormats::parseDate(read.row.dateText);
        return SyncLocal::holidayItem(date.value_or(QDate()), read.row.description);
    }
    return SyncLocal::eventItem(read.row);
}

std::optional<ReadEvent> Round::storedRead(qsizetype i)
{
    const QByteArray object = m_status.object(m_entries.at(i).key);
    if (object.isEmpty())
        return std::nullopt;
    QString why;
    return ICalendarResource::read(object, &why);
}

QByteArray Round::objectFor(const Item& item, const QString& uid) const
{
    return item.holiday ? SyncLocal::holidayObject(item.date, item.row.description, uid)
                        : ICalendarResource::fromRow(item.row, uid);
}

// The UID the export gives the event, made unique among the rows kept:
// the same event gets the same UID again, so a create cut short is found.
QString Round::plannedUid(qsizetype li)
{
    if (const auto it = m_uids.constFind(li); it != m_uids.cend())
        return *it;
    const Item& item = m_locals.at(li);
    const QString uid = uniqueUid(item.holiday ? ICalendar::holidayUid(item.date)
                                               : ICalendar::eventUid(item.row.dayKey, item.row.timeName));
    m_uids.insert(li, uid);
    return uid;
}

QString Round::uniqueUid(const QString& base) const
{
    QString uid = base;
    for (int n = 2; !base.isEmpty() && m_keysUsed.contains(SyncStatus::keyOf(uid)); ++n)
        uid = base.section(QLatin1Char('@'), 0, 0) + QLatin1Char('-') + QString::number(n) + QLatin1Char('@')
            + base.section(QLatin1Char('@'), 1);
    return uid;
}

QString Round::freeKey(const QString& uid)
{
    QString key = SyncStatus::keyOf(uid);
    for (int n = 2; m_keysUsed.contains(key); ++n)
        key = SyncStatus::keyOf(uid + QLatin1Char('\n') + QString::number(n));
    m_keysUsed.insert(key);
    return key;
}

// The next minute of the row's day key that neither the store nor this round takes.
QString Round::freeTime(const EventRow& row)
{
    std::bitset<24 * 60>& taken = m_planned[row.dayKey.toCaseFolded()];
    for (const Item& item : std::as_const(m_locals)) {
        if (!item.holiday && item.row.dayKey.compare(row.dayKey, Qt::CaseInsensitive) == 0)
            taken.set(size_t(std::min(EventStore::minutesOf(item.row.timeName), 24 * 60 - 1)));
    }
    const int from = std::min(EventStore::minutesOf(row.timeName), 24 * 60 - 1);
    for (int step = 1; step < 24 * 60; ++step) {
        const int m = (from + step) % (24 * 60);
        if (!taken[size_t(m)]) {
            taken.set(size_t(m));
            return EventStore::timeNameOf(m);
        }
    }
    return {};
}

} // namespace SyncRoundDetail
