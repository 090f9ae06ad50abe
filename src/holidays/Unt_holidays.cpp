/*
 * A dialog for browsing and editing holidays one year at a time. m_navigation holds the position
 * in time, and actions that change the year or the store refill the list through FillList, which
 * rebuilds the rows from HolidayStore. Rows carry their date as item data, and rows,
 * btn_DeleteClick and followStore read it back from there. Changes made elsewhere arrive through
 * StoreWatch and followStore.
 */
#include "holidays/Unt_holidays.h"

#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/StoreWatch.h"
#include "holidays/Unt_newholiday.h"
#include "widgets/ArrowIcon.h"
#include "widgets/ColumnWidths.h"
#include "widgets/DateEdit.h"
#include "widgets/ReportListDelegate.h"
#include "widgets/Unt_common.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The date is kept as a QDate beside the shown text, so nothing has to parse the user's date
// format back.
constexpr int kDateRole = Qt::UserRole;

} // namespace

QIcon Tfrm_Holidays::firecracker()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A red tube lying across, with a fuse and a spark at its top end.
    p.translate(8, 8);
    // Qt's y axis points down, so a negative angle turns the right-hand end of the tube upwards.
    p.rotate(-45);
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(220, 0, 0));
    p.drawRoundedRect(QRectF(-6, -2.5, 10, 5), 1, 1);
    p.setPen(QPen(QColor(255, 210, 210), 1));
    p.drawLine(QPointF(-3, -2.5), QPointF(-3, 2.5));
    p.drawLine(QPointF(1, -2.5), QPointF(1, 2.5));
    p.setPen(QPen(QColor(60, 40, 20), 1));
    p.drawLine(QPointF(4, 0), QPointF(6, 0));
    // The spark is drawn in plain pixmap coordinates: the fuse's end at (6, 0) has landed near
    // (12.2, 3.8), next to the spark's centre at (13, 3).
    p.resetTransform();
    p.setPen(QPen(QColor(255, 170, 0), 1));
    p.drawLine(QPointF(13, 1), QPointF(13, 5));
    p.drawLine(QPointF(11, 3), QPointF(15, 3));
    p.setPen(QPen(QColor(255, 230, 0), 1));
    p.drawPoint(QPointF(13, 3));
    return QIcon(pm);
}

Tfrm_Holidays::Tfrm_Holidays(QWidget* owner) : ToolDialog(owner, {QStringLiteral("Holidays Editor")})
{
    setObjectName(QStringLiteral("frm_Holidays"));
    setWindowTitle(QStringLiteral("Holiday Editor"));
    setSizeGripEnabled(true);

    btn_BackYear = new QToolButton(this);
    btn_BackYear->setObjectName(QStringLiteral("btn_BackYear"));
    btn_BackYear->setAutoRaise(true);
    btn_BackYear->setIcon(arrowIcon(false, true));
    btn_BackYear->setAccessibleName(QStringLiteral("Previous year"));
    btn_ForwardYear = new QToolButton(this);
    btn_ForwardYear->setObjectName(QStringLiteral("btn_ForwardYear"));
    btn_ForwardYear->setAutoRaise(true);
    btn_ForwardYear->setIcon(arrowIcon(true, true));
    btn_ForwardYear->setAccessibleName(QStringLiteral("Next year"));
    pnl_Date = new QLabel(this);
    pnl_Date->setObjectName(QStringLiteral("pnl_Date"));
    pnl_Date->setTextFormat(Qt::PlainText);
    pnl_Date->setAlignment(Qt::AlignCenter);
    pnl_Date->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnl_Date->setAccessibleDescription(QStringLiteral("Year")); // the name is the year shown
    QPalette pal = pnl_Date->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    pnl_Date->setPalette(pal);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Holidays"));
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Holiday")});
    // The holiday's name takes the rest of the list, which never scrolls sideways empty.
    ListView1->setColumnWidth(0, ColumnWidthForTexts(ListView1, 0, {DateFormats::format(QStringLiteral("ddddd"), QDateTime(QDate(2000, 12, 31), QTime()))}));
    ListView1->header()->setStretchLastSection(true);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setItemDelegate(new ReportListDelegate(ListView1));
    ListView1->header()->setSectionsClickable(false);
    ListView1->header()->setSectionsMovable(false);

    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // QDialog makes its push buttons auto-default; without this, Enter in the dialog could
        // press one of them.
        b->setAutoDefault(false);
        return b;
    };
    btn_CopyToNextYear = button(QStringLiteral("Copy to Next Year"), "btn_CopyToNextYear");
    btn_Help = button(QStringLiteral("Help"), "btn_Help");
    btn_Delete = button(QStringLiteral("Delete"), "btn_Delete");
    btn_New = button(QStringLiteral("New"), "btn_New");
    btn_Close = button(QStringLiteral("Close"), "btn_Close");

    auto* top = new QHBoxLayout;
    top->addWidget(btn_BackYear);
    top->addWidget(pnl_Date, 1);
    top->addWidget(btn_ForwardYear);
    // The copy command on a row of its own keeps the window as narrow as designed.
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(btn_CopyToNextYear);
    copyRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {btn_Help, btn_Delete, btn_New, btn_Close})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(6, 6, 6, 6);
    all->addLayout(top);
    all->addWidget(ListView1, 1);
    all->addLayout(copyRow);
    all->addLayout(buttons);
    resize(QSize(319, 424).expandedTo(minimumSizeHint()));

    connect(btn_BackYear, &QToolButton::clicked, this, &Tfrm_Holidays::btn_BackYearClick);
    connect(btn_ForwardYear, &QToolButton::clicked, this, &Tfrm_Holidays::btn_ForwardYearClick);
    connect(btn_CopyToNextYear, &QPushButton::clicked, this, &Tfrm_Holidays::btn_CopyToNextYearClick);
    connect(btn_Help, &QPushButton::clicked, this, &Tfrm_Holidays::btn_HelpClick);
    connect(btn_Delete, &QPushButton::clicked, this, &Tfrm_Holidays::btn_DeleteClick);
    connect(btn_New, &QPushButton::clicked, this, &Tfrm_Holidays::btn_NewClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_Holidays::btn_CloseClick);
    // Passing this as the receiver ends the connection with the dialog, so the application-wide
    // watch never calls a deleted form.
    connect(&StoreWatch::instance(), &StoreWatch::changed, this, &Tfrm_Holidays::followStore);
}

