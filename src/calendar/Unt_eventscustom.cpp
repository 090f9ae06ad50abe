// The Events Calendar's "Customize Selected Date" group (day colour, icon
// palette), and what is dragged from the palette or the day list onto the
// month grid.

#include "calendar/Unt_events.h"

#include "calendar/CalendarGrid.h"
#include "calendar/IconPaletteGrid.h"
#include "calendar/Unt_newevent.h"
#include "common/AppServices.h"
#include "common/ColorNumbers.h"
#include "widgets/AnchoredArea.h"
#include "widgets/Unt_common.h"

#include <QDrag>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const QString kPaletteFormat = QStringLiteral("application/x-chronvale-day-icon");
const QString kEventFormat = QStringLiteral("application/x-chronvale-day-event");
const QString kInnerArea = QStringLiteral("gbx_CustomArea");
constexpr int kPaletteDragDistance = 3;
constexpr int kListDragDistance = 10;

bool beyond(const QPoint& from, const QPoint& to, int distance)
{
    return qAbs(to.x() - from.x()) > distance || qAbs(to.y() - from.y()) > distance;
}

} // namespace

void Tfrm_Events::buildCustomGroup()
{
    // The group's controls sit at design places inside the whole group box.
    auto* area = new AnchoredArea(QSize(257, 107), gbx_Custom);
    area->setObjectName(kInnerArea);
    gbx_Custom->installEventFilter(this);

    pnl_Active = new QLabel(QStringLiteral("00"), area);
    pnl_Active->setObjectName(QStringLiteral("pnl_Active"));
    pnl_Active->setAccessibleName(QStringLiteral("Day colour"));
    pnl_Active->setTextFormat(Qt::PlainText);
    pnl_Active->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnl_Active->setAlignment(Qt::AlignCenter);
    pnl_Active->setAutoFillBackground(true);
    setActiveColor(ColorNumbers::kWhite);

    btn_Color = area->addButton("btn_Color", QStringLiteral("Color"));
    btn_Default = area->addButton("btn_Default", QStringLiteral("Default"));
    btn_ClearIcon = area->addButton("btn_ClearIcon", QStringLiteral("Clear Icon"));

    Grid2 = new IconPaletteGrid(area, 2);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->setAccessibleName(QStringLiteral("Day icons"));
    Grid2->viewport()->installEventFilter(this);

    using A = AnchoredArea;
    area->place(pnl_Active, QRect(12, 20, 33, 21), A::Left | A::Top);
    area->place(btn_Color, QRect(56, 20, 49, 21), A::Left | A::Top);
    area->place(btn_Default, QRect(116, 20, 49, 21), A::Left | A::Top);
    area->place(btn_ClearIcon, QRect(176, 20, 69, 21), A::Left | A::Top);
    area->place(Grid2, QRect(12, 48, 233, 49), A::Left | A::Top | A::Right | A::Bottom);
    // A row cut short would look like a row of broken icons.
    area->onResize = [this] { Grid2->resize(Grid2->width(), Grid2->wholeRowsHeight(Grid2->height())); };

    connect(btn_Icons, &QPushButton::clicked, this, &Tfrm_Events::btn_IconsClick);
    connect(btn_Color, &QPushButton::clicked, this, &Tfrm_Events::btn_ColorClick);
    connect(btn_Default, &QPushButton::clicked, this, &Tfrm_Events::btn_DefaultClick);
    connect(btn_ClearIcon, &QPushButton::clicked, this, &Tfrm_Events::btn_ClearIconClick);
    // Enter or Space on the palette does what a left click does.
    connect(Grid2, &IconPaletteGrid::activated, this, &Tfrm_Events::applyIcon);
    connect(RemoveDaysIcon1, &QAction::triggered, this, &Tfrm_Events::RemoveDaysIcon1Click);

    // Drags from the palette and the day list end on the month grid.
    Grid1->setAcceptDrops(true);
    Grid1->installEventFilter(this);
    lsv_Events->viewport()->installEventFilter(this);

    pop_Drop = new QMenu(this);
    pop_Drop->setObjectName(QStringLiteral("pop_Drop"));
    mnu_MoveListItems = pop_Drop->addAction(QStringLiteral("Move To"));
    mnu_MoveListItems->setObjectName(QStringLiteral("mnu_MoveListItems"));
    mnu_CopyListItems = pop_Drop->addAction(QStringLiteral("Copy To"));
    mnu_CopyListItems->setObjectName(QStringLiteral("mnu_CopyListItems"));
    pop_Drop->addSeparator();
    QAction* cancel = pop_Drop->addAction(QStringLiteral("Cancel Menu"));
    cancel->setObjectName(QStringLiteral("mnu_DropCancel"));
    // The command runs once the menu has closed.
    connect(mnu_MoveListItems, &QAction::triggered, this, &Tfrm_Events::mnu_MoveListItemsClick, Qt::QueuedConnection);
    connect(mnu_CopyListItems, &QAction::triggered, this, &Tfrm_Events::mnu_CopyListItemsClick, Qt::QueuedConnection);
}

