/*
 * Builds the Alarm Manager window and carries out its actions. The list is a view of AlarmStore:
 * creating or deleting an alarm changes the store first, then LoadAlarms reads it all back, and
 * followStore does the same for changes made elsewhere. A quick pick fills the date and time
 * fields and then takes the same path as the Create button. The sound preview and the clock update
 * each keep a small state that hiding or closing the window must wind up. Message boxes and the
 * time server query run an event loop, so the update code checks after each wait that the window
 * still exists before touching it.
 */
#include "alarms/Unt_alarms.h"

#include "alarms/AlarmListModel.h"
#include "alarms/AlarmStore.h"
#include "alarms/LocalZone.h"
#include "alarms/SystemClock.h"
#include "alarms/TimeClient.h"
#include "alarms/Unt_zones.h"
#include "common/Clock.h"
#include "common/StoreWatch.h"
#include "common/TextWrap.h"
#include "common/ToolCommands.h"
#include "widgets/AnalogClock.h"
#include "widgets/AnchoredArea.h"
#include "widgets/DateEdit.h"
#include "widgets/ReportListDelegate.h"
#include "widgets/TimeEdit.h"
#include "widgets/Unt_common.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QTreeView>
#include <QVBoxLayout>

// Does not own the window. The destructor resets it, so code reading it finds either a live window
// or nullptr.
Tfrm_Alarms* frm_Alarms = nullptr;

namespace {

// The client size for which the rectangles in buildControls are written: the lowest buttons end at
// 370 + 25 = 395 and the rightmost at 497 + 75 = 572, which leaves 8 at both edges.
constexpr QSize kDesignClient(580, 403);
// Least widths of the list's columns; buildControls widens the first two when the font needs more.
constexpr int kColumnWidths[4] = {75, 75, 150, 150};

const QString kPrefs = QStringLiteral("Preferences");
// Public servers that still speak the Time protocol on port 37.
const QString kDefaultTimeServer = QStringLiteral("time.nist.gov");
const QString kDefaultAlternateTimeServer = QStringLiteral("time-a-g.nist.gov");

// Shown when the store already holds a value under the same key and time name.
const QString kDuplicate = QStringLiteral("You already have an alarm set for the selected date and time.");

} // namespace

const QList<int>& Tfrm_Alarms::quickPickMinutes()
{
    // Matched by position with the items of cmb_QuickPick: index 6 is 60 here and "In 1 hour"
    // there. An entry added, removed or moved in one list needs the same change in the other.
    static const QList<int> minutes = {5, 10, 15, 20, 30, 45, 60, 120};
    return minutes;
}

