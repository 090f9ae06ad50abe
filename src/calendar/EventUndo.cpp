/*
 * Takes back the last change to the day list by comparing two readings of the store. begin notes
 * which keys and time names to watch and reads their values, the caller then writes, and finish
 * reads the same places again and keeps the values that differ. undo checks in a transaction that
 * the new values still stand, then puts the old ones back and clears away keys left empty. The
 * calls have to come in that order, because finish works only from the reading that begin left
 * pending.
 */
#include "calendar/EventUndo.h"

#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

namespace {

constexpr KeyForm kForms[] = {KeyForm::Day, KeyForm::Weekly, KeyForm::Monthly, KeyForm::Yearly};

QString actionName(EventUndo::Action action)
{
    switch (action) {
    case EventUndo::Action::Delete: return QStringLiteral("Delete");
    case EventUndo::Action::Edit: return QStringLiteral("Edit");
    case EventUndo::Action::Move: return QStringLiteral("Move");
    }
    return {};
}

QString fullKeyPath(const QString& dayKey)
{
    return kStoreRoot + EventStore::dayKeyPath(dayKey);
}

// Folded, so that one value gets the same id however its path or name is spelled; the Value itself
// keeps the spelling for writing back.
QString idOf(const QString& keyPath, const QString& name)
{
    return keyPath.toCaseFolded() + QLatin1Char('\\') + name.toCaseFolded();
}

} // namespace

void EventUndo::begin(Action action, const QDate& date, const QList<EventRow>& loaded, const QList<EventRow>& rows)
{
    // Only the rows the user changed: those that are in one list and not in the other.
    QList<EventRow> changed;
    // An edited row differs in both lists, so its old and new forms are both taken: a time changed
    // from 9:00 to 10:00 puts both names in the watch.
    for (const EventRow& row : loaded) {
        if (!rows.contains(row))
            changed << row;
    }
    for (const EventRow& row : rows) {
        if (!loaded.contains(row))
            changed << row;
    }
    Watch watch;
    watch.action = action;
    watch.date = date;
    QList<QDate> dates{date};
    QStringList dayKeys;
    for (const EventRow& row : changed) {
        watch.timeFolds.insert(row.timeName.toCaseFolded());
        dayKeys << row.dayKey;
        // A moved event lands on the day keys of its new date.
        if (const auto other = DateFormats::parseDate(row.dateText); other && !dates.contains(*other))
            dates << *other;
    }
    for (const QDate& d : dates) {
        // An event may go from one form to another, such as weekly to yearly, so the keys of all
        // four forms are watched for each date.
        for (KeyForm form : kForms)
            dayKeys << EventStore::dayKey(d, form);
    }
    QSet<QString> seen;
    for (const QString& key : dayKeys) {
        const QString path = fullKeyPath(key);
        if (!seen.contains(path.toCaseFolded())) {
            seen.insert(path.toCaseFolded());
            watch.keyPaths << path;
        }
    }
    m_pending = std::pair{watch, read(watch)};
}

void EventUndo::finish()
{
    if (!m_pending)
        return;
    const auto [watch, before] = *m_pending;
    m_pending.reset();
    const Snapshot after = read(watch);
    Change change{watch, {}, {}};
    // Ids from both readings are needed: a deleted value is only in before, an added one only in
    // after.
    QSet<QString> ids(before.keyBegin(), before.keyEnd());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        ids.insert(it.key());
    for (const QString& id : ids) {
        // A value missing on one side takes its path and name from the other, while its text stays
        // nullopt as the mark of absence.
        const Value was = before.value(id, after.value(id));
        const Value now = after.value(id, before.value(id));
        const auto textBefore = before.contains(id) ? before.value(id).text : std::nullopt;
        const auto textAfter = after.contains(id) ? after.value(id).text : std::nullopt;
        if (textBefore == textAfter)
            continue;
        change.before << Value{was.keyPath, was.name, textBefore};
        change.after << Value{now.keyPath, now.name, textAfter};
    }
    if (!change.before.isEmpty())
        m_last = change;
}

std::optional<EventUndo::Action> EventUndo::lastAction() const
{
    return m_last ? std::optional(m_last->watch.action) : std::nullopt;
}

QString EventUndo::undoText() const
{
    return m_last ? QStringLiteral("Undo ") + actionName(m_last->watch.action) : QStringLiteral("Undo");
}

QString EventUndo::changedSinceMessage(Action action)
{
    const QString what = actionName(action).toLower();
    return QStringLiteral("The event was changed by another window or program after your %1, so the %1 "
                          "cannot be undone. Nothing was changed.")
        .arg(what);
}

EventUndo::Snapshot EventUndo::read(const Watch& watch)
{
    Snapshot snapshot;
    SettingsStore& store = SettingsStore::instance();
    for (const QString& dayKey : watch.keyPaths) {
        for (const SettingsStore::TreeKey& key : store.readTree(dayKey)) {
            const QString path = key.relativePath.isEmpty() ? dayKey : dayKey + QLatin1Char('\\') + key.relativePath;
            for (const auto& [name, text] : key.values) {
                // The day key's own values are its icon and colour; below it,
                // only the changed events' values count.
                if (!key.relativePath.isEmpty() && !watch.timeFolds.contains(name.toCaseFolded()))
                    continue;
                snapshot.insert(idOf(path, name), Value{path, name, text});
            }
        }
    }
    return snapshot;
}

EventUndo::Result EventUndo::undo()
{
    if (!m_last)
        return Result::Nothing;
    SettingsStore& store = SettingsStore::instance();
    SettingsStore::Transaction tx(store);
    // Read under the write lock: every value must still be as the change left it.
    const Snapshot now = read(m_last->watch);
    // Only the values the change touched are compared, so edits to other values do not block the
    // undo. A value the change removed must still be missing.
    for (const Value& left : std::as_const(m_last->after)) {
        const QString id = idOf(left.keyPath, left.name);
        const std::optional<QString> current = now.contains(id) ? now.value(id).text : std::nullopt;
        if (current != left.text) {
            m_last.reset();
            return Result::ChangedSince;
        }
    }
    QStringList emptied;
    for (const Value& value : std::as_const(m_last->before)) {
        // Text means the change replaced or removed this value, so it is written back; no text
        // means the change added it, so it goes.
        if (value.text) {
            // NotSaved keeps m_last, so the undo can be tried again.
            if (!store.writeValue(store.openKey(value.keyPath, true), value.name, *value.text))
                return Result::NotSaved;
        } else if (const SettingsStore::Key key = store.openKey(value.keyPath, false); key.isValid()) {
            if (!store.removeValue(key, value.name))
                return Result::NotSaved;
            emptied << value.keyPath;
        }
    }
    // Keys left with nothing go, up to and including the day key.
    const QString events = kStoreRoot + EventStore::rootKeyPath();
    for (QString path : std::as_const(emptied)) {
        // Each pass cuts the last segment: a reminder kind is tried first, then Reminders, then
        // the day key. The length test ends the climb before the root of all events is touched.
        while (path.size() > events.size() && path.startsWith(events, Qt::CaseInsensitive)) {
            if (const SettingsStore::Key key = store.openKey(path, false); key.isValid())
                store.removeKeyIfEmpty(key);
            path.truncate(path.lastIndexOf(QLatin1Char('\\')));
        }
    }
    if (!tx.commit())
        return Result::NotSaved;
    m_last.reset();
    return Result::Undone;
}
