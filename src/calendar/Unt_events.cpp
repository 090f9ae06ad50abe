/*
 * Runs the calendar window: a month grid above, the chosen day's events below, and a group for
 * customizing the day that covers the list. m_selected is the date everything follows.
 * UpdateCalendar derives the layout from it, moves the grid's current cell and reloads the list; a
 * click inside the shown month reloads just the list and the day panel. The list items hold the
 * complete event rows, hidden columns included, so rows are read back from them rather than kept
 * twice. When the store changes, followStore reloads and puts the user's sorting and chosen row
 * back.
 */
#include "calendar/Unt_events.h"

#include "calendar/CalendarGrid.h"
#include "calendar/DayListOrder.h"
#include "calendar/IconPaletteGrid.h"
#include "calendar/IconSet.h"
#include "common/Clock.h"
#include "common/ColorNumbers.h"
#include "common/DateFormats.h"
#include "common/SettingsStore.h"
#include "common/StoreWatch.h"
#include "common/TextWrap.h"
#include "holidays/HolidayStore.h"
#include "widgets/AnchoredArea.h"
#include "widgets/ArrowIcon.h"
#include "widgets/ColumnWidths.h"
#include "widgets/DesignScale.h"
#include "widgets/ReportListDelegate.h"
#include "widgets/Unt_common.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

Tfrm_Events* frm_Events = nullptr;

