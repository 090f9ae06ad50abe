/*
 * Lists the time zones with the time in each, built from ZoneTable when the form is shown. One
 * single-shot timer rewrites the time column and re-arms itself for the next minute; another, 100
 * ms after the show, puts the selection back on the row whose index is in the settings. Closing
 * stores that index again, so it finds the same zone only while the list keeps its contents and
 * order. The text in column 0 is also the zone id from which the times are recomputed.
 */
#include "alarms/Unt_zones.h"

#include "alarms/ZoneTable.h"
#include "common/Clock.h"
#include "common/DateFormats.h"
#include "widgets/AnchoredArea.h"
#include "widgets/ColumnWidths.h"
#include "widgets/ReportListDelegate.h"
#include "widgets/Unt_common.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

Tfrm_Zones* frm_Zones = nullptr;

namespace {

const QString kPrefs = QStringLiteral("Preferences");
const QString kLastZone = QStringLiteral("Last Zone");
constexpr QSize kDesignClient(460, 330);

} // namespace

Tfrm_Zones::Tfrm_Zones(QWidget* owner)
    : ToolForm(owner, Owner::Parent, {QStringLiteral("Zones Window")})
{
    setObjectName(QStringLiteral("frm_Zones"));
    setWindowTitle(QStringLiteral("Time Zones"));
    // A later window takes this pointer over from an earlier one that may still be open.
    frm_Zones = this;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new AnchoredArea(kDesignClient, this);
    area->setMinimumSize(area->scaled(QSize(200, 120)));
    outer->addWidget(area);

    ListView1 = new QTreeWidget(area);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Time zones"));
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Zone"), QStringLiteral("Current Time"), QStringLiteral("Location")});
    ListView1->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemDelegate(new ReportListDelegate(ListView1));
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setStretchLastSection(true);
    ListView1->setColumnWidth(0, 150); // room for the longer zone names
    ListView1->setColumnWidth(1, 75);
    ListView1->setColumnWidth(2, 250);
    // Every time of day fits, not just the ones showing now.
    ListView1->setColumnWidth(1, ColumnWidthForTexts(ListView1, 1, {DateFormats::format(QStringLiteral("t"), QDateTime(QDate(2000, 12, 31), QTime(0, 59))),
                                                           DateFormats::format(QStringLiteral("t"), QDateTime(QDate(2000, 12, 31), QTime(12, 59)))}));

    btn_Close = new QPushButton(QStringLiteral("Close"), area);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));

    using A = AnchoredArea;
    // In design units the list ends at 8 + 444 = 452, which leaves the same 8 on the right of 460
    // as on the left; the button ends there too, at 377 + 75.
    area->place(ListView1, QRect(8, 8, 444, 281), A::Left | A::Top | A::Right | A::Bottom);
    area->place(btn_Close, QRect(377, 297, 75, 25), A::Right | A::Bottom);
    resize(area->scaled(kDesignClient));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    m_minuteTimer = new QTimer(this);
    m_minuteTimer->setSingleShot(true);

    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_Zones::btn_CloseClick);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_Zones::Timer1Timer);
    // Each timeout works out the next delay from the clock instead of repeating a fixed 60
    // seconds, so late timeouts do not add up.
    connect(m_minuteTimer, &QTimer::timeout, this, [this] {
        refreshTimes();
        scheduleMinuteRefresh();
    });
}

Tfrm_Zones::~Tfrm_Zones()
{
    // Another window may have been created since; clearing the pointer then would lose that one.
    if (frm_Zones == this)
        frm_Zones = nullptr;
}

void Tfrm_Zones::FormShow()
{
    // The rows have to be in the list by the time Timer1 fires, because Timer1Timer gives up on an
    // index past the end.
    LoadZones();
    restorePlacement();
    Timer1->start();
    scheduleMinuteRefresh();
}

void Tfrm_Zones::LoadZones()
{
    const QList<ZoneRow> rows = ZoneTable::rows(Clock::now().toUTC());
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const ZoneRow& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.name, r.currentTime, r.display});
        item->setTextAlignment(1, Qt::AlignCenter);
        items.append(item);
    }
    // Clearing deletes the old items and the selection with them. The new ones are built
    // beforehand and go in with a single call.
    ListView1->clear();
    ListView1->addTopLevelItems(items);
    for (int c = 0; c < ListView1->columnCount(); ++c)
        WidenColumnToContents(ListView1, c);
}

void Tfrm_Zones::refreshTimes()
{
    // One instant serves all the rows, so a minute that turns during the loop cannot leave them
    // disagreeing.
    const QDateTime nowUtc = Clock::now().toUTC();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        // Column 0 must stay the plain zone id for this lookup; a friendlier name there would
        // break the times.
        item->setText(1, ZoneTable::currentTime(QTimeZone(item->text(0).toUtf8()), nowUtc));
    }
    WidenColumnToContents(ListView1, 1);
}

void Tfrm_Zones::scheduleMinuteRefresh()
{
    const QTime now = Clock::now().time();
    // Aims 50 ms past the next full minute: at 12:34:56.300 the delay is 4 * 1000 - 300 + 50 =
    // 3750 ms. A timeout that comes early just re-arms for the short rest.
    m_minuteTimer->start((60 - now.second()) * 1000 - now.msec() + 50);
}

void Tfrm_Zones::Timer1Timer()
{
    Timer1->stop();
    const int n = ReadSettingNumber(kPrefs, kLastZone, 0);
    // The stored index may come from a longer list. An empty list is caught here as well, since 0
    // >= 0.
    if (n < 0 || n >= ListView1->topLevelItemCount())
        return;
    QTreeWidgetItem* item = ListView1->topLevelItem(n);
    ListView1->setCurrentItem(item);
    ListView1->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void Tfrm_Zones::FormClose()
{
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    // With nothing selected the index stored earlier stays as it is.
    if (!selected.isEmpty())
        WriteSetting(kPrefs, kLastZone, QString::number(ListView1->indexOfTopLevelItem(selected.first())));
}

void Tfrm_Zones::btn_CloseClick()
{
    close();
}
