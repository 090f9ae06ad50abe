#pragma once

#include "calendar/CalendarLook.h"
#include "calendar/EventStore.h"
#include "calendar/EventUndo.h"
#include "calendar/MonthEvents.h"
#include "calendar/MonthLayout.h"
#include "widgets/ToolForm.h"

#include <QDate>
#include <QImage>

#include <functional>
#include <optional>

class CalendarGrid;
class IconPaletteGrid;
class QDrag;
class QMimeData;
class Tfrm_NewEvent;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QPainter;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The Events Calendar window: month grid, day list and their commands.
class Tfrm_Events : public ToolForm
{
    Q_OBJECT

public:
    // A top-level window with its own taskbar entry; it goes when its owner goes.
    explicit Tfrm_Events(QWidget* owner = nullptr);
    ~Tfrm_Events() override;

    QDate selectedDate() const { return m_selected; }
    // Moves the selection and shows its month.
    void setSelectedDate(const QDate& date);
    QDate popupDate() const { return m_popupDate; }
    const CalendarPrefs& prefs() const { return m_prefs; }
    // The icon set loaded when the window was shown (index 0 is "no icon").
    const QList<QImage>& icons() const { return m_icons; }
    int sortColumn() const { return m_sortColumn; }
    bool reverseSort() const { return m_reverse; }
    // The day list's rows in list order.
    QList<EventRow> dayRows() const;
    // Rereads the store: the grid and the day list.
    void refresh();
    // Shows what the store holds after a change made elsewhere, keeping the
    // date, the list's order and the chosen row where it is still there.
    void followStore();

    MonthLayout::Cell CellDate(int column, int row) const;
    // How the grid paints a body cell now.
    CellLook cellLookAt(int column, int row) const;
    // Where a body cell shows its event line of that number ("+N more"
    // included); empty where it shows none.
    QRect eventLineRect(int column, int row, int line) const;
    void UpdateCalendar();
    void SizeCells();
    void LoadCalendarPrefs();
    void LoadDayList();
    // loaded: the rows as the list showed them before the user's change;
    // releasedIcon: see EventStore::saveDayList.
    bool SaveDayList(const QList<EventRow>& loaded, const QList<EventRow>& rows, int releasedIcon = 0);

    // Handlers.
    void FormShow() override;
    void FormClose() override;
    void Grid1Click();
    void Grid1MouseDown(QMouseEvent* event, int column, int row);
    void Grid1DrawCell(QPainter& painter, int column, int row, const QRect& rect);
    // What a cell says to a screen reader: the day's name over each column,
    // the full date with its holiday and number of events in the body, then
    // the event lines the cell shows or its event mark.
    QString Grid1CellText(int column, int row) const;
    void NewEvent1Click(QAction* item);
    void pnl_DateDblClick();
    void btn_BackYearClick();
    void btn_BackMonthClick();
    void btn_ForwardMonthClick();
    void btn_ForwardYearClick();
    void btn_BackDayClick();
    void btn_ForwardDayClick();
    void btn_NewClick();
    void btn_EditClick();
    void btn_DeleteClick();
    void mnu_EventCreateAlarmClick();
    void btn_CloseClick();
    void lsv_EventsColumnClick(int column);
    void mnu_OnTopClick();
    void mnu_CalPrefsClick();
    void mnu_HolidayEditorClick();
    void mnu_CalPrintClick();
    void mnu_SaveCalClick();
    void mnu_ImportCalClick();
    void mnu_DeleteCalClick();
    void mnu_ExportIcsClick();
    void mnu_ImportIcsClick();
    void mnu_AlarmClick();
    void mnu_TaskListClick();
    void mnu_ChronvaleHelpClick();
    void mnu_AboutClick();
    void mnu_ExitClick();
    // Takes back the last delete, edit or move of the day list.
    void mnu_UndoClick();
    // The selected date's colour and icon ("Customize Selected Date").
    void btn_IconsClick();
    void btn_ColorClick();
    void btn_DefaultClick();
    void btn_ClearIconClick();
    void ApplyDayColor();
    void ApplyPaletteIcon(int x, int y);
    // Gives the selected date the icon of a palette cell (0 removes it).
    void applyIcon(int icon);
    void RemoveDaysIcon1Click();
    int activeColor() const { return m_activeColor; }
    // Something dragged from the palette or the day list, dropped on the month grid.
    void Grid1DragDrop(const QMimeData* data, const QPoint& pos);
    void mnu_MoveListItemsClick();
    void mnu_CopyListItemsClick();
    QDate dropDate() const { return m_dropDate; }
    // Runs a drag that starts in this window; the desktop's drag loop unless
    // replaced (tests drop by hand).
    std::function<void(QDrag*)> dragRunner;

    // Switches floating off when it is on, before a dialog opens.
    void leaveFloating();
    // Fills pop_Cal for a date as a right click on its cell does.
    void buildDayPopup(const QDate& date);