namespace {

const QString kPrefs = QStringLiteral("Preferences");
// The day list's width in the window's 8-point design.
constexpr int kDesignListWidth = 257;
// Must match the number of cells itemOf fills and rowOf reads back.
constexpr int kListColumns = 10;
constexpr QSize kDesignClient(273, 336);

// A text on one line, as a list row or a menu entry shows it; a tab would
// set off a column in a menu entry.
QString oneLine(const QString& text)
{
    return TextWrap::oneLine(text, TextWrap::Tabs::AsBlanks);
}

// The frequency a key form stands for, in the editor's words.
QString frequencyText(const QString& keyForm)
{
    // The key form is a date format code from the store. A code not listed here is returned
    // unchanged, so a screen reader still has something to say.
    if (keyForm == QLatin1String("ddddd"))
        return QStringLiteral("This Day Only");
    if (keyForm == QLatin1String("ddd"))
        return QStringLiteral("Weekly");
    if (keyForm == QLatin1String("d"))
        return QStringLiteral("Monthly");
    if (keyForm == QLatin1String("m/d"))
        return QStringLiteral("Yearly");
    return keyForm;
}

// The row's cells; description and location are shown on one line and kept whole
// in the item's data.
QTreeWidgetItem* itemOf(const EventRow& r)
{
    // The order of these cells is a contract with rowOf, with the hidden and fitted columns in
    // buildControls, and with followStore, which finds a row by columns 0 and 3.
    auto* item = new QTreeWidgetItem(QStringList{r.timeName, oneLine(r.description), oneLine(r.location), r.dayKey,
                                                 r.dayBefore, r.weekBefore, r.twoWeeksBefore, r.monthBefore,
                                                 r.keyForm, r.dateText});
    item->setData(0, Qt::UserRole, r.iconIndex);
    item->setData(1, Qt::UserRole, r.description);
    item->setData(2, Qt::UserRole, r.location);
    // The hidden Type column holds a format code; a screen reader says what it means.
    item->setData(8, Qt::AccessibleTextRole, frequencyText(r.keyForm));
    return item;
}

// The reverse of itemOf. Description and location come from the item's data, because the cell
// texts have been folded to one line and would lose their line breaks.
EventRow rowOf(const QTreeWidgetItem* item)
{
    EventRow r;
    r.timeName = item->text(0);
    r.description = item->data(1, Qt::UserRole).toString();
    r.location = item->data(2, Qt::UserRole).toString();
    r.dayKey = item->text(3);
    r.dayBefore = item->text(4);
    r.weekBefore = item->text(5);
    r.twoWeeksBefore = item->text(6);
    r.monthBefore = item->text(7);
    r.keyForm = item->text(8);
    r.dateText = item->text(9);
    r.iconIndex = item->data(0, Qt::UserRole).toInt();
    return r;
}

// One line of the day pop-up: the description cut to 45 characters, a tab, the time.
QString popupEntry(const EventRow& row)
{
    QString text = oneLine(row.description);
    // A description of 45 characters stays whole; one of 46 loses its last character and gains
    // three dots.
    if (text.size() > 45)
        text = text.left(45) + QLatin1String("...");
    return text + QLatin1Char('\t') + row.timeName;
}

// Qt takes a single & in a menu caption as the mark of a shortcut letter. "Bread & milk" must go
// in as "Bread && milk" to show its ampersand.
QString menuCaption(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

Tfrm_Events::Tfrm_Events(QWidget* owner) : ToolForm(owner, Owner::Follows, {QStringLiteral("Events Window")})
{
    setObjectName(QStringLiteral("frm_Events"));
    setWindowTitle(QStringLiteral("Events Calendar"));

    // The menu bar comes first because buildControls adds its height to the window's size. The
    // store is watched last, when the controls that followStore touches exist.
    buildMenus(addMenuBar());
    buildControls();
    connect(&StoreWatch::instance(), &StoreWatch::changed, this, &Tfrm_Events::followStore);
    frm_Events = this;
}

Tfrm_Events::~Tfrm_Events()
{
    // If a newer window has already taken over the pointer, the older one must not clear it.
    if (frm_Events == this)
        frm_Events = nullptr;
}

void Tfrm_Events::buildControls()
{
    auto* area = new AnchoredArea(kDesignClient, this);
    area->setObjectName(QStringLiteral("client"));
    // 107 is the design height of the day list, so the window may shrink to 336 - 107 = 229 design
    // pixels of height.
    area->setMinimumSize(area->scaled(QSize(kDesignClient.width(), kDesignClient.height() - 107)));
    layout()->addWidget(area);

    // Picture buttons: the caption a screen reader speaks is their tooltip.
    // Tab reaches them; a click leaves the focus where it was.
    auto toolButton = [area](const char* name, bool forward, bool twice, const QString& caption) {
        auto* b = new QToolButton(area);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setIcon(arrowIcon(forward, twice));
        b->setIconSize(QSize(14, 10));
        b->setFocusPolicy(Qt::TabFocus);
        b->setToolTip(caption);
        b->setAccessibleName(caption);
        return b;
    };
    auto panel = [this, area](const char* name) {
        auto* p = new QLabel(area);
        p->setObjectName(QLatin1String(name));
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setTextFormat(Qt::PlainText); // holiday texts are the user's
        p->setAlignment(Qt::AlignCenter);
        p->setAutoFillBackground(true);
        // A QLabel has no signal for a double click, so eventFilter catches it for both panels.
        p->installEventFilter(this);
        return p;
    };

    btn_BackYear = toolButton("btn_BackYear", false, true, QStringLiteral("Previous year"));
    btn_BackMonth = toolButton("btn_BackMonth", false, false, QStringLiteral("Previous month"));
    btn_ForwardMonth = toolButton("btn_ForwardMonth", true, false, QStringLiteral("Next month"));
    btn_ForwardYear = toolButton("btn_ForwardYear", true, true, QStringLiteral("Next year"));
    btn_BackDay = toolButton("btn_BackDay", false, false, QStringLiteral("Previous day"));
    btn_ForwardDay = toolButton("btn_ForwardDay", true, false, QStringLiteral("Next day"));
    pnl_Date = panel("pnl_Date");
    pnl_Day = panel("pnl_Day");
    setPanelColors(pnl_Date, ColorNumbers::kWhite, ColorNumbers::kBlack);
    setPanelColors(pnl_Day, ColorNumbers::kWhite, ColorNumbers::kBlack);

    Grid1 = new CalendarGrid(7, 7, area);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("Days of the month"));
    // The grid keeps no events of its own; it asks this window for the drawing and the text of
    // each cell.
    Grid1->setDrawCell([this](QPainter& p, int c, int r, const QRect& rect) { Grid1DrawCell(p, c, r, rect); });
    Grid1->setCellText([this](int c, int r) { return Grid1CellText(c, r); });

    lsv_Events = new QTreeWidget(area);
    lsv_Events->setObjectName(QStringLiteral("lsv_Events"));
    lsv_Events->setAccessibleName(QStringLiteral("Events of the day"));
    lsv_Events->setColumnCount(kListColumns);
    lsv_Events->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Description"), QStringLiteral("Location"),
                                 QStringLiteral("Date"), QStringLiteral("Day Before"), QStringLiteral("Week Before"),
                                 QStringLiteral("2 Weeks Before"), QStringLiteral("Month Before"),
                                 QStringLiteral("Type"), QStringLiteral("ddddd")});
    // Hidden columns still reach screen readers: give them headers that read.
    lsv_Events->headerItem()->setData(8, Qt::AccessibleTextRole, QStringLiteral("Frequency"));
    lsv_Events->headerItem()->setData(9, Qt::AccessibleTextRole, QStringLiteral("Day shown"));
    lsv_Events->setRootIsDecorated(false);
    lsv_Events->setItemDelegate(new ReportListDelegate(lsv_Events));
    lsv_Events->setItemsExpandable(false);
    lsv_Events->setUniformRowHeights(true);
    lsv_Events->setAllColumnsShowFocus(true);
    lsv_Events->setSelectionMode(QAbstractItemView::SingleSelection);
    lsv_Events->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsv_Events->setEditTriggers(QAbstractItemView::NoEditTriggers); // captions are not edited in place
    lsv_Events->setIconSize(QSize(IconSet::kIconSize, IconSet::kIconSize));
    lsv_Events->setContextMenuPolicy(Qt::CustomContextMenu);
    lsv_Events->header()->setSectionsClickable(true);
    lsv_Events->header()->setSectionsMovable(false);
    lsv_Events->header()->setStretchLastSection(false);
    int extraWidth = 0; // what the columns need beyond the design width
    {
        // Time (beside its icon) and date take what their texts need in this
        // font; description and location share the rest of the list's design
        // width, and the window widens when their captions need more, so an
        // empty list does not scroll sideways.
        const QDateTime widest(QDate(2000, 12, 31), QTime(0, 59));
        // 0:59 and, twelve hours later, 12:59 read as 12:59 AM and 12:59 PM on a 12-hour clock, so
        // both markers are measured beside a two-digit hour. 31 December likewise gives a
        // two-digit day and month.
        const int time = ColumnWidthForTexts(lsv_Events, 0, {DateFormats::format(QStringLiteral("t"), widest),
                                                             DateFormats::format(QStringLiteral("t"), widest.addSecs(12 * 3600))}, true);
        const int date = ColumnWidthForTexts(lsv_Events, 3, {DateFormats::format(QStringLiteral("ddddd"), widest)});
        const double scale = DesignScale(lsv_Events);
        const int room = qRound(kDesignListWidth * scale) - 2 * lsv_Events->frameWidth()
                         - lsv_Events->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // With room 238, time 70 and date 70, each share is (238 - 140) / 2 = 49. If the captions
        // need 70 and 55, those widths win, and the window grows by 70 + 70 + 55 + 70 - 238 = 27.
        const int share = (room - time - date) / 2;
        const int description = qMax(share, ColumnWidthForTexts(lsv_Events, 1, {}));
        const int location = qMax(share, ColumnWidthForTexts(lsv_Events, 2, {}));
        extraWidth = qMax(0, time + description + location + date - room);
        lsv_Events->setColumnWidth(0, time);
        lsv_Events->setColumnWidth(1, description);
        lsv_Events->setColumnWidth(2, location);
        lsv_Events->setColumnWidth(3, date);
    }
    for (int c = 4; c < kListColumns; ++c)
        lsv_Events->setColumnHidden(c, true); // the rest of the event row

    gbx_Custom = new QGroupBox(QStringLiteral("Customize Selected Date"), area);
    gbx_Custom->setObjectName(QStringLiteral("gbx_Custom"));
    // It lies over the day list, which must not show through.
    gbx_Custom->setAutoFillBackground(true);
    gbx_Custom->hide();

    btn_Icons = area->addButton("btn_Icons", QStringLiteral("Custom"));
    btn_Delete = area->addButton("btn_Delete", QStringLiteral("Delete"));
    btn_Edit = area->addButton("btn_Edit", QStringLiteral("Edit"));
    btn_New = area->addButton("btn_New", QStringLiteral("New"));
    btn_Close = area->addButton("btn_Close", QStringLiteral("Close"));
    // Must come before the tab order below, which names the group's buttons and Grid2; they have
    // to exist by then.
    buildCustomGroup();

    using A = AnchoredArea;
    area->place(btn_BackYear, QRect(8, 4, 21, 18), A::Left | A::Top);
    area->place(btn_BackMonth, QRect(29, 4, 20, 18), A::Left | A::Top);
    area->place(pnl_Date, QRect(52, 4, 169, 18), A::Left | A::Top | A::Right);
    area->place(btn_ForwardMonth, QRect(224, 4, 20, 18), A::Top | A::Right);
    area->place(btn_ForwardYear, QRect(244, 4, 21, 18), A::Top | A::Right);
    area->place(Grid1, QRect(8, 26, 257, 139), A::Left | A::Top | A::Right);
    area->place(btn_BackDay, QRect(9, 172, 20, 18), A::Left | A::Top);
    area->place(pnl_Day, QRect(32, 172, 211, 18), A::Left | A::Top | A::Right);
    area->place(btn_ForwardDay, QRect(246, 172, 20, 17), A::Top | A::Right);
    area->place(lsv_Events, QRect(8, 196, 257, 107), A::Left | A::Top | A::Right | A::Bottom);
    // The same rectangle and anchors as the day list, so the group covers it exactly at any window
    // size.
    area->place(gbx_Custom, QRect(8, 196, 257, 107), A::Left | A::Top | A::Right | A::Bottom);
    const int xs[5] = {11, 64, 116, 169, 221};
    QPushButton* row[5] = {btn_Icons, btn_Delete, btn_Edit, btn_New, btn_Close};
    for (int i = 0; i < 5; ++i)
        area->place(row[i], QRect(xs[i], 310, 45, 21), A::Right | A::Bottom);
    // The difference from the design height is negative when the window is lower than that.
    // SizeCells reads m_gridGrowth and the grid's size, so it has to run after the height has been
    // shared out.
    area->onResize = [this, area] {
        shareHeight(area->height() - area->scaled(kDesignClient).height());
        SizeCells();
    };
    // Tab runs as the eye reads: month, grid, day, list or group, buttons.
    const QList<QWidget*> tabOrder = {btn_BackYear, btn_BackMonth, btn_ForwardMonth, btn_ForwardYear, Grid1,
                                      btn_BackDay,  btn_ForwardDay, lsv_Events,       btn_Color,      btn_Default,
                                      btn_ClearIcon, Grid2,        btn_Icons,        btn_Delete,     btn_Edit,
                                      btn_New,      btn_Close};
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    area->setMinimumWidth(area->minimumWidth() + extraWidth);
    // The menu bar's height is added so that the client area itself starts at its design size.
    resize(area->scaled(kDesignClient) + QSize(extraWidth, layout()->menuBar()->sizeHint().height()));

    connect(btn_BackYear, &QToolButton::clicked, this, &Tfrm_Events::btn_BackYearClick);
    connect(btn_BackMonth, &QToolButton::clicked, this, &Tfrm_Events::btn_BackMonthClick);
    connect(btn_ForwardMonth, &QToolButton::clicked, this, &Tfrm_Events::btn_ForwardMonthClick);
    connect(btn_ForwardYear, &QToolButton::clicked, this, &Tfrm_Events::btn_ForwardYearClick);
    connect(btn_BackDay, &QToolButton::clicked, this, &Tfrm_Events::btn_BackDayClick);
    connect(btn_ForwardDay, &QToolButton::clicked, this, &Tfrm_Events::btn_ForwardDayClick);
    connect(Grid1, &CalendarGrid::clicked, this, &Tfrm_Events::Grid1Click);
    connect(Grid1, &CalendarGrid::mousePressed, this, &Tfrm_Events::Grid1MouseDown);
    connect(btn_New, &QPushButton::clicked, this, &Tfrm_Events::btn_NewClick);
    connect(btn_Edit, &QPushButton::clicked, this, &Tfrm_Events::btn_EditClick);
    connect(btn_Delete, &QPushButton::clicked, this, &Tfrm_Events::btn_DeleteClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_Events::btn_CloseClick);
    connect(lsv_Events->header(), &QHeaderView::sectionClicked, this, &Tfrm_Events::lsv_EventsColumnClick);
    // A width the user sets is kept like a stored one.
    connect(lsv_Events->header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // The header reports widths set by code as well. The flag keeps a width fitted to the
        // content from being recorded as the user's, which would stop later fitting of that
        // column. The starting widths above were set before this connection and are not recorded
        // either.
        if (!m_fittingColumns && column < int(m_prefs.columnWidths.size()))
            m_prefs.columnWidths[column] = size;
    });
    connect(lsv_Events, &QTreeWidget::itemDoubleClicked, this, [this] { btn_EditClick(); });
    connect(lsv_Events, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pop_Events->popup(lsv_Events->viewport()->mapToGlobal(pos)); });
}

