// The Events Calendar's Edit > Undo: the day list's writes that can be taken back.

#include "calendar/Unt_events.h"

#include "widgets/Unt_common.h"

#include <QAction>

bool Tfrm_Events::saveUndoable(EventUndo::Action action, const QList<EventRow>& loaded, const QList<EventRow>& rows,
                               int releasedIcon)
{
    m_undo.begin(action, m_selected, loaded, rows);
    const bool saved = SaveDayList(loaded, rows, releasedIcon);
    m_undo.finish();
    updateUndo();
    return saved;
}

void Tfrm_Events::updateUndo()
{
    mnu_Undo->setText(QLatin1Char('&') + m_undo.undoText());
    mnu_Undo->setEnabled(m_undo.canUndo());
}

void Tfrm_Events::mnu_UndoClick()
{
    const std::optional<EventUndo::Action> action = m_undo.lastAction();
    if (!action)
        return;
    const QDate date = m_undo.date();
    switch (m_undo.undo()) {
    case EventUndo::Result::Undone:
        // The day the change was made on shows what it holds again.
        m_selected = date;
        UpdateCalendar();
        break;
    case EventUndo::Result::ChangedSince:
        ShowAppMessage(EventUndo::changedSinceMessage(*action), MsgIcon::Information, MsgButtons::Ok, this);
        break;
    case EventUndo::Result::NotSaved:
        tellNotSaved();
        break;
    case EventUndo::Result::Nothing:
        break;
    }
    updateUndo();
}