void Tfrm_Events::setActiveColor(int color)
{
    m_activeColor = color;
    QPalette pal = pnl_Active->palette();
    pal.setColor(QPalette::Window, ColorNumbers::toColor(color));
    pnl_Active->setPalette(pal);
}

void Tfrm_Events::tellNotSaved()
{
    ShowAppMessage(EventStore::notSavedMessage(), MsgIcon::Warning, MsgButtons::Ok, this);
}

void Tfrm_Events::followSelectedDay(bool inShownMonth)
{
    if (inShownMonth)
        setActiveColor(EventStore::dayColor(m_selected).value_or(ColorNumbers::kWhite));
    showDayIcon();
}

void Tfrm_Events::showDayIcon()
{
    const int icon = EventStore::dayIconForPalette(m_selected);
    Grid2->setCurrentIndex(icon);
    // A number the palette has no cell for marks "No icon".
    if (Grid2->currentIndex() != icon)
        Grid2->setCurrentIndex(0);
}

// ---- the group and its commands

void Tfrm_Events::btn_IconsClick()
{
    if (!gbx_Custom->isHidden()) {
        gbx_Custom->hide();
        btn_Icons->setText(QStringLiteral("Custom"));
    } else {
        gbx_Custom->raise();
        gbx_Custom->show();
        btn_Icons->setText(QStringLiteral("<-Back"));
    }
}

void Tfrm_Events::btn_ColorClick()
{
    LoadCustomColors();
    const std::optional<QColor> chosen =
        AppServices::instance().getColor(this, ColorNumbers::toColor(m_activeColor));
    if (!chosen)
        return;
    setActiveColor(ColorNumbers::fromColor(*chosen));
    ApplyDayColor();
    SaveCustomColors();
}

void Tfrm_Events::btn_DefaultClick()
{
    setActiveColor(ColorNumbers::kWhite);
    ApplyDayColor();
}

void Tfrm_Events::ApplyDayColor()
{
    // White is no colour: it is never stored.
    if (!EventStore::setDayColor(m_selected, m_activeColor))
        tellNotSaved();
    Grid1->update();
}

void Tfrm_Events::ApplyPaletteIcon(int x, int y)
{
    applyIcon(qMax(0, Grid2->indexAt(QPoint(x, y))));
}

void Tfrm_Events::applyIcon(int icon)
{
    if (!EventStore::setDayIcon(m_selected, icon))
        tellNotSaved();
    Grid1->update();
}

void Tfrm_Events::btn_ClearIconClick()
{
    Grid2->setCurrentIndex(0); // scrolls the top row into view
    ApplyPaletteIcon(1, 1);
}

void Tfrm_Events::RemoveDaysIcon1Click()
{
    if (!EventStore::removeDayIcon(m_popupDate))
        tellNotSaved();
    Grid1->update();
}

// ---- dragging

void Tfrm_Events::startDrag(QWidget* source, const QString& format, const QByteArray& payload, const QImage& picture)
{
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    data->setData(format, payload);
    drag->setMimeData(data);
    if (!picture.isNull())
        drag->setPixmap(QPixmap::fromImage(picture));
    if (dragRunner) {
        dragRunner(drag);
        drag->deleteLater();
        return;
    }
    drag->exec(Qt::CopyAction);
}