    CalendarGrid* Grid1 = nullptr;
    QLabel* pnl_Date = nullptr;
    QLabel* pnl_Day = nullptr;
    QToolButton* btn_BackYear = nullptr;
    QToolButton* btn_BackMonth = nullptr;
    QToolButton* btn_ForwardMonth = nullptr;
    QToolButton* btn_ForwardYear = nullptr;
    QToolButton* btn_BackDay = nullptr;
    QToolButton* btn_ForwardDay = nullptr;
    QTreeWidget* lsv_Events = nullptr;
    QGroupBox* gbx_Custom = nullptr;
    QPushButton* btn_Icons = nullptr;
    QPushButton* btn_Delete = nullptr;
    QPushButton* btn_Edit = nullptr;
    QPushButton* btn_New = nullptr;
    QPushButton* btn_Close = nullptr;
    QLabel* pnl_Active = nullptr;
    QPushButton* btn_Color = nullptr;
    QPushButton* btn_Default = nullptr;
    QPushButton* btn_ClearIcon = nullptr;
    IconPaletteGrid* Grid2 = nullptr;
    QMenu* pop_Drop = nullptr;
    QAction* mnu_MoveListItems = nullptr;
    QAction* mnu_CopyListItems = nullptr;
    QMenu* pop_Cal = nullptr;
    QMenu* pop_Events = nullptr;
    QAction* NewEvent1 = nullptr;
    QAction* RemoveDaysIcon1 = nullptr;
    QAction* mnu_OnTop = nullptr;
    // The "&Calendar" menu's commands.
    QAction* mnu_CalPrefs = nullptr;
    QAction* mnu_HolidayEditor = nullptr;
    QAction* mnu_CalPrint = nullptr;
    QAction* mnu_SaveCal = nullptr;
    QAction* mnu_ImportCal = nullptr;
    QAction* mnu_DeleteCal = nullptr;
    // "Edit": Undo, named after what it takes back.
    QAction* mnu_Undo = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A file name to write to, with the suffix added when none was typed; empty
    // when cancelled or when the user keeps an existing file.
    QString askFileToWrite(const QString& caption, const QString& filter, const QString& suffix);
    void buildControls();
    void buildMenus(QMenuBar* bar);
    void setDayRows(const QList<EventRow>& rows);
    // The loaded picture of an icon index, or nullptr for "no icon" and numbers beyond the set.
    const QImage* iconImage(int index) const;
    void sortDayList();
    // Widens the short columns to their content where the font needs it.
    void fitColumnsToContent();
    void setPanelColors(QLabel* panel, int background, int text);
    void buildCustomGroup();
    bool customEventFilter(QObject* watched, QEvent* event);
    // After a click on a day: the colour panel and the palette follow it.
    void followSelectedDay(bool inShownMonth);
    // Marks the selected day's icon in the palette.
    void showDayIcon();
    void setActiveColor(int color);
    void startDrag(QWidget* source, const QString& format, const QByteArray& payload, const QImage& picture);
    // The editor of a dragged event: on the day it was dropped on.
    void presetDropped(Tfrm_NewEvent* editor) const;
    void tellNotSaved();
    // SaveDayList, kept as the change Undo takes back.
    bool saveUndoable(EventUndo::Action action, const QList<EventRow>& loaded, const QList<EventRow>& rows,
                      int releasedIcon = 0);
    void updateUndo();
    struct BodyCell
    {
        MonthLayout::Cell cell;
        MonthEvents::Day day;
        CellState state;
        CellLook look;
    };
    BodyCell bodyCell(int column, int row) const;
    // What a body cell lists below its day number: as many event lines as fit,
    // in time order, then "+N more" for the rest; with no room for a line, a
    // day with events and no icon gets a mark.
    struct CellLines
    {
        QList<MonthEvents::Event> shown;
        int more = 0;
        bool marked = false;
        int top = 0; // of the first line
        int lineHeight = 1;
    };
    CellLines cellLines(const BodyCell& body, const QRect& rect) const;
    static QString lineText(const MonthEvents::Event& event);
    // The event whose line is under a point of the grid.
    std::optional<MonthEvents::Event> eventLineAt(const QPoint& pos) const;
    // A press on an event line chooses its row of the day list; a double click opens it.
    void gridMouseFilter(QObject* watched, QEvent* event);
    void selectEventRow(const MonthEvents::Event& event);
    // Above the design height (extra > 0) the grid takes most of the growth,
    // so its days can list their events; the day list keeps a useful height.
    void shareHeight(int extra);

    QDate m_selected;
    MonthLayout m_layout;
    mutable MonthEvents m_month;
    int m_gridGrowth = 0; // what the grid took of the growth beyond the design height
    std::optional<MonthEvents::Event> m_pressedLine;
    bool m_updating = false;
    QDate m_popupDate;
    int m_sortColumn = 0;
    bool m_reverse = true;
    QList<QImage> m_icons;
    CalendarPrefs m_prefs;
    bool m_fittingColumns = false;
    int m_activeColor = 16777215; // white: no day colour
    QPoint m_palettePress;
    bool m_palettePressed = false;
    int m_dragIcon = 0;
    QPoint m_listPress;
    QDate m_dropDate;
    EventUndo m_undo;
};

// The live Events Calendar window, or nullptr.
extern Tfrm_Events* frm_Events;
