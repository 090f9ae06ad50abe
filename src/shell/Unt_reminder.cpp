/*
 * Builds the popup for one due reminder and presents it as a window, a desktop notification or
 * both, as the notice style says. Callers enter through raiseReminder, which creates, fills and
 * sizes the dialog before showing either face. With the notification alone, the dialog still
 * exists, hidden: it holds the notification's handle, answers its Open action and can step in as a
 * window if the notification is not shown. The shared state is m_notice, which is 0 while no
 * notification is open. Changes in the event store reach the description through followStore.
 */
#include "shell/Unt_reminder.h"

#include "calendar/EventStore.h"
#include "calendar/Unt_events.h"
#include "common/DateFormats.h"
#include "common/NoticeStyle.h"
#include "common/StoreWatch.h"
#include "common/ToolCommands.h"
#include "shell/Scheduler.h"
#include "widgets/DesignScale.h"

#include "widgets/Accessibility.h"
#include <QApplication>

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCharFormat>
#include <algorithm>
#include <initializer_list>

// Names the popup made last. Several can exist at once, and each constructor overwrites this, so
// it does not reach the older ones.
Tfrm_Reminder* frm_Reminder = nullptr;

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, bool bold, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Event text is shown literally, even when it contains something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    label->setGeometry(geometry);
    return label;
}

void setupCalendar(QCalendarWidget* calendar)
{
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    QTextCharFormat weekend;
    weekend.setForeground(QColor(Qt::red));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(QColor(0x80, 0, 0)); // maroon
    calendar->setHeaderTextFormat(header);
    // The date it is set to shows red; the month and year blue on the window colour.
    QPalette p = calendar->palette();
    p.setColor(QPalette::Highlight, Qt::red);
    p.setColor(QPalette::HighlightedText, Qt::white);
    calendar->setPalette(p);
    // The navigation bar is styled through the object name that Qt gives it inside
    // QCalendarWidget.
    calendar->setStyleSheet(QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: palette(window); }"
        "QCalendarWidget QToolButton { color: blue; font-weight: bold; }"
        "QCalendarWidget QTableView { border: none; }"));
}

} // namespace