void Tfrm_Events::setPanelColors(QLabel* panel, int background, int text)
{
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, ColorNumbers::toColor(background));
    pal.setColor(QPalette::WindowText, ColorNumbers::toColor(text));
    panel->setPalette(pal);
}

// ---- opening and closing

void Tfrm_Events::FormShow()
{
    // Time order, earliest first: for the time column m_reverse is handed to DayListOrder::dayRows
    // as its earliest-first argument.
    m_sortColumn = 0;
    m_reverse = true;
    LoadCalendarPrefs();
    restorePlacement();
    // The pictures must be loaded before UpdateCalendar fills the list, because setDayRows takes
    // the row icons from m_icons.
    m_icons = IconSet::load();
    Grid2->setImages(m_icons);
    m_selected = Clock::today();
    UpdateCalendar();
    SizeCells();
    Grid1->setFocus();
    // mnu_OnTopClick flips the menu item, so this turns floating on only if the item is still
    // unchecked here.
    if (ReadSetting(kPrefs, QStringLiteral("Calendar OnTop")) == QLatin1String("Yes"))
        mnu_OnTopClick();
}

void Tfrm_Events::FormClose()
{
    // One transaction makes the four widths a single change to the store. The hidden columns have
    // no width worth keeping.
    SettingsStore::Transaction tx(SettingsStore::instance());
    for (int c = 0; c < 4; ++c)
        WriteSetting(kPrefs, QStringLiteral("Column%1").arg(c), QString::number(lsv_Events->columnWidth(c)));
    tx.commit();
}