Tfrm_Alarms::Tfrm_Alarms(QWidget* owner)
    : ToolForm(owner, Owner::Follows, {QStringLiteral("Alarm Window")})
{
    setObjectName(QStringLiteral("frm_Alarms"));
    setWindowTitle(QStringLiteral("Alarm Manager"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/alarms.png")));
    // Must come before FormCreate, which writes into the date and time fields made here.
    buildControls();
    FormCreate();
}

Tfrm_Alarms::~Tfrm_Alarms()
{
    // The child widgets still exist at this point, so stopPreview can reset the Play button as
    // well as end the sound.
    stopPreview();
    // Compared first, so that destroying one window does not clear a pointer that meanwhile names
    // another.
    if (frm_Alarms == this)
        frm_Alarms = nullptr;
}

void Tfrm_Alarms::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new AnchoredArea(kDesignClient, this);
    area->setObjectName(QStringLiteral("client"));
    // The window may shrink by 60 each way from the design, to 520 by 343 before scaling.
    area->setMinimumSize(area->scaled(kDesignClient - QSize(60, 60)));
    outer->addWidget(area);

    auto button = [area](const char* name, const QString& caption) {
        auto* b = area->addButton(name, caption);
        // In a dialog an auto-default button can be pressed by Enter typed in another field; with
        // this off, Enter in the description does not set off Create or Delete.
        b->setAutoDefault(false);
        return b;
    };

    // ---- the Create Alarm group
    gbx_CreateAlarm = new QGroupBox(QStringLiteral("Create Alarm"), area);
    gbx_CreateAlarm->setObjectName(QStringLiteral("gbx_CreateAlarm"));
    cmb_QuickPick = new QComboBox(gbx_CreateAlarm);
    cmb_QuickPick->setObjectName(QStringLiteral("cmb_QuickPick"));
    cmb_QuickPick->addItems({QStringLiteral("In 5 minutes"), QStringLiteral("In 10 minutes"),
                             QStringLiteral("In 15 minutes"), QStringLiteral("In 20 minutes"),
                             QStringLiteral("In 30 minutes"), QStringLiteral("In 45 minutes"),
                             QStringLiteral("In 1 hour"), QStringLiteral("In 2 hours")});
    // Starts with nothing picked, because choosing an item is itself the command that creates an
    // alarm.
    cmb_QuickPick->setCurrentIndex(-1);
    txt_AlarmDescription = new QLineEdit(gbx_CreateAlarm);
    txt_AlarmDescription->setObjectName(QStringLiteral("txt_AlarmDescription"));
    oph_Date = new DateEdit(gbx_CreateAlarm);
    oph_Date->setObjectName(QStringLiteral("oph_Date"));
    oph_Date->setTwoDigitYearStart(1980);
    oph_Date->setTodayShortcut(true);
    oph_Time = new TimeEdit(gbx_CreateAlarm);
    oph_Time->setObjectName(QStringLiteral("oph_Time"));
    oph_Time->setNowShortcut(true);
    FileCombo1 = new QComboBox(gbx_CreateAlarm);
    FileCombo1->setObjectName(QStringLiteral("FileCombo1"));
    FileCombo1->setEditable(false); // typing jumps to the file whose name begins so
    btn_Play = new QPushButton(QStringLiteral("Play"), gbx_CreateAlarm);
    btn_Play->setObjectName(QStringLiteral("btn_Play"));
    btn_Play->setAutoDefault(false);
    CheckBox1 = new QCheckBox(QStringLiteral("Daily Alarm"), gbx_CreateAlarm);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    auto label = [](const QString& text, QWidget* buddy, QWidget* parent) {
        auto* l = new QLabel(text, parent);
        l->setTextFormat(Qt::PlainText);
        // The buddy gets the focus when the letter marked with & in the label is pressed with Alt.
        l->setBuddy(buddy);
        return l;
    };
    auto* grid = new QGridLayout(gbx_CreateAlarm);
    grid->addWidget(label(QStringLiteral("&Quick Pick:"), cmb_QuickPick, gbx_CreateAlarm), 0, 0);
    grid->addWidget(cmb_QuickPick, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("D&escription:"), txt_AlarmDescription, gbx_CreateAlarm), 1, 0);
    grid->addWidget(txt_AlarmDescription, 1, 1, 1, 4);
    grid->addWidget(label(QStringLiteral("&Date:"), oph_Date, gbx_CreateAlarm), 2, 0);
    grid->addWidget(oph_Date, 2, 1);
    grid->addWidget(label(QStringLiteral("&Time:"), oph_Time, gbx_CreateAlarm), 2, 2);
    grid->addWidget(oph_Time, 2, 3, 1, 2);
    grid->addWidget(label(QStringLiteral("Alarm &Sound:"), FileCombo1, gbx_CreateAlarm), 3, 0);
    grid->addWidget(FileCombo1, 3, 1, 1, 3);
    grid->addWidget(btn_Play, 3, 4);
    grid->addWidget(CheckBox1, 4, 1, 1, 4);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    {
        // Room for a whole date and time in this desktop's font.
        const QFontMetrics fm = oph_Date->fontMetrics();
        // A sample with two digits each for day, month, hour and minute, so real values need
        // hardly more room.
        const QDateTime widest(QDate(2000, 12, 31), QTime(12, 59));
        oph_Date->setMinimumWidth(fm.horizontalAdvance(DateFormats::format(QStringLiteral("ddddd"), widest)) + 44);
        oph_Time->setMinimumWidth(fm.horizontalAdvance(DateFormats::format(QStringLiteral("t"), widest)) + 20);
    }
    // The empty row below the fields takes the spare height, which keeps the rows above together
    // at the top.
    grid->setRowStretch(5, 1);

    btn_AlarmCreate = button("btn_AlarmCreate", QStringLiteral("Create"));

    // ---- the Time group
    gbx_Time = new QGroupBox(QStringLiteral("Time"), area);
    gbx_Time->setObjectName(QStringLiteral("gbx_Time"));
    lbl_Zone = new QLabel(gbx_Time);
    lbl_Zone->setObjectName(QStringLiteral("lbl_Zone"));
    lbl_Zone->setTextFormat(Qt::PlainText);
    lbl_Zone->setAlignment(Qt::AlignCenter);
    lbl_Zone->setWordWrap(true);
    // Always two lines high, so the clock below keeps its size whether the zone's name wraps or
    // not.
    lbl_Zone->setFixedHeight(2 * lbl_Zone->fontMetrics().lineSpacing() + 2);
    lbl_Zone->setAccessibleDescription(QStringLiteral("Time zone"));
    OvcClock1 = new AnalogClock(gbx_Time);
    OvcClock1->setObjectName(QStringLiteral("OvcClock1"));
    Panel1 = new QLabel(gbx_Time);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    // The background is painted from the Base colour, the one setPanelBusy changes to turn the
    // panel red.
    Panel1->setBackgroundRole(QPalette::Base);
    // Read by its text, which changes each second.
    Panel1->setAccessibleDescription(QStringLiteral("Current time"));
    auto* timeLayout = new QVBoxLayout(gbx_Time);
    timeLayout->addWidget(lbl_Zone);
    timeLayout->addWidget(OvcClock1, 1);
    timeLayout->addWidget(Panel1);

    btn_Zones = button("btn_Zones", QStringLiteral("Zones"));
    btn_Update = button("btn_Update", QStringLiteral("Update"));

    // ---- the alarm list
    lsv_Alarm = new QTreeView(area);
    lsv_Alarm->setObjectName(QStringLiteral("lsv_Alarm"));
    lsv_Alarm->setAccessibleName(QStringLiteral("Alarms"));
    // The view is the model's parent, so the model is destroyed with it; m_model must not be
    // deleted separately.
    m_model = new AlarmListModel(lsv_Alarm);
    lsv_Alarm->setModel(m_model);
    lsv_Alarm->setRootIsDecorated(false);
    lsv_Alarm->setItemDelegate(new ReportListDelegate(lsv_Alarm));
    lsv_Alarm->setItemsExpandable(false);
    lsv_Alarm->setTextElideMode(Qt::ElideRight);
    lsv_Alarm->setUniformRowHeights(true);
    lsv_Alarm->setAllColumnsShowFocus(true);
    lsv_Alarm->setSelectionMode(QAbstractItemView::SingleSelection);
    lsv_Alarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    lsv_Alarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lsv_Alarm->setIconSize(QSize(16, 16));
    lsv_Alarm->header()->setStretchLastSection(false);
    lsv_Alarm->header()->setSectionsMovable(false);
    // The design widths, or wider where this desktop's font needs it for a
    // whole time or date beside the row's picture.
    const QFontMetrics fm = lsv_Alarm->fontMetrics();
    const QDateTime widest(QDate(2000, 12, 31), QTime(12, 59));
    const int timeWidth = fm.horizontalAdvance(DateFormats::format(QStringLiteral("t"), widest)) + 32;
    const int dateWidth = fm.horizontalAdvance(DateFormats::format(QStringLiteral("ddddd"), widest)) + 16;
    // With a time text 60 pixels wide, timeWidth is 92 and replaces the design's 75; with one 40
    // wide it is 72 and 75 stays.
    const int widths[4] = {qMax(kColumnWidths[0], timeWidth), qMax(kColumnWidths[1], dateWidth), kColumnWidths[2],
                           kColumnWidths[3]};
    for (int c = 0; c < 4; ++c)
        lsv_Alarm->setColumnWidth(c, widths[c]);
    {
        // The selection stays plainly visible while the list has no focus.
        QPalette pal = lsv_Alarm->palette();
        pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
        lsv_Alarm->setPalette(pal);
    }
    auto* listLabel = label(QStringLiteral("&Active Alarms:"), lsv_Alarm, area);

    btn_AlarmDelete = button("btn_AlarmDelete", QStringLiteral("Delete"));
    btn_Calendar = button("btn_Calendar", QStringLiteral("Calendar"));
    btn_Task = button("btn_Task", QStringLiteral("Task Lists"));
    btn_Help = button("btn_Help", QStringLiteral("Help"));
    btn_Close = button("btn_Close", QStringLiteral("Close"));

    using A = AnchoredArea;
    area->place(gbx_CreateAlarm, QRect(8, 8, 420, 200), A::Left | A::Top | A::Right);
    area->place(btn_AlarmCreate, QRect(353, 214, 75, 25), A::Top | A::Right);
    area->place(gbx_Time, QRect(436, 8, 136, 200), A::Top | A::Right);
    area->place(btn_Zones, QRect(436, 214, 65, 25), A::Top | A::Right);
    area->place(btn_Update, QRect(507, 214, 65, 25), A::Top | A::Right);
    area->place(listLabel, QRect(8, 226, 200, 16), A::Left | A::Top);
    // Bound to all four sides, so the list takes the height gained when the window grows, while
    // the button row below keeps to the bottom edge.
    area->place(lsv_Alarm, QRect(8, 244, 564, 118), A::Left | A::Top | A::Right | A::Bottom);
    area->place(btn_Calendar, QRect(8, 370, 80, 25), A::Left | A::Bottom);
    area->place(btn_Task, QRect(94, 370, 80, 25), A::Left | A::Bottom);
    area->place(btn_AlarmDelete, QRect(331, 370, 75, 25), A::Right | A::Bottom);
    area->place(btn_Help, QRect(414, 370, 75, 25), A::Right | A::Bottom);
    area->place(btn_Close, QRect(497, 370, 75, 25), A::Right | A::Bottom);
    resize(area->scaled(kDesignClient));

    // Each call puts its second widget right after its first, so the calls must run from the front
    // of the chain to its end.
    setTabOrder(cmb_QuickPick, txt_AlarmDescription);
    setTabOrder(txt_AlarmDescription, oph_Date);
    setTabOrder(oph_Date, oph_Time);
    setTabOrder(oph_Time, FileCombo1);
    setTabOrder(FileCombo1, btn_Play);
    setTabOrder(btn_Play, CheckBox1);
    setTabOrder(CheckBox1, btn_AlarmCreate);
    setTabOrder(btn_AlarmCreate, lsv_Alarm);
    setTabOrder(lsv_Alarm, btn_AlarmDelete);
    setTabOrder(btn_AlarmDelete, btn_Calendar);
    setTabOrder(btn_Calendar, btn_Task);
    setTabOrder(btn_Task, btn_Help);
    setTabOrder(btn_Help, btn_Close);

    // The activated signal comes only from the user's choice, also when the same item is chosen
    // again. An index set by the program therefore creates no alarm.
    connect(cmb_QuickPick, &QComboBox::activated, this, &Tfrm_Alarms::cmb_QuickPickChange);
    // The textEdited signal is not sent for setText, so a description filled in by the code keeps
    // its mark as made up, and the user's first keystroke removes it.
    connect(txt_AlarmDescription, &QLineEdit::textEdited, this, [this] { m_madeDescription.clear(); });
    connect(btn_AlarmCreate, &QPushButton::clicked, this, &Tfrm_Alarms::btn_AlarmCreateClick);
    connect(&StoreWatch::instance(), &StoreWatch::changed, this, &Tfrm_Alarms::followStore);
    connect(btn_AlarmDelete, &QPushButton::clicked, this, &Tfrm_Alarms::btn_AlarmDeleteClick);
    connect(btn_Play, &QPushButton::clicked, this, &Tfrm_Alarms::btn_PlayClick);
    connect(OvcClock1, &AnalogClock::secondChanged, this, &Tfrm_Alarms::OvcClock1SecondChange);
    connect(btn_Zones, &QPushButton::clicked, this, &Tfrm_Alarms::btn_ZonesClick);
    connect(btn_Update, &QPushButton::clicked, this, &Tfrm_Alarms::btn_UpdateClick);
    connect(btn_Calendar, &QPushButton::clicked, this, &Tfrm_Alarms::btn_CalendarClick);
    connect(btn_Task, &QPushButton::clicked, this, &Tfrm_Alarms::btn_TaskClick);
    connect(btn_Help, &QPushButton::clicked, this, &Tfrm_Alarms::btn_HelpClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_Alarms::btn_CloseClick);
}

