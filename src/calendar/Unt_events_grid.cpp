// The Events Calendar's month grid cells: day number, icon, the day's event
// lines where the cell has room (or a mark where it has none), what a screen
// reader hears of them, and clicks on an event line.

#include "calendar/Unt_events.h"

#include "calendar/CalendarGrid.h"
#include "calendar/IconSet.h"
#include "common/Clock.h"
#include "common/ColorNumbers.h"
#include "common/DateFormats.h"
#include "common/TextWrap.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Paints and describes the cells of the month grid and finds the event line under the mouse.
// bodyCell gathers what one date holds and how it should look; cellLines turns that and a
// rectangle into a layout of event lines, a count of those left out, or a mark. Painting, the
// spoken text, the line rectangles and the hit test all go through these two, so they agree on
// what a cell shows. A left press stores its event line in m_pressedLine, and selectEventRow finds
// an event's row in the day list. Row 0 holds the weekday names; the days start at row 1.
constexpr int kLinePadding = 2; // left and right of an event line
constexpr int kMarkDiameter = 5; // the mark of a day with events but no room to list them

QString moreText(int more)
{
    return QStringLiteral("+%1 more").arg(more);
}

} // namespace

// Gives three quarters of the extra height to the grid. With an extra of 100 the grid grows by 75
// and the day buttons move down by 75. The list and the custom group lose 75 at the top and keep
// their bottom edges, so they end up 25 taller only if they were already stretched by the full
// 100. The changes build on the current geometry, so a second call adds to the first.
void Tfrm_Events::shareHeight(int extra)
{
    // Integer division: an extra of 1 gives 0, as does a negative one, and the layout then stays
    // as it is.
    m_gridGrowth = qMax(0, extra * 3 / 4);
    if (m_gridGrowth == 0)
        return;
    Grid1->setGeometry(Grid1->geometry().adjusted(0, 0, 0, m_gridGrowth));
    for (QWidget* w : QList<QWidget*>{btn_BackDay, pnl_Day, btn_ForwardDay})
        w->move(w->x(), w->y() + m_gridGrowth);
    for (QWidget* w : QList<QWidget*>{lsv_Events, gbx_Custom})
        w->setGeometry(w->geometry().adjusted(0, m_gridGrowth, 0, 0));
}

// Works everything out afresh on each call, so a change to m_month, m_prefs or the grid's current
// cell counts from the next call on.
Tfrm_Events::BodyCell Tfrm_Events::bodyCell(int column, int row) const
{
    BodyCell body;
    body.cell = CellDate(column, row);
    body.day = m_month.day(m_layout, body.cell.date, m_prefs.showHolidays);
    CellState& state = body.state;
    state.column = column;
    state.inShownMonth = body.cell.inShownMonth;
    state.current = column == Grid1->col() && row == Grid1->row();
    state.today = body.cell.date == Clock::today();
    state.dayColor = body.day.marks.color;
    state.hasHoliday = !body.day.marks.holiday.isEmpty();
    // Comes last because the look is worked out from the completed state.
    body.look = cellLook(state, m_prefs);
    return body;
}

// With room for 3 lines, 3 events are all shown, but 5 events give 2 lines and "+3 more", since
// the last line is given up to the count. With room for 1 line, 2 events leave only "+2 more".
// Except in a cell without any room, shown and more together add up to the day's events.
Tfrm_Events::CellLines Tfrm_Events::cellLines(const BodyCell& body, const QRect& rect) const
{
    CellLines lines;
    const QFontMetrics metrics(Grid1->font());
    // At least 1, because the line height is a divisor below and in eventLineAt.
    lines.lineHeight = qMax(1, metrics.height());
    // Below the day number and the icon beside it.
    lines.top = rect.top() + qMax(metrics.height(), IconSet::kIconSize + 2);
    const QList<MonthEvents::Event>& events = body.day.events;
    const int room = qMax(0, (rect.bottom() + 1 - lines.top) / lines.lineHeight);
    if (room == 0) {
        // The mark is drawn in the icon's place, so a day whose icon has an image gets no mark.
        lines.marked = !events.isEmpty() && !iconImage(body.day.marks.icon.value_or(0));
        return lines;
    }
    const int listed = events.size() <= room ? int(events.size()) : room - 1;
    lines.shown = events.mid(0, listed);
    lines.more = int(events.size()) - listed;
    return lines;
}