void Tfrm_Events::LoadCalendarPrefs()
{
    m_prefs = CalendarPrefs::load();
    setPanelColors(pnl_Date, m_prefs.weekdayBack, m_prefs.textColor);
    setPanelColors(pnl_Day, m_prefs.weekdayBack, m_prefs.textColor);
    for (int c = 0; c < 4; ++c) {
        // A column without a stored width keeps the one worked out in buildControls.
        if (m_prefs.columnWidths[c])
            lsv_Events->setColumnWidth(c, *m_prefs.columnWidths[c]);
    }
}

// Reloading the list sets the sorting back to time and makes the first row current. A caller that
// wants to keep either must save it first, as followStore does.
void Tfrm_Events::refresh()
{
    m_month.clear();
    Grid1->update();
    LoadDayList();
}

void Tfrm_Events::followStore()
{
    // Before the first showing there is nothing to bring up to date; FormShow loads it all.
    if (!wasShown())
        return;
    const QTreeWidgetItem* current = lsv_Events->currentItem();
    // The row is copied by value because refresh() deletes the list's items, and current would
    // then point at a deleted one.
    const std::optional<EventRow> chosen = current ? std::optional(rowOf(current)) : std::nullopt;
    const bool wasSelected = current && current->isSelected();
    // LoadDayList sets m_sortColumn to 0 but leaves m_reverse alone, so only the column needs
    // saving.
    const int sortColumn = m_sortColumn;
    refresh();
    // LoadDayList sets the panel's text colour but not its background, so a changed day colour is
    // fetched here; a day without one is white.
    QPalette pal = pnl_Day->palette();
    pal.setColor(QPalette::Window,
                 ColorNumbers::toColor(EventStore::dayColor(m_selected).value_or(ColorNumbers::kWhite)));
    pnl_Day->setPalette(pal);
    m_sortColumn = sortColumn;
    // In time order the reloaded list is already right.
    if (m_sortColumn != 0)
        sortDayList();
    if (!chosen)
        return;
    // Rows are known by their key and time, as the store knows them.
    for (int i = 0; i < lsv_Events->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lsv_Events->topLevelItem(i);
        if (item->text(3).compare(chosen->dayKey, Qt::CaseInsensitive) == 0
            && item->text(0).compare(chosen->timeName, Qt::CaseInsensitive) == 0) {
            lsv_Events->setCurrentItem(item);
            // Making an item current also selects it, so a row that was current but not selected
            // needs its selection taken away again.
            if (!wasSelected)
                lsv_Events->clearSelection();
            return;
        }
    }
    // The chosen row is gone: nothing else becomes chosen unseen.
    lsv_Events->clearSelection();
}