bool Tfrm_Events::customEventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == gbx_Custom && type == QEvent::Resize) {
        if (auto* area = gbx_Custom->findChild<QWidget*>(kInnerArea, Qt::FindDirectChildrenOnly))
            area->setGeometry(gbx_Custom->rect());
        return false;
    }
    if (watched == Grid1 && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        // Only what this window drags; anything else is refused.
        if (!data || !(data->hasFormat(kPaletteFormat) || data->hasFormat(kEventFormat)))
            return false;
        drop->acceptProposedAction();
        if (type == QEvent::Drop)
            Grid1DragDrop(data, drop->position().toPoint());
        return true;
    }

    const bool press = type == QEvent::MouseButtonPress;
    const bool move = type == QEvent::MouseMove;
    const bool release = type == QEvent::MouseButtonRelease;
    if (!press && !move && !release)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();

    if (Grid2 && watched == Grid2->viewport()) {
        if (press) {
            m_palettePress = pos;
            m_palettePressed = true;
        } else if (move) {
            if ((mouse->buttons() & Qt::RightButton) && m_palettePress.x() > 0 && m_palettePress.y() > 0
                && beyond(m_palettePress, pos, kPaletteDragDistance)) {
                m_palettePress = QPoint();
                const int index = Grid2->indexAt(pos);
                if (index >= 0)
                    m_dragIcon = index;
                const QImage picture = m_dragIcon > 0 ? m_icons.value(m_dragIcon) : QImage();
                startDrag(Grid2, kPaletteFormat, QByteArray::number(m_dragIcon), picture);
                return true;
            }
        } else {
            m_palettePressed = false;
            if (mouse->button() == Qt::LeftButton)
                ApplyPaletteIcon(pos.x(), pos.y());
        }
        return false;
    }

    if (watched == lsv_Events->viewport()) {
        if (press) {
            m_listPress = pos;
        } else if (release) {
            m_listPress = QPoint();
        } else if (mouse->buttons() & Qt::LeftButton) {
            if (m_listPress.x() > 0 && m_listPress.y() > 0 && beyond(m_listPress, pos, kListDragDistance)) {
                m_listPress = QPoint();
                const QTreeWidgetItem* item = lsv_Events->currentItem();
                const int icon = item ? item->data(0, Qt::UserRole).toInt() : 0;
                startDrag(lsv_Events, kEventFormat, QByteArray(), icon > 0 ? m_icons.value(icon) : QImage());
            }
            // A held button drags the selected event; the selection stays where it is.
            return true;
        }
    }
    return false;
}

void Tfrm_Events::Grid1DragDrop(const QMimeData* data, const QPoint& pos)
{
    int column = -1, row = -1;
    // A drop on the header row names no day of the month.
    if (!data || !Grid1->cellAt(pos, &column, &row) || row < 1)
        return;
    const QDate date = CellDate(column, row).date;

    if (data->hasFormat(kPaletteFormat)) {
        bool ok = false;
        const int icon = data->data(kPaletteFormat).toInt(&ok);
        if (!ok)
            return;
        if (!EventStore::setDayIcon(date, icon))
            tellNotSaved();
        // The day becomes the selected one; a grey day switches the month.
        Grid1->setCurrentCell(row, column);
        Grid1->update();
        return;
    }
    if (!data->hasFormat(kEventFormat))
        return;
    m_dropDate = date;
    if (date != m_selected) {
        pop_Drop->popup(Grid1->mapToGlobal(pos));
        return;
    }
    const QTreeWidgetItem* item = lsv_Events->currentItem();
    if (!item || !item->isSelected())
        return;
    // Dropped on its own day: the event's icon becomes the day's.
    if (!EventStore::writeDayIndex(m_selected, item->data(0, Qt::UserRole).toInt()))
        tellNotSaved();
    Grid1->update();
}

void Tfrm_Events::presetDropped(Tfrm_NewEvent* editor) const
{
    editor->setIcons(m_icons);
    editor->presetDate(m_dropDate);
}

void Tfrm_Events::mnu_MoveListItemsClick()
{
    QTreeWidgetItem* item = lsv_Events->currentItem();
    if (!item || !item->isSelected())
        return;
    const QList<EventRow> loaded = dayRows();
    QList<EventRow> others = loaded;
    const EventRow row = others.takeAt(lsv_Events->indexOfTopLevelItem(item));
    auto* dlg = new Tfrm_NewEvent(row, others, this);
    presetDropped(dlg);
    // The edit asks before the moved event takes the place of another one; a
    // cancelled move leaves the store as it is.
    const EventEdit edit = dlg->run();
    if (edit.outcome != EventEdit::Saved)
        return;
    const QList<EventRow> rows = edit.appliedTo(others);
    // As for an edit: an event that left this date takes its icon along.
    const EventRow& moved = edit.event;
    const bool left = moved.dayKey != row.dayKey || moved.dateText != row.dateText;
    saveUndoable(EventUndo::Action::Move, loaded, rows, left || moved.iconIndex != row.iconIndex ? row.iconIndex : 0);
    LoadDayList();
}

void Tfrm_Events::mnu_CopyListItemsClick()
{
    QTreeWidgetItem* item = lsv_Events->currentItem();
    if (!item || !item->isSelected())
        return;
    const EventRow row = dayRows().at(lsv_Events->indexOfTopLevelItem(item));
    auto* dlg = new Tfrm_NewEvent(this);
    dlg->presetFromRow(row);
    presetDropped(dlg);
    // A copy filed under one of this day's keys must be in the list, or the
    // day's next write-back would drop it.
    if (dlg->run().outcome == EventEdit::Saved)
        LoadDayList();
}
