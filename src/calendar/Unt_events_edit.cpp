// The Events Calendar's New, Edit and Delete of day list rows.

#include "calendar/Unt_events.h"

#include "calendar/CalendarGrid.h"
#include "calendar/Unt_newevent.h"
#include "common/DateFormats.h"
#include "common/ToolCommands.h"
#include "widgets/Unt_common.h"

#include <QAction>
#include <QTreeWidget>

void Tfrm_Events::NewEvent1Click(QAction* item)
{
    if (!item || item->objectName() == QLatin1String("mnu_Cancel10"))
        return;
    m_selected = m_popupDate.isValid() ? m_popupDate : m_selected;
    UpdateCalendar();
    if (item == NewEvent1) {
        btn_NewClick();
        return;
    }
    // The time is kept with the entry, so a tab inside a description cannot mislead.
    const QString time = item->data().toString();
    if (time.isEmpty())
        return;
    for (int i = 0; i < lsv_Events->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = lsv_Events->topLevelItem(i);
        if (it->text(0) == time) {
            lsv_Events->setCurrentItem(it);
            btn_EditClick();
            return;
        }
    }
}

bool Tfrm_Events::SaveDayList(const QList<EventRow>& loaded, const QList<EventRow>& rows, int releasedIcon)
{
    const QDate date = m_selected;
    const bool saved = EventStore::saveDayList(
        date, loaded, rows,
        [this, date] {
            return ShowAppMessage(EventStore::removeIconQuestion(date), MsgIcon::Question, MsgButtons::YesNo, this)
                == MsgButton::Yes;
        },
        releasedIcon);
    if (!saved) {
        ShowAppMessage(EventStore::notSavedMessage(), MsgIcon::Warning, MsgButtons::Ok, this);
        LoadDayList(); // show the day as it is stored, not as it was meant to be
    }
    return saved;
}

void Tfrm_Events::btn_NewClick()
{
    leaveFloating();
    auto* dlg = new Tfrm_NewEvent(this);
    dlg->setIcons(m_icons);
    dlg->presetMoment(QDateTime(m_selected, QTime(0, 0)));
    dlg->run();
    Grid1->update();
    LoadDayList();
}

void Tfrm_Events::btn_EditClick()
{
    QTreeWidgetItem* item = lsv_Events->currentItem();
    if (!item || !item->isSelected()) {
        ShowAppMessage(QStringLiteral("Nothing selected to edit!"), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    const QList<EventRow> loaded = dayRows();
    QList<EventRow> others = loaded;
    const EventRow row = others.takeAt(lsv_Events->indexOfTopLevelItem(item));
    auto* dlg = new Tfrm_NewEvent(row, others, this);
    dlg->setIcons(m_icons);
    const EventEdit edit = dlg->run();
    // A cancelled edit leaves the store exactly as it was.
    if (edit.outcome != EventEdit::Saved)
        return;
    const QList<EventRow> rows = edit.appliedTo(others);
    // An icon the edit changed, or one whose event left its day key, no
    // longer marks this date.
    const EventRow& edited = edit.event;
    const bool left = edited.dayKey != row.dayKey || edited.dateText != row.dateText;
    const int released = edited.iconIndex != row.iconIndex || left ? row.iconIndex : 0;
    saveUndoable(EventUndo::Action::Edit, loaded, rows, released);
    LoadDayList();
}

void Tfrm_Events::btn_DeleteClick()
{
    QTreeWidgetItem* item = lsv_Events->currentItem();
    if (!item || !item->isSelected())
        return;
    const QList<EventRow> loaded = dayRows();
    delete item;
    saveUndoable(EventUndo::Action::Delete, loaded, dayRows());
    // The list shows what the day holds now, events stored since it was
    // loaded included.
    LoadDayList();
    // The view would select a row; a second click must not delete it unseen.
    lsv_Events->clearSelection();
}

void Tfrm_Events::mnu_EventCreateAlarmClick()
{
    const QTreeWidgetItem* item = lsv_Events->currentItem();
    if (!item || !item->isSelected())
        return;
    if (const auto& preset = ToolCommands::table().presetAlarm)
        preset(item->text(1), item->text(0), DateFormats::format(QStringLiteral("ddddd"), m_selected));
}