// ---- the month grid

MonthLayout::Cell Tfrm_Events::CellDate(int column, int row) const
{
    return m_layout.cellDate(column, row);
}

void Tfrm_Events::setSelectedDate(const QDate& date)
{
    // An invalid date is ignored and the calendar stays where it is.
    if (!date.isValid())
        return;
    m_selected = date;
    UpdateCalendar();
}

void Tfrm_Events::UpdateCalendar()
{
    if (!m_selected.isValid())
        m_selected = Clock::today();
    pnl_Date->setText(DateFormats::format(DateFormats::current().monthYearFormat, m_selected));
    // The layout must be renewed before the cell is chosen from it. In a month that starts on a
    // Wednesday, the 15th gives (15 + 4 - 2) / 7 + 1 = row 3 and 17 % 7 = column 3.
    m_layout = MonthLayout::of(m_selected);
    m_month.clear();
    // While this is set Grid1Click returns at once, so moving the current cell from code cannot
    // start a second update from within this one.
    m_updating = true;
    Grid1->setCurrentCell(m_layout.rowOf(m_selected.day()), m_layout.columnOf(m_selected.day()));
    Grid1->update();
    showDayIcon();
    LoadDayList();
    m_updating = false;
}

void Tfrm_Events::SizeCells()
{
    // At the design height all seven rows share the grid; what it grows
    // beyond goes to the six weeks, the header row keeps its height.
    const int line = CalendarGrid::kLineWidth;
    // Seven rows have six lines between them. With 1-pixel lines, a height of 199 and a growth of
    // 60, the header is (199 - 60 - 6) / 7 = 19 and each week 19 + 60 / 6 = 29, together 19 + 174
    // + 6 = 199. Pixels left over by the divisions stay unused.
    const int header = (Grid1->height() - m_gridGrowth - 6 * line) / 7;
    Grid1->setCellSize((Grid1->width() - 6 * line) / 7, header + m_gridGrowth / 6, header);
}