// ---- opening and closing

void Tfrm_Alarms::FormCreate()
{
    // One reading serves both fields; two readings around midnight could pair the old day with the
    // new time.
    const QDateTime now = Clock::now();
    oph_Time->setText(DateFormats::format(QStringLiteral("t"), now));
    oph_Date->setText(DateFormats::format(QStringLiteral("ddddd"), now));
}

void Tfrm_Alarms::showEvent(QShowEvent* event)
{
    // Asked before the base class handles the event, so it tells of earlier showings only. On the
    // first showing the clock is started by FormShow.
    const bool again = wasShown();
    ToolForm::showEvent(event);
    // Shown again after a hide: the clock goes on.
    if (again && !event->spontaneous())
        OvcClock1->setActive(true);
}

void Tfrm_Alarms::hideEvent(QHideEvent* event)
{
    ToolForm::hideEvent(event);
    // Closed or hidden by the program, not minimised: the clock rests. A
    // close step run for the session's save leaves it going.
    if (!event->spontaneous()) {
        // A spontaneous event comes from the window system, as when the window is minimised, and
        // then the clock, the preview and a running update all go on.
        OvcClock1->setActive(false);
        stopPreview();
        // The running query polls this flag, and synchronizeWith reads it after each message box.
        // It is set only during an update, as it has no meaning otherwise.
        if (m_updating)
            m_abandoned = true;
    }
}

