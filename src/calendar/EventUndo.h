#pragma once

#include "calendar/EventStore.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// The last change the day list wrote (a delete, an edit or a move), kept so
// that it can be taken back. It remembers the values the change wrote and
// those they replaced; taking it back puts the old values again, and only
// while the store still holds every new one: a change made since by another
// window or program is never overwritten.
class EventUndo
{
public:
    enum class Action { Delete, Edit, Move };
    enum class Result { Undone, ChangedSince, NotSaved, Nothing };

    // Before the write of a day list (loaded: as the window read it, rows: as
    // the user left it): what the store holds now for the events the user
    // changed, and the day icons and colours of the dates they are on.
    void begin(Action action, const QDate& date, const QList<EventRow>& loaded, const QList<EventRow>& rows);
    // After the write: what it changed becomes the change to undo. Nothing
    // changed (a failed write) leaves the previous change in place.
    void finish();

    bool canUndo() const { return m_last.has_value(); }
    // "Undo Delete", "Undo Edit", "Undo Move", or "Undo" when there is nothing.
    QString undoText() const;
    // The day list's date of the change to undo.
    QDate date() const { return m_last ? m_last->watch.date : QDate(); }
    // In one transaction. After Undone or ChangedSince there is nothing left to undo.
    Result undo();
    void clear() { m_last.reset(); m_pending.reset(); }

    // Told when the store no longer holds what the change left.
    static QString changedSinceMessage(Action action);
    std::optional<Action> lastAction() const;

private:
    struct Value
    {
        QString keyPath; // full path, as spelled
        QString name;
        std::optional<QString> text; // nothing: no such value
    };
    // Folded key path + "\" + folded name -> value.
    using Snapshot = QHash<QString, Value>;
    struct Watch
    {
        Action action = Action::Edit;
        QDate date;
        QStringList keyPaths;  // the day keys read, full paths
        QSet<QString> timeFolds; // the changed events' time names, folded
    };
    struct Change
    {
        Watch watch;
        QList<Value> before; // the values the change replaced, and
        QList<Value> after;  // what it left in their place
    };

    static Snapshot read(const Watch& watch);

    std::optional<std::pair<Watch, Snapshot>> m_pending;
    std::optional<Change> m_last;
};