void Tfrm_Events::Grid1Click()
{
    if (m_updating)
        return;
    const MonthLayout::Cell cell = CellDate(Grid1->col(), Grid1->row());
    // Within the shown month the layout still holds, so the list and the panel are enough. A grey
    // day of a neighbouring month moves the whole calendar to that month.
    if (cell.inShownMonth) {
        m_selected = cell.date;
        LoadDayList();
        // The text colour stays as LoadDayList set it.
        const auto color = EventStore::dayColor(m_selected);
        QPalette pal = pnl_Day->palette();
        pal.setColor(QPalette::Window, ColorNumbers::toColor(color.value_or(ColorNumbers::kWhite)));
        pnl_Day->setPalette(pal);
    } else {
        m_selected = cell.date;
        UpdateCalendar();
    }
    followSelectedDay(cell.inShownMonth);
}

CellLook Tfrm_Events::cellLookAt(int column, int row) const
{
    return bodyCell(column, row).look;
}

void Tfrm_Events::Grid1MouseDown(QMouseEvent* event, int column, int row)
{
    // Remembered for presses of either button, before it is known whether a menu follows.
    m_popupDate = CellDate(column, row).date;
    // Set when the press fell on an event line inside the cell. A double click there opens that
    // event for editing, so its row must be selected first.
    if (event->button() == Qt::LeftButton && m_pressedLine) {
        // The press chose the day and loaded its list; the line names the row.
        selectEventRow(*m_pressedLine);
        if (event->type() == QEvent::MouseButtonDblClick)
            btn_EditClick();
        return;
    }
    if (event->button() != Qt::RightButton)
        return;
    buildDayPopup(m_popupDate);
    pop_Cal->popup(event->globalPosition().toPoint());
}