void Tfrm_Alarms::FormShow()
{
    ShowZoneName();
    OvcClock1->setActive(true);
    // Fills the panel at once, which would otherwise stay empty until the clock's next second.
    OvcClock1SecondChange(OvcClock1->shownTime());
    LoadSoundFiles();
    restorePlacement();
    LoadAlarms();
}

void Tfrm_Alarms::closeEvent(QCloseEvent* event)
{
    // Closing gives up an exchange with a time server (once the window is
    // hidden). The exchange runs on this window's stack, so the window is
    // released only when it has returned.
    if (m_updating && testAttribute(Qt::WA_DeleteOnClose)) {
        // With the attribute off, closing merely hides the window. btn_UpdateClick sees
        // m_deleteAfterUpdate when the exchange has returned, restores the attribute and releases
        // the window.
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_deleteAfterUpdate = true;
    }
    ToolForm::closeEvent(event);
}

void Tfrm_Alarms::ShowZoneName()
{
    // The name is asked for the present moment, as a zone can go by different names in summer and
    // winter.
    lbl_Zone->setText(LocalZone::nameAt(QTimeZone::systemTimeZone(), Clock::now()));
}

void Tfrm_Alarms::OvcClock1SecondChange(const QTime& shown)
{
    // The clock hands over a time only; today's date completes it because the formatter takes a
    // whole date and time.
    Panel1->setText(DateFormats::format(QStringLiteral("tt"), QDateTime(Clock::today(), shown)));
}