void Tfrm_Holidays::FormShow()
{
    // Set before the list is filled, so the form opens on the present and not on the year last
    // browsed.
    m_navigation = Clock::now();
    restorePlacement();
    FillList(shownYear());
}

void Tfrm_Holidays::FillList(int year)
{
    // Clearing deletes the row objects, so a QTreeWidgetItem pointer taken before this call must
    // not be used after it.
    ListView1->clear();
    const QIcon icon = firecracker();
    // The store keeps its own order; the list is in date order.
    for (const HolidayStore::Holiday& h : HolidayStore::year(year)) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, DateFormats::format(QStringLiteral("ddddd"), h.date));
        item->setData(0, kDateRole, h.date);
        item->setIcon(0, icon);
        item->setText(1, h.text);
    }
    pnl_Date->setText(QString::number(year));
    // An empty year has nothing to copy, so the button follows the row count.
    btn_CopyToNextYear->setEnabled(ListView1->topLevelItemCount() > 0);
}

QList<HolidayStore::Holiday> Tfrm_Holidays::rows() const
{
    // Builds holidays from what the list shows, not from the store: the date comes from the item
    // data, the text from the second column.
    QList<HolidayStore::Holiday> list;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(i);
        list.append({item->data(0, kDateRole).toDate(), item->text(1)});
    }
    return list;
}

// Since the position itself is moved, the day can change for good: from 29 February 2024, one step
// forward and one back ends at 28 February 2024.
void Tfrm_Holidays::moveYears(int years)
{
    // Month arithmetic: 29 February becomes 28 February in a year without it.
    m_navigation = m_navigation.addMonths(12 * years);
    FillList(shownYear());
}

void Tfrm_Holidays::btn_BackYearClick()
{
    moveYears(-1);
}

void Tfrm_Holidays::btn_ForwardYearClick()
{
    moveYears(1);
}

void Tfrm_Holidays::btn_NewClick()
{
    auto* dlg = new Tfrm_NewHoliday(this);
    // Offers the current position as the date, so a new holiday starts out in the year being
    // browsed.
    dlg->oph_Date->setDate(m_navigation.date());
    dlg->exec();
    FillList(shownYear());
}

void Tfrm_Holidays::btn_DeleteClick()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem* item = selected.first();
    // Only this holiday leaves the store: what was added or changed elsewhere
    // since the list was filled stays, and the list then shows it.
    if (!HolidayStore::remove({item->data(0, kDateRole).toDate(), item->text(1)}))
        ShowAppMessage(QStringLiteral("The holidays could not be saved."), MsgIcon::Warning, MsgButtons::Ok, this);
    // Runs after a failure too, so the list shows what the store really holds.
    FillList(shownYear());
}

void Tfrm_Holidays::followStore()
{
    // Before the first showing there is no list to keep up to date; FormShow fills it.
    if (!wasShown())
        return;
    // The date is copied out, because FillList deletes the item it comes from.
    const QTreeWidgetItem* current = ListView1->currentItem();
    const QDate chosen = current ? current->data(0, kDateRole).toDate() : QDate();
    const bool wasSelected = current && current->isSelected();
    FillList(shownYear());
    // If the chosen date is gone, or nothing was current, no row matches and the refilled list is
    // left as it is.
    for (int i = 0; chosen.isValid() && i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (item->data(0, kDateRole).toDate() == chosen) {
            ListView1->setCurrentItem(item);
            // setCurrentItem also selects the row, so a row that was current but not selected has
            // its selection taken off again.
            if (!wasSelected)
                ListView1->clearSelection();
            return;
        }
    }
}

void Tfrm_Holidays::btn_CopyToNextYearClick()
{
    const int year = shownYear();
    // Nothing is written until the questions are answered, so Cancel leaves the store as it was.
    // The copies are values and do not depend on the rows, which may be refilled meanwhile.
    QList<HolidayStore::Copy> copies;
    for (const HolidayStore::Copy& c : HolidayStore::copiesToNextYear(year)) {
        // The same text is already there, so neither a question nor a write is needed.
        if (c.existing == c.from.text)
            continue;
        if (!c.existing.isEmpty()) {
            const QString question =
                QStringLiteral("%1 already has the holiday \"%2\". Do you want to replace it with \"%3\"?")
                    .arg(DateFormats::format(QStringLiteral("ddddd"), c.to), c.existing, c.from.text);
            const MsgButton answer = ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNoCancel, this);
            if (answer == MsgButton::Cancel)
                return;
            if (answer != MsgButton::Yes)
                continue;
        }
        copies.append(c);
    }
    // With no copies collected this only commits, and on success the form still moves on to the
    // next year.
    if (!HolidayStore::writeCopies(copies)) {
        ShowAppMessage(QStringLiteral("The holidays could not be saved."), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    // Show where they went.
    moveYears(1);
}

void Tfrm_Holidays::btn_HelpClick()
{
    ShowHelp(QStringLiteral("Holiday Editor"));
}

void Tfrm_Holidays::btn_CloseClick()
{
    // Edits went to the store as they were made, so closing has nothing left to save.
    accept();
}