void Tfrm_Events::buildDayPopup(const QDate& date)
{
    m_popupDate = date;
    const QList<QAction*> items = pop_Cal->actions();
    // The first four actions are permanent; from index 4 on they belong to the day shown last. The
    // loop runs over a copy of the list, so removing actions does not shift the indices, and
    // deleteLater keeps an action alive while its own signal may still be running.
    for (int i = 4; i < items.size(); ++i) {
        pop_Cal->removeAction(items.at(i));
        items.at(i)->deleteLater();
    }
    QList<EventRow> rows = EventStore::gatherDay(date);
    // Sorted by the caption as text, not by time. For equal descriptions the time text decides, so
    // "10:00 AM" comes before "9:00 AM".
    std::stable_sort(rows.begin(), rows.end(), [](const EventRow& a, const EventRow& b) {
        return QString::compare(popupEntry(a), popupEntry(b), Qt::CaseInsensitive) < 0;
    });
    auto append = [this](const QString& caption, const QString& name) {
        QAction* a = pop_Cal->addAction(caption);
        a->setObjectName(name);
        // Event, holiday and cancel entries all go to NewEvent1Click and are told apart by the
        // action passed along. The event entries also carry their time name as data; the other two
        // carry none.
        connect(a, &QAction::triggered, this, [this, a] { NewEvent1Click(a); });
        return a;
    };
    for (int n = 0; n < rows.size(); ++n) {
        QAction* a = append(menuCaption(popupEntry(rows.at(n))), QStringLiteral("mnu_Event%1").arg(n));
        a->setData(rows.at(n).timeName);
    }
    if (!rows.isEmpty())
        pop_Cal->addSeparator();
    const QString holidayText = m_prefs.showHolidays ? HolidayStore::text(date) : QString();
    if (!holidayText.isEmpty()) {
        QAction* h = append(menuCaption(QStringLiteral("Holiday - ") + holidayText), QStringLiteral("mnu_Holiday1"));
        h->setCheckable(true);
        h->setChecked(true);
        pop_Cal->addSeparator();
    }
    append(QStringLiteral("Cancel Menu"), QStringLiteral("mnu_Cancel10"));
}

// ---- navigation

void Tfrm_Events::pnl_DateDblClick()
{
    // Reached by a double click on either panel: back to today.
    m_selected = Clock::today();
    UpdateCalendar();
}

void Tfrm_Events::btn_BackYearClick()
{
    m_selected = DateMath::addMonths(m_selected, -12);
    UpdateCalendar();
}

void Tfrm_Events::btn_BackMonthClick()
{
    m_selected = DateMath::addMonths(m_selected, -1);
    UpdateCalendar();
}

void Tfrm_Events::btn_ForwardMonthClick()
{
    m_selected = DateMath::addMonths(m_selected, 1);
    UpdateCalendar();
}

void Tfrm_Events::btn_ForwardYearClick()
{
    m_selected = DateMath::addMonths(m_selected, 12);
    UpdateCalendar();
}

void Tfrm_Events::btn_BackDayClick()
{
    m_selected = m_selected.addDays(-1);
    // A step of one day can leave the month, as from 31 January to 1 February, so the grid is
    // renewed along with the list.
    UpdateCalendar();
}

void Tfrm_Events::btn_ForwardDayClick()
{
    m_selected = m_selected.addDays(1);
    UpdateCalendar();
}

