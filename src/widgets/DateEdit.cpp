/*
 * Joins a line edit and a drop-down calendar into one date field. The text is the only store of
 * the date: date() parses it at each call and setDate() writes it back in the user's format. The
 * calendar takes its starting day from the text when it opens, and a chosen day returns through
 * calendarChosen() as new text, followed by the same signal that typing ends with.
 */
#include "widgets/DateEdit.h"

#include "common/Clock.h"
#include "widgets/Accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

DateEdit::DateEdit(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("dateText"));
    // The filter sees keys before the line edit does, which lets it replace a typed slash.
    m_edit->installEventFilter(this);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("dateDropDown"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::TabFocus);
    m_button->setToolTip(tr("Choose a date"));
    m_button->setAccessibleName(m_button->toolTip());
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showCalendar);
    // Slots run in the order they were connected, so the text is tidied before listeners of this
    // field's own signal read it.
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::tidyText);
    connect(m_edit, &QLineEdit::editingFinished, this, &DateEdit::editingFinished);
}

DateEdit::~DateEdit()
{
    // The line edit still loses its focus, and says so, while the base class
    // tears it down: by then this object is no DateEdit any more.
    disconnect(m_edit, nullptr, this, nullptr);
}

QString DateEdit::text() const
{
    return m_edit->text();
}

void DateEdit::setText(const QString& text)
{
    m_edit->setText(text);
}

std::optional<QDate> DateEdit::readDate(const QString& text, const FormatSettings& fs)
{
    // Being static, this uses the program's year window, not one set by setTwoDigitYearStart().
    return DateFormats::parseDate(text, yearWindow(), fs);
}

std::optional<QDate> DateEdit::date() const
{
    const QString text = m_edit->text().trimmed();
    // Where the separator is a dot, both "/" and "." alone read as today.
    if (m_todayShortcut
        && (text == QLatin1String("/") || (text.size() == 1 && text.front() == DateFormats::current().dateSeparator)))
        return Clock::today();
    return DateFormats::parseDate(m_edit->text(), m_window);
}

void DateEdit::setDate(const QDate& date)
{
    m_edit->setText(DateFormats::format(QStringLiteral("ddddd"), date));
}

// A date that reads back is shown the way the user's format writes it, so a
// typed "1/14/03" becomes "1/14/2003" as soon as the field is left.
void DateEdit::tidyText()
{
    // Text that does not read as a date stays as typed.
    if (const auto d = date())
        setDate(*d);
}

QCalendarWidget* DateEdit::calendar()
{
    if (!m_calendar) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("datePopup"));
        m_popup->setFrameShape(QFrame::Box);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(QStringLiteral("dateCalendar"));
        m_calendar->setFirstDayOfWeek(Qt::Sunday);
        m_calendar->setNavigationBarVisible(true);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        layout->addWidget(m_calendar);
        NameCalendarParts(m_calendar);
        // A mouse click gives clicked, the Enter key activated; both choose the day.
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::calendarChosen);
        connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::calendarChosen);
    }
    return m_calendar;
}

void DateEdit::showCalendar()
{
    QCalendarWidget* cal = calendar();
    // Empty or unreadable text opens the calendar on today.
    const QDate shown = date().value_or(Clock::today());
    cal->setSelectedDate(shown);
    cal->setCurrentPage(shown.year(), shown.month());
    // The popup needs its final size before the checks below use its height and width.
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        // With the screen ending at 1079, a field ending at 1000 and a popup 200 high, the popup
        // would reach 1200, so it goes above the field.
        if (at.y() + m_popup->height() > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // The inner qMax keeps the upper bound from falling below the lower one when the popup is
        // wider than the screen.
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    cal->setFocus();
}

void DateEdit::hideCalendar()
{
    if (m_popup)
        m_popup->hide();
}

void DateEdit::calendarChosen(const QDate& date)
{
    setDate(date);
    hideCalendar();
    m_edit->setFocus();
    // Setting the text from code does not make the line edit report editingFinished, so it is sent
    // here.
    emit editingFinished();
}

void DateEdit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The text box is what takes the focus, so it speaks with the field's
    // name: the field's own, or its label's (Qt reads the buddy for it).
    const QAccessibleInterface* field = QAccessible::queryAccessibleInterface(this);
    const QString name = field ? field->text(QAccessible::Name) : QString();
    m_edit->setAccessibleName(name.isEmpty() ? tr("Date") : name);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QChar sep = DateFormats::current().dateSeparator;
        if (key->text() == QLatin1String("/") && sep != QLatin1Char('/')) {
            // insert() replaces a selection as typing would; returning true then keeps the slash
            // itself out of the text.
            m_edit->insert(QString(sep));
            return true;
        }
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
            showCalendar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