Tfrm_Reminder::Tfrm_Reminder(QWidget* owner) : QDialog(owner)
{
    frm_Reminder = this;
    setObjectName(QStringLiteral("frm_Reminder"));
    setWindowTitle(QStringLiteral("Reminder"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A tool window: no taskbar entry of its own, a fixed border.
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // This size and the geometries below are design values, scaled by ScaleDesignGeometry at the
    // end of the constructor. A new child needs its geometry set before that call.
    setFixedSize(443, 189);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
    Panel1->setGeometry(8, 4, 427, 150);

    OvcCalendar1 = new QCalendarWidget(Panel1);
    OvcCalendar1->setObjectName(QStringLiteral("OvcCalendar1"));
    OvcCalendar1->setAccessibleName(QStringLiteral("Event date"));
    setupCalendar(OvcCalendar1);
    NameCalendarParts(OvcCalendar1);
    // The face needs a little more room than the design size in most styles.
    OvcCalendar1->setGeometry(4, 4, 196, 142);

    // The text column starts 6 units right of the calendar, which ends at 4 + 196 = 200, and ends
    // at 206 + 214 = 420, inside the panel's 427.
    const int x = 206, w = 214;
    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("Day Before Reminder"), true, {x, 4, w, 32});
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Shape1 = new QFrame(Panel1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameStyle(QFrame::HLine | QFrame::Plain);
    Shape1->setGeometry(x + 8, 37, w - 16, 2);
    Label5 = makeLabel(Panel1, "Label5", QStringLiteral("Label5"), true, {x, 42, w, 17});
    Label5->setAlignment(Qt::AlignCenter);
    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("Label1"), true, {x, 60, w, 17});
    Label1->setAlignment(Qt::AlignCenter);
    Label3 = makeLabel(Panel1, "Label3", QStringLiteral("Description:"), false, {x, 79, w, 16});
    Label4 = makeLabel(Panel1, "Label4", QStringLiteral("Label4"), true, {x + 4, 95, 209, 53});
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setAccessibleName(QStringLiteral("Description"));

    btn_Close = new QPushButton(QStringLiteral("Close"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    // Centred in the design width: (443 - 75) / 2 = 184. The panel ends at 4 + 150 = 154, so 159
    // leaves a gap of 5.
    btn_Close->setGeometry((443 - 75) / 2, 159, 75, 25);
    btn_Close->setDefault(true);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_Reminder::btn_CloseClick);
    connect(&StoreWatch::instance(), &StoreWatch::changed, this, &Tfrm_Reminder::followStore);
    // Scaling comes first, because fitToFont measures the scaled calendar and adds only what is
    // still lacking.
    ScaleDesignGeometry(this);
    fitToFont();
}

Tfrm_Reminder::~Tfrm_Reminder()
{
    // A popup that was never shown gets no hide event when it closes, so its notification has to
    // be withdrawn here.
    closeNotice();
    if (frm_Reminder == this)
        frm_Reminder = nullptr;
}

void Tfrm_Reminder::fill(const DueReminder& reminder)
{
    Label2->setText(reminder.kind + QStringLiteral(" Reminder"));
    OvcCalendar1->setSelectedDate(reminder.target);
    OvcCalendar1->setCurrentPage(reminder.target.year(), reminder.target.month());
    Label5->setText(DateFormats::format(QStringLiteral("dddddd"), reminder.target));
    Label1->setText(reminder.timeName);
    Label4->setText(reminder.description);
    setWindowTitle(QStringLiteral("Reminder - ") + reminder.description);
    // Kept for later: followStore looks the event up again by key and time name, and
    // noticeAnswered selects the target day.
    m_dayKey = reminder.dayKey;
    m_timeName = reminder.timeName;
    m_target = reminder.target;
}

void Tfrm_Reminder::followStore()
{
    // Without a key, fill has not run yet and there is no event to look up.
    if (m_dayKey.isEmpty())
        return;
    const QString description = EventStore::eventDescription(m_dayKey, m_timeName);
    // An empty result keeps the text already on show instead of blanking the popup.
    if (description.isEmpty() || description == Label4->text())
        return;
    Label4->setText(description);
    setWindowTitle(QStringLiteral("Reminder - ") + description);
}

// The popup deletes itself on close, so the returned pointer must not be used after that.
Tfrm_Reminder* Tfrm_Reminder::raiseReminder(QWidget* owner, const DueReminder& reminder, int stack)
{
    const NoticeStyles::Faces faces = NoticeStyles::faces(DesktopNotifier::instance());
    auto* popup = new Tfrm_Reminder(owner);
    popup->fill(reminder);
    popup->fitToFont();
    // Stored even when no window is placed now, because a failed notification calls place later
    // with this position.
    popup->m_stack = stack;
    if (faces.window)
        popup->place(stack);
    if (faces.notification)
        popup->notifyDesktop(reminder);
    return popup;
}

void Tfrm_Reminder::place(int stack)
{
    // Centred across the screen, each one caption bar below the one before.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // With an area 1920 wide, a popup 443 wide and a caption of 30, stack 2 lands 738 from the
    // left and 60 below the top of the area.
    move(area.left() + (area.width() - width()) / 2, area.top() + stack * caption);
    show();
}

void Tfrm_Reminder::notifyDesktop(const DueReminder& reminder)
{
    DesktopNotifier& notifier = DesktopNotifier::instance();
    m_notifier = &notifier;
    // These signals report the notifier's notifications by handle, so both slots compare the
    // handle with m_notice before acting.
    connect(&notifier, &DesktopNotifier::actionInvoked, this, &Tfrm_Reminder::noticeAnswered);
    connect(&notifier, &DesktopNotifier::closed, this, &Tfrm_Reminder::noticeClosed);
    QString location;
    // The location is looked up in the store by day key and time name; if several rows match, the
    // last one wins.
    for (const EventRow& row : EventStore::eventsOfKey(reminder.dayKey))
        if (row.timeName == reminder.timeName)
            location = row.location;
    // The date line is always there and empty fields add none, so the body has one to three lines.
    QStringList lines{DateFormats::format(QStringLiteral("dddddd"), reminder.target) + QStringLiteral(" at ")
                      + reminder.timeName};
    if (!location.isEmpty())
        lines << QStringLiteral("Location: ") + location;
    if (!reminder.description.isEmpty())
        lines << reminder.description;
    DesktopNotifier::Notice notice;
    notice.summary = reminder.kind + QStringLiteral(" Reminder");
    notice.body = lines.join(QLatin1Char('\n'));
    // An identifier followed by its button label. noticeAnswered compares the identifier, so the
    // two places must agree.
    notice.actions = QStringList{QStringLiteral("open"), QStringLiteral("Open")};
    m_notice = notifier.notify(notice);
    // Handle 0 means nothing was posted. If the window is hidden as well, the reminder would go
    // unseen, so the window is shown.
    if (m_notice == 0 && isHidden())
        place(m_stack);
}

void Tfrm_Reminder::closeNotice()
{
    if (m_notifier && m_notice != 0)
        m_notifier->close(m_notice);
    // Clearing the handle makes repeated calls harmless; hideEvent, noticeAnswered and the
    // destructor can all come here for one popup.
    m_notice = 0;
}

void Tfrm_Reminder::noticeAnswered(DesktopNotifier::Handle handle, const QString& action)
{
    if (handle == 0 || handle != m_notice || action != QLatin1String("open"))
        return;
    ToolCommands::run(ToolCommands::table().openEvents);
    // Read only after the command has run, since that is what opens the calendar; the check covers
    // the case where no window resulted.
    if (frm_Events)
        frm_Events->setSelectedDate(m_target);
    closeNotice();
    close();
}

void Tfrm_Reminder::noticeClosed(DesktopNotifier::Handle handle, DesktopNotifier::CloseReason reason)
{
    if (handle == 0 || handle != m_notice)
        return;
    // Cleared first, so that the hide event of a following close() does not try to close the
    // notification again. A hidden popup has no other face left and must either show or close, or
    // it would linger unseen. A visible one stays open unless the notification was dismissed.
    m_notice = 0;
    // Closed by the user: seen, so the popup goes too. Never shown or lost
    // with its server while the popup is unseen: the popup shows instead.
    if (reason == DesktopNotifier::CloseReason::NotShown && isHidden())
        place(m_stack);
    else if (reason == DesktopNotifier::CloseReason::Dismissed || isHidden())
        close();
}

// Spontaneous hides come from the window system, as when a window is minimised, and leave the
// notification open.
void Tfrm_Reminder::hideEvent(QHideEvent* event)
{
    // The popup closed by the user takes its notification along.
    if (!event->spontaneous())
        closeNotice();
    QDialog::hideEvent(event);
}

// Even scaled to the font, the month calendar may cut its day names and last
// week, so the popup grows to the calendar's own need and the texts move
// right with it.
void Tfrm_Reminder::fitToFont()
{
    // The popup only ever grows. If the calendar is 196 by 142 and needs 230 by 150, dx is 34 and
    // dy is 8, and a dialog of 443 by 189 becomes 477 by 197.
    const QSize need = OvcCalendar1->minimumSizeHint();
    const int dx = std::max(0, need.width() - OvcCalendar1->width());
    const int dy = std::max(0, need.height() - OvcCalendar1->height());
    if (dx == 0 && dy == 0)
        return;
    // The size is fixed, so the limits themselves must be raised; a plain resize would be held to
    // the old ones.
    setFixedSize(width() + dx, height() + dy);
    Panel1->resize(Panel1->width() + dx, Panel1->height() + dy);
    OvcCalendar1->resize(OvcCalendar1->width() + dx, OvcCalendar1->height() + dy);
    for (QWidget* text : std::initializer_list<QWidget*>{Label2, Shape1, Label5, Label1, Label3, Label4})
        text->move(text->x() + dx, text->y());
    // The description label takes all the extra height; the texts above it keep their rows.
    Label4->resize(Label4->width(), Label4->height() + dy);
    // width() is already the new one here: with 477 and a button 75 wide, x becomes 201.
    btn_Close->move((width() - btn_Close->width()) / 2, btn_Close->y() + dy);
}

void Tfrm_Reminder::btn_CloseClick()
{
    // Closing a visible popup passes through hideEvent, which withdraws the notification, and the
    // dialog is then deleted.
    close();
}