bool Tfrm_Events::eventFilter(QObject* watched, QEvent* event)
{
    // The customizing group's filter goes first and may consume the event. The grid's filter only
    // looks on, and what it sees still goes through the checks below.
    if (customEventFilter(watched, event))
        return true;
    gridMouseFilter(watched, event);
    if ((watched == pnl_Date || watched == pnl_Day) && event->type() == QEvent::MouseButtonDblClick) {
        pnl_DateDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the day list

const QImage* Tfrm_Events::iconImage(int index) const
{
    // 0 is "no icon"; a number beyond the loaded set draws nothing.
    return index > 0 && index < m_icons.size() ? &m_icons.at(index) : nullptr;
}

// Rebuilds the rows from the list's items, in the order the list shows them now, whatever column
// it is sorted by.
QList<EventRow> Tfrm_Events::dayRows() const
{
    QList<EventRow> rows;
    for (int i = 0; i < lsv_Events->topLevelItemCount(); ++i)
        rows.append(rowOf(lsv_Events->topLevelItem(i)));
    return rows;
}

void Tfrm_Events::setDayRows(const QList<EventRow>& rows)
{
    // Deletes the old items; pointers to them kept from before this call are no longer valid.
    lsv_Events->clear();
    QList<QTreeWidgetItem*> items;
    for (const EventRow& r : rows) {
        QTreeWidgetItem* item = itemOf(r);
        if (const QImage* icon = iconImage(r.iconIndex))
            item->setIcon(0, IconSet::icon(*icon));
        items.append(item);
    }
    lsv_Events->addTopLevelItems(items);
}

// m_reverse is kept from day to day and decides the time order. The panel's background is left to
// the callers, since this method sets the text colour alone.
void Tfrm_Events::LoadDayList()
{
    m_sortColumn = 0;
    setDayRows(DayListOrder::dayRows(m_selected, m_reverse));
    const QString holidayText = HolidayStore::text(m_selected);
    QPalette pal = pnl_Day->palette();
    // A holiday's text appears after the date in the holiday colour, but only with holidays
    // switched on; otherwise the plain date takes the normal text colour.
    if (m_prefs.showHolidays && !holidayText.isEmpty()) {
        pnl_Day->setText(DateFormats::format(QStringLiteral("ddddd - "), m_selected) + holidayText);
        pal.setColor(QPalette::WindowText, ColorNumbers::toColor(m_prefs.holidayColor));
    } else {
        pnl_Day->setText(DateFormats::format(DateFormats::current().dayMonthFormat, m_selected));
        pal.setColor(QPalette::WindowText, ColorNumbers::toColor(m_prefs.textColor));
    }
    pnl_Day->setPalette(pal);
    if (lsv_Events->topLevelItemCount() > 0)
        lsv_Events->setCurrentItem(lsv_Events->topLevelItem(0));
    // Has to follow the filling of the list, as the rows' texts are what is measured.
    fitColumnsToContent();
    Grid1->update();
}

void Tfrm_Events::fitColumnsToContent()
{
    // The short columns only: a cut time makes 10 AM and 10 PM look alike.
    m_fittingColumns = true;
    for (int c : {0, 3}) {
        // A width that is stored or set by the user is respected, even if it cuts the text.
        if (m_prefs.columnWidths[c])
            continue;
        // QTreeView narrows sizeHintForColumn to protected, so it is called through the base
        // class, where it is public; being virtual, the tree's own version still runs.
        const int needed = static_cast<const QAbstractItemView*>(lsv_Events)->sizeHintForColumn(c);
        // Columns only widen here: one at 70 that needs 82 goes to 82, and stays there on a day
        // that needs 60.
        if (needed > lsv_Events->columnWidth(c))
            lsv_Events->setColumnWidth(c, needed);
    }
    m_fittingColumns = false;
}

void Tfrm_Events::sortDayList()
{
    QList<QTreeWidgetItem*> items;
    // Taking an item out does not delete it; the list of pointers owns the items until they are
    // added back. Being the same objects, pointers to them stay good. Taking from the top keeps
    // their order, which the stable sort then preserves among equal rows.
    while (lsv_Events->topLevelItemCount() > 0)
        items.append(lsv_Events->takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return DayListOrder::compare(rowOf(a), rowOf(b), m_sortColumn, m_reverse) < 0;
    });
    lsv_Events->addTopLevelItems(items);
}

void Tfrm_Events::lsv_EventsColumnClick(int column)
{
    // A second click on the same column turns the order round; another column starts unreversed.
    if (column == m_sortColumn) {
        m_reverse = !m_reverse;
    } else {
        m_sortColumn = column;
        m_reverse = false;
    }
    // Taking the items out of the tree loses the current row, so it is remembered and set again
    // after the sort.
    QTreeWidgetItem* current = lsv_Events->currentItem();
    sortDayList();
    if (current)
        lsv_Events->setCurrentItem(current);
}

void Tfrm_Events::btn_CloseClick()
{
    close();
}

// ---- floating and menus

void Tfrm_Events::mnu_OnTopClick()
{
    // The menu item's check mark is the state itself. It is flipped first, then the window and the
    // stored setting follow it; FormShow reads that setting back.
    mnu_OnTop->setChecked(!mnu_OnTop->isChecked());
    const bool on = mnu_OnTop->isChecked();
    setFloating(on);
    WriteSetting(kPrefs, QStringLiteral("Calendar OnTop"), on ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void Tfrm_Events::leaveFloating()
{
    // Going through the menu handler also stores "No", so the window does not float when it is
    // next opened.
    if (mnu_OnTop->isChecked())
        mnu_OnTopClick();
}