void Tfrm_Alarms::LoadSoundFiles()
{
    FileCombo1->clear();
    QFileIconProvider icons;
    const QString folder = ApplicationFolder();
    // Items carry the bare file name, which is also what gets stored with an alarm; the full path
    // is built here only to find the icon.
    for (const QString& name : AlarmStore::soundFileNames())
        FileCombo1->addItem(icons.icon(QFileInfo(folder + QLatin1Char('/') + name)), name);
    // Each call goes back to the first sound. Without any files nothing is selected, the current
    // text is empty, and an alarm is then stored with an empty sound name.
    FileCombo1->setCurrentIndex(FileCombo1->count() > 0 ? 0 : -1);
}

// ---- the alarm list

void Tfrm_Alarms::LoadAlarms()
{
    // Replaces the whole list instead of patching it, so changes made by the scheduler or another
    // process appear too.
    m_model->setAlarms(AlarmStore::loadAll());
}

void Tfrm_Alarms::followStore()
{
    // Before the first showing there is nothing to refresh, as FormShow loads the list itself.
    if (!wasShown())
        return;
    const QModelIndex current = lsv_Alarm->currentIndex();
    const bool selected = current.isValid() && lsv_Alarm->selectionModel()->isRowSelected(current.row(), {});
    // The key and time name are copied out as text before the reload, because the index describes
    // a row of the old list. Afterwards it only tells whether there was a current row at all.
    const QString key = current.data(AlarmListModel::KeyRole).toString();
    const QString timeName = current.data(AlarmListModel::TimeNameRole).toString();
    LoadAlarms();
    if (!current.isValid())
        return;
    // The key and the time name together identify an alarm, compared without regard to case. The
    // row number would not do: if an earlier alarm has rung and gone, the chosen one in row 3 is
    // now in row 2. When no row matches, the list stays as the reload left it.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (index.data(AlarmListModel::KeyRole).toString().compare(key, Qt::CaseInsensitive) == 0
            && index.data(AlarmListModel::TimeNameRole).toString().compare(timeName, Qt::CaseInsensitive) == 0) {
            // A current row that was not selected becomes current again without being selected, so
            // Delete still does nothing for it.
            lsv_Alarm->selectionModel()->setCurrentIndex(
                index, selected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                : QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

void Tfrm_Alarms::btn_AlarmCreateClick()
{
    // Date and time are checked separately, and the focus goes to the field at fault; nothing is
    // written until both are valid.
    const auto date = oph_Date->date();
    if (!date) {
        ShowAppMessage(QStringLiteral("Please enter the alarm's date as a valid date."), MsgIcon::Information,
                       MsgButtons::Ok, this);
        oph_Date->setFocus();
        return;
    }
    const auto time = oph_Time->time();
    if (!time) {
        ShowAppMessage(QStringLiteral("Please enter the alarm's time as a valid time."), MsgIcon::Information,
                       MsgButtons::Ok, this);
        oph_Time->setFocus();
        return;
    }
    const QDateTime when(*date, *time);
    const bool daily = CheckBox1->isChecked();
    const QString key = AlarmStore::keyFor(daily, when);
    const QString timeName = AlarmStore::timeNameFor(when);
    // Any stored value means the place is taken, so an existing alarm is never overwritten here.
    // The list is then reloaded, since that alarm may have come from elsewhere and not be on view
    // yet.
    if (!AlarmStore::readAlarm(key, timeName).isEmpty()) {
        ShowAppMessage(kDuplicate, MsgIcon::Information, MsgButtons::Ok, this);
        LoadAlarms();
        return;
    }
    const QString typed = txt_AlarmDescription->text();
    // Creating with an empty box fills in a default text and remembers it. If a second alarm is
    // created with that text untouched, it equals m_madeDescription and is replaced by one for the
    // new time. Text typed by the user or set by presetAlarm has cleared the mark and is kept.
    if (typed.isEmpty() || (!m_madeDescription.isEmpty() && typed == m_madeDescription)) {
        m_madeDescription = AlarmStore::defaultDescription(daily, when);
        txt_AlarmDescription->setText(m_madeDescription);
    }
    // Read from the box again, not from typed, which is out of date when a default has just been
    // filled in.
    const QString value = AlarmStore::formatValue(txt_AlarmDescription->text(), FileCombo1->currentText());
    if (!AlarmStore::writeAlarm(key, timeName, value))
        ShowAppMessage(QStringLiteral("The alarm could not be saved. The settings store refused the change."),
                       MsgIcon::Warning, MsgButtons::Ok, this);
    // Reloaded after a refused write as well, so the list shows what the store holds and not what
    // was asked for.
    LoadAlarms();
}

void Tfrm_Alarms::cmb_QuickPickChange(int index)
{
    if (index < 0 || index >= quickPickMinutes().size())
        return;
    // The day may change as well: "In 20 minutes" picked at 23:50 adds 1200 seconds and gives
    // 00:10 tomorrow. That is why both the time and the date are filled in from this one value.
    const QDateTime when = Clock::now().addSecs(qint64(quickPickMinutes().at(index)) * 60);
    oph_Time->setText(DateFormats::format(QStringLiteral("t"), when));
    oph_Date->setText(DateFormats::format(QStringLiteral("ddddd"), when));
    // Creates the alarm at once from the fields just filled, with the same checks, duplicate test
    // and description as the button.
    btn_AlarmCreateClick();
}

void Tfrm_Alarms::btn_AlarmDeleteClick()
{
    // The current row need not be selected, for instance after followStore has restored it
    // unselected; deleting asks for both, so only a visibly chosen alarm goes.
    const QModelIndex current = lsv_Alarm->currentIndex();
    if (!current.isValid() || !lsv_Alarm->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return;
    // Only this alarm leaves the store: alarms the scheduler fired meanwhile
    // stay gone, and every other one is left as it is.
    const StoredAlarm& alarm = m_model->alarm(current.row());
    // Both names are copied, so the removal does not depend on an entry of the model's list, which
    // a reload replaces.
    const QString key = alarm.key();
    const QString timeName = alarm.timeName;
    if (!AlarmStore::removeAlarm(key, timeName))
        ShowAppMessage(QStringLiteral("The alarm could not be deleted. The settings store refused the change."),
                       MsgIcon::Warning, MsgButtons::Ok, this);
    LoadAlarms();
}

// ---- sound preview

void Tfrm_Alarms::btn_PlayClick()
{
    if (!m_playing) {
        const QString path = AlarmStore::soundPath(FileCombo1->currentText());
        // Stays 0 when no sound is chosen or the file is gone. The button still changes to Stop,
        // and the next press changes it back.
        m_previewSound = 0;
        if (!path.isEmpty() && QFileInfo(path).isFile())
            m_previewSound = PlayLoopingSound(path);
        setPlaying(true);
    } else {
        // The button stops playback without naming a sound, while stopPreview ends only the sound
        // numbered in m_previewSound.
        StopSound();
        m_previewSound = 0;
        setPlaying(false);
    }
}

void Tfrm_Alarms::stopPreview()
{
    // Without the window there is no button left to stop it. An alarm that
    // has rung since owns the sound and goes on.
    if (!m_playing)
        return;
    StopSoundNumber(m_previewSound);
    m_previewSound = 0;
    setPlaying(false);
}

void Tfrm_Alarms::setPlaying(bool playing)
{
    // The flag, the caption and the bold type change together here and nowhere else, so the button
    // always says what its next press does.
    m_playing = playing;
    btn_Play->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    QFont f = btn_Play->font();
    f.setBold(playing);
    btn_Play->setFont(f);
}

// ---- time zones and the time server

void Tfrm_Alarms::btn_ZonesClick()
{
    // One more window per press, owned by this one and closed with it.
    auto* zones = new Tfrm_Zones(this);
    zones->show();
}

QString Tfrm_Alarms::primaryTimeServer()
{
    // A value of blanks alone counts as not set, and the default is used.
    const QString stored = ReadSetting(kPrefs, QStringLiteral("Time Server")).trimmed();
    return stored.isEmpty() ? kDefaultTimeServer : stored;
}

QString Tfrm_Alarms::alternateTimeServer()
{
    const QString stored = ReadSetting(kPrefs, QStringLiteral("Alternate Time Server")).trimmed();
    return stored.isEmpty() ? kDefaultAlternateTimeServer : stored;
}

void Tfrm_Alarms::setPanelBusy(bool busy)
{
    QPalette pal = Panel1->palette();
    // The normal colour is taken from the window's palette each time instead of being remembered,
    // so the panel returns to the colours then in use.
    pal.setColor(QPalette::Base, busy ? QColor(Qt::red) : palette().color(QPalette::Base));
    Panel1->setPalette(pal);
    Panel1->setProperty("busy", busy);
    // Paints at once instead of waiting for the event loop, so the red is visible before the
    // exchange begins.
    Panel1->repaint();
}

Tfrm_Alarms::Exchange Tfrm_Alarms::synchronizeWith(const QString& server, QString* detail)
{
    // Goes from query to comparison to the user's consent and only then to setting the clock. Each
    // step that can wait is followed by a call of gone, before this window or its members are used
    // again.
    TimeClient::Options options;
    QString host = server;
    // "host:port"; an IPv6 address (several colons) is taken whole.
    if (server.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const int port = server.section(QLatin1Char(':'), 1).toInt(&ok);
        // "myserver:1037" gives the host myserver and port 1037. With "myserver:abc" or
        // "myserver:70000" the test fails, and the whole text stays the host name, with the
        // default port 37.
        if (ok && port > 0 && port < 65536) {
            host = server.section(QLatin1Char(':'), 0, 0);
            options.port = quint16(port);
        }
    }
    // Becomes null if the window is destroyed during a wait. The function gone tests that first,
    // so it can be called even when this is no longer valid.
    QPointer<Tfrm_Alarms> self(this);
    auto gone = [self] { return !self || self->m_abandoned; };
    options.abandoned = gone;
    const TimeClient::Result answer = TimeClient::query(host, options);
    QElapsedTimer sinceAnswer;
    // Started right after the query returns, so that the time spent on the questions below can be
    // added to the answer.
    sinceAnswer.start();
    if (gone())
        return Exchange::Abandoned;
    if (!answer.ok) {
        *detail = server + QStringLiteral(": ") + answer.error + QLatin1Char('.');
        return Exchange::Failed;
    }

    // Nothing is set before the user has seen the server's time.
    const QDateTime systemUtc = Clock::now().toUTC();
    // With the system at 12:00:00 and the server at 12:00:20 this is 20000, and the text says "20
    // seconds behind". With the two exchanged it is -20000 and says "ahead of".
    const qint64 apart = systemUtc.msecsTo(answer.utc); // positive: the system clock is behind
    auto shown = [](const QDateTime& utc) {
        const QDateTime local = utc.toLocalTime();
        return DateFormats::format(QStringLiteral("ddddd"), local) + QLatin1Char(' ')
            + DateFormats::format(QStringLiteral("tt"), local);
    };
    const QString difference = TimeClient::describeDifference(apart);
    QString clockLine;
    // Under half a second counts as equal: 400 ms reads "the same time", 700 ms gets a difference
    // in words. The question is asked in both cases.
    if (qAbs(apart) < 500)
        clockLine = QStringLiteral("Your system clock shows %1, the same time.").arg(shown(systemUtc));
    else
        clockLine = QStringLiteral("Your system clock shows %1, which is %2 %3 the server.")
                        .arg(shown(systemUtc), difference,
                             apart > 0 ? QStringLiteral("behind") : QStringLiteral("ahead of"));
    const QString question = QStringLiteral("The time server %1 gives the time as %2.\n%3\n\nDo you want to set "
                                            "your system clock to the server's time?")
                                 .arg(server, shown(answer.utc), clockLine);
    const MsgButton agreed = ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNo, this);
    if (gone())
        return Exchange::Abandoned;
    // A refusal still counts as answered, so the caller does not go on to the alternate server.
    if (agreed != MsgButton::Yes)
        return Exchange::Answered;
    // More than a whole day apart needs a second Yes: 25 hours asks again, exactly 24 hours does
    // not.
    if (qAbs(apart) > qint64(86400) * 1000) {
        const QString farOff = QStringLiteral("The time server %1 is %2 away from your system clock. An answer that "
                                              "far off is most likely wrong, so your system clock has not been "
                                              "set.\n\nDo you still want to set your system clock to %3?")
                                   .arg(server, difference, shown(answer.utc));
        const MsgButton confirmed = ShowAppMessage(farOff, MsgIcon::Warning, MsgButtons::YesNo, this);
        if (gone())
            return Exchange::Abandoned;
        if (confirmed != MsgButton::Yes)
            return Exchange::Answered;
    }

    // The server's time as it is now, however long the user took to answer.
    const QDateTime target = answer.utc.addMSecs(sinceAnswer.elapsed());
    const SystemClockSetter::Outcome set = SystemClockSetter::instance().setUtc(target);
    if (gone())
        return Exchange::Abandoned;
    // Trying another server would not help when the system refuses the change, so this is told
    // here and reported as answered.
    if (!set.ok)
        ShowAppMessage(QStringLiteral("The time server %1 answered, but the system clock was not set.\n\n%2")
                           .arg(server, set.error),
                       MsgIcon::Warning, MsgButtons::Ok, this);
    return Exchange::Answered;
}

void Tfrm_Alarms::btn_UpdateClick()
{
    // Refuses a second exchange while one is on the stack, since both would share the flags and
    // the panel.
    if (m_updating)
        return;
    const QString primary = primaryTimeServer();
    const QString question = QStringLiteral("This feature will synchronize your system clock with the network "
                                            "time server %1. Do you want to continue?")
                                 .arg(primary);
    QPointer<Tfrm_Alarms> self(this);
    // The window can be closed or destroyed while the question is open. The pointer is tested
    // before isVisible, which must not be called on a destroyed window.
    if (ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNo, this) != MsgButton::Yes || !self
        || !isVisible())
        return;
    // Set before the exchange starts, because hideEvent and closeEvent go by it. The flag left
    // over from an earlier abandoned update is cleared at the same time, or the new query would
    // give up at once.
    m_updating = true;
    m_abandoned = false;
    btn_Update->setEnabled(false);
    setPanelBusy(true);
    QString detail;
    // Only a failure leads to the alternate server; an answer, a refusal by the user or a closed
    // window ends the matter here.
    if (synchronizeWith(primary, &detail) == Exchange::Failed) {
        ShowAppMessage(QStringLiteral("Unable to connect to server. Click OK to try an alternate time server.\n\n")
                           + detail,
                       MsgIcon::Information, MsgButtons::Ok, this);
        // The message box above may have outlived the window, so self is tested before the member
        // flag is read. A second failure replaces the text in detail with that of the alternate
        // server.
        if (self && !m_abandoned && synchronizeWith(alternateTimeServer(), &detail) == Exchange::Failed)
            ShowAppMessage(QStringLiteral("Unable to connect to server. Try again later.\n\n") + detail,
                           MsgIcon::Information, MsgButtons::Ok, this);
    }
    // Everything below touches members, so it runs only if the window survived.
    if (!self)
        return;
    m_updating = false;
    btn_Update->setEnabled(true);
    setPanelBusy(false);
    if (m_deleteAfterUpdate) {
        m_deleteAfterUpdate = false;
        setAttribute(Qt::WA_DeleteOnClose);
        // A window that was shown again, or whose closing was turned down, is not hidden and lives
        // on with its attribute restored.
        if (isHidden()) {
            // The close has already happened and will not delete the window any more, so it is
            // done here. It is deferred because this code still runs inside the window's own
            // button handler.
            deleteLater();
            return;
        }
    }
    // The system clock may just have been set, so the field is brought up to the present time.
    oph_Time->setText(DateFormats::format(QStringLiteral("t"), Clock::now()));
}

// ---- presets and forwarding

void Tfrm_Alarms::presetAlarm(const QString& description, const QString& timeText, const QString& dateText)
{
    // The description box holds one line; an event's line breaks become blanks.
    txt_AlarmDescription->setText(TextWrap::oneLine(description));
    // The setText above sends no textEdited, so the mark is cleared by hand; otherwise a preset
    // text equal to the last made-up one would be replaced when the alarm is created.
    m_madeDescription.clear();
    // Both texts go in as given; they are checked only when the alarm is created.
    oph_Time->setText(timeText);
    oph_Date->setText(dateText);
}

void Tfrm_Alarms::btn_CalendarClick()
{
    // The calendar is opened through the command table, so this window needs no knowledge of the
    // calendar's own class.
    ToolCommands::run(ToolCommands::table().openEvents);
}

void Tfrm_Alarms::btn_TaskClick()
{
    ToolCommands::run(ToolCommands::table().openTasks);
}

void Tfrm_Alarms::btn_HelpClick()
{
    ShowHelp(QStringLiteral("Alarm Manager"));
}

void Tfrm_Alarms::btn_CloseClick()
{
    // Goes through closeEvent like the window's own close button, so a running update is given up
    // in the same way.
    close();
}