// The "+N more" line counts as a line here, with the index shown.size(). The header row or an
// index past the last line gives a null rectangle. The arithmetic has to stay the same as in
// Grid1DrawCell, or the rectangles no longer match the painted lines.
QRect Tfrm_Events::eventLineRect(int column, int row, int line) const
{
    const QRect rect = Grid1->cellRect(column, row);
    const CellLines lines = cellLines(bodyCell(column, row), rect);
    if (row < 1 || line < 0 || line >= lines.shown.size() + (lines.more > 0 ? 1 : 0))
        return QRect();
    return QRect(rect.left() + kLinePadding, lines.top + line * lines.lineHeight, rect.width() - 2 * kLinePadding,
                 lines.lineHeight);
}

// Used for painting and for the spoken text. The cut to the cell's width is made only when
// painting, so a screen reader gets the full line.
QString Tfrm_Events::lineText(const MonthEvents::Event& event)
{
    return event.timeName + QLatin1Char(' ') + TextWrap::oneLine(event.description, TextWrap::Tabs::AsBlanks);
}

// The background fill has to come first because it covers the whole cell; the frames come last so
// that they lie over the text.
void Tfrm_Events::Grid1DrawCell(QPainter& painter, int column, int row, const QRect& rect)
{
    using namespace ColorNumbers;
    if (row == 0) {
        painter.fillRect(rect, toColor(kButtonFace));
        const QString text = DateFormats::current().shortDayNames.value(column);
        painter.setPen(toColor(kButtonText));
        painter.drawText(rect, Qt::AlignCenter, text);
        painter.setPen(toColor(kButtonHighlight));
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.drawLine(rect.topLeft(), rect.topRight());
        return;
    }
    const BodyCell body = bodyCell(column, row);
    const CellLook& look = body.look;
    // QRect::right() is one less than left + width, so this place starts 17 pixels in from the
    // cell's outer edge. The mark is centred in it too.
    const QRect iconPlace(rect.right() + 1 - 17, rect.top() + 1, IconSet::kIconSize, IconSet::kIconSize);

    painter.fillRect(rect, toColor(look.background));
    painter.setPen(toColor(look.text));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, QString::number(body.cell.day));
    if (const QImage* icon = iconImage(body.day.marks.icon.value_or(0)))
        IconSet::draw(painter, iconPlace.topLeft(), *icon);

    const CellLines lines = cellLines(body, rect);
    const QColor lineColor = toColor(eventLineColor(body.state, look));
    if (lines.marked) {
        // The brush must not outlast the mark: the drawRect calls for the frames would fill the
        // cell with it and cover the text.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lineColor);
        painter.drawEllipse(QRectF(iconPlace).center(), kMarkDiameter / 2.0, kMarkDiameter / 2.0);
        painter.restore();
    }
    QStringList texts;
    for (const MonthEvents::Event& event : lines.shown)
        texts << lineText(event);
    if (lines.more > 0)
        texts << moreText(lines.more);
    painter.setPen(lineColor);
    const QFontMetrics metrics(painter.font());
    const int width = rect.width() - 2 * kLinePadding;
    for (int i = 0; i < texts.size(); ++i) {
        const QRect line(rect.left() + kLinePadding, lines.top + i * lines.lineHeight, width, lines.lineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(texts.at(i), Qt::ElideRight, width));
    }

    if (look.focusRect) {
        painter.setPen(QPen(toColor(look.text), 1, Qt::DotLine));
        // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so it
        // is made smaller to keep the frame within the cell.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    // In a cell with both frames this solid one covers the dotted one, as they run over the same
    // pixels.
    if (look.todayFrame) {
        painter.setPen(QPen(toColor(m_prefs.holidayColor), 1));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

// The count covers all the day's events, the list only the lines the cell has room for. With 3
// events and room for 2 lines, the text reads: the date, "3 events: ", the first event's line,
// then "; +2 more".
QString Tfrm_Events::Grid1CellText(int column, int row) const
{
    if (row == 0)
        return DateFormats::current().longDayNames.value(column);
    const BodyCell body = bodyCell(column, row);
    QStringList parts = {DateFormats::format(QStringLiteral("dddddd"), body.cell.date)};
    if (!body.day.marks.holiday.isEmpty())
        parts << body.day.marks.holiday;
    const qsizetype events = body.day.events.size();
    if (events > 0)
        parts << (events == 1 ? QStringLiteral("1 event") : QStringLiteral("%1 events").arg(events));
    const CellLines lines = cellLines(body, Grid1->cellRect(column, row));
    if (lines.marked)
        parts << QStringLiteral("marked with a dot");
    QStringList listed;
    for (const MonthEvents::Event& event : lines.shown)
        listed << lineText(event);
    if (lines.more > 0)
        listed << moreText(lines.more);
    QString text = parts.join(QStringLiteral(", "));
    if (!listed.isEmpty())
        text += QStringLiteral(": ") + listed.join(QStringLiteral("; "));
    return text;
}

std::optional<MonthEvents::Event> Tfrm_Events::eventLineAt(const QPoint& pos) const
{
    int column = -1, row = -1;
    if (!Grid1->cellAt(pos, &column, &row) || row < 1)
        return std::nullopt;
    const QRect rect = Grid1->cellRect(column, row);
    const CellLines lines = cellLines(bodyCell(column, row), rect);
    // Needed before the division, which rounds towards zero: 10 pixels above the first line would
    // give -10 / 15 = 0 and pass for that line.
    if (pos.y() < lines.top)
        return std::nullopt;
    const int index = (pos.y() - lines.top) / lines.lineHeight;
    if (index >= lines.shown.size())
        return std::nullopt; // "+N more" or below the lines: the day alone
    return lines.shown.at(index);
}

void Tfrm_Events::gridMouseFilter(QObject* watched, QEvent* event)
{
    if (watched != Grid1)
        return;
    // The line is found before the press chooses the day: a grey day's press
    // turns the month, and another date comes under the mouse. A double
    // click (its second press) keeps the line of its first press then.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    int column = -1, row = -1;
    // The first press selects the date under it, so if the second press finds a date other than
    // m_selected, the grid has turned in between.
    const bool turned = type == QEvent::MouseButtonDblClick && Grid1->cellAt(pos, &column, &row)
        && CellDate(column, row).date != m_selected;
    // A press of another button forgets the line, so one from an earlier left press is not carried
    // over.
    if (mouse->button() != Qt::LeftButton)
        m_pressedLine.reset();
    else if (!turned)
        m_pressedLine = eventLineAt(pos);
}

// The day list must already show the event's day; without a matching row the selection stays as it
// is.
void Tfrm_Events::selectEventRow(const MonthEvents::Event& event)
{
    // Rows are known by their key and time, as the store knows them.
    for (int i = 0; i < lsv_Events->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lsv_Events->topLevelItem(i);
        if (item->text(3).compare(event.dayKey, Qt::CaseInsensitive) == 0
            && item->text(0).compare(event.timeName, Qt::CaseInsensitive) == 0) {
            lsv_Events->setCurrentItem(item);
            // Set explicitly because the edit and delete commands act only on a current row that
            // is also selected.
            item->setSelected(true);
            lsv_Events->scrollToItem(item);
            return;
        }
    }
}
