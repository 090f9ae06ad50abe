/*
 * Lists alarms that came due without ringing and lets the user delete them from the store or leave
 * them. Callers enter through showMissed, which reuses the window held in the global pointer or
 * makes one, appends rows, brings the window forward and, where the notice style asks for it,
 * posts a desktop notification with the row count. Rows carry the keys that the Dismiss button
 * needs to find their alarms in AlarmStore. The notification's handle is kept with the window, so
 * later calls update it and the destructor closes it.
 */
#include "shell/Unt_missedalarms.h"

#include "alarms/AlarmStore.h"
#include "common/NoticeStyle.h"
#include "common/SettingsStore.h"
#include "shell/Scheduler.h"
#include "widgets/Unt_common.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Tfrm_MissedAlarms* frm_MissedAlarms = nullptr;

namespace {

// Same order as the header labels and the row strings in addAlarms; change them together.
enum Column { TimeColumn, DateColumn, DescriptionColumn };
// Both roles sit on column 0. Deletion reads them instead of the cell text, so the display may
// change without breaking the store lookup.
constexpr int kDateKeyRole = Qt::UserRole;
constexpr int kTimeNameRole = Qt::UserRole + 1;

} // namespace

Tfrm_MissedAlarms::Tfrm_MissedAlarms(QWidget* owner) : QWidget(owner, Qt::Window)
{
    frm_MissedAlarms = this;
    setObjectName(QStringLiteral("frm_MissedAlarms"));
    setWindowTitle(QStringLiteral("Missed Alarms"));
    // Closing deletes the window, so the next showMissed after that starts with an empty list.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(420, 240);

    lbl_Missed = new QLabel(QStringLiteral("These alarms were due while Chronvale could not ring them:"), this);
    lbl_Missed->setObjectName(QStringLiteral("lbl_Missed"));
    lbl_Missed->setTextFormat(Qt::PlainText);
    lbl_Missed->setWordWrap(true);
    lsv_Missed = new QTreeWidget(this);
    lsv_Missed->setObjectName(QStringLiteral("lsv_Missed"));
    lsv_Missed->setAccessibleName(QStringLiteral("Missed alarms"));
    lsv_Missed->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Date"), QStringLiteral("Description")});
    lsv_Missed->setRootIsDecorated(false);
    lsv_Missed->setSelectionMode(QAbstractItemView::NoSelection);
    lsv_Missed->header()->setStretchLastSection(true);
    lbl_Missed->setBuddy(lsv_Missed);

    btn_Dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    btn_Dismiss->setObjectName(QStringLiteral("btn_Dismiss"));
    btn_Dismiss->setToolTip(QStringLiteral("Delete these alarms"));
    btn_Keep = new QPushButton(QStringLiteral("Keep"), this);
    btn_Keep->setObjectName(QStringLiteral("btn_Keep"));
    btn_Keep->setToolTip(QStringLiteral("Leave these alarms in the Alarm Manager"));
    btn_Keep->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Dismiss);
    buttons->addWidget(btn_Keep);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_Missed);
    layout->addWidget(lsv_Missed);
    layout->addLayout(buttons);

    connect(btn_Dismiss, &QPushButton::clicked, this, &Tfrm_MissedAlarms::btn_DismissClick);
    connect(btn_Keep, &QPushButton::clicked, this, &Tfrm_MissedAlarms::btn_KeepClick);
}

Tfrm_MissedAlarms::~Tfrm_MissedAlarms()
{
    // The QPointer turns null if the notifier is destroyed first, and handle 0 means no
    // notification is open.
    if (m_notifier && m_notice != 0)
        m_notifier->close(m_notice);
    if (frm_MissedAlarms == this)
        frm_MissedAlarms = nullptr;
}

Tfrm_MissedAlarms* Tfrm_MissedAlarms::showMissed(QWidget* owner, const QList<MissedAlarm>& alarms)
{
    // An open window keeps its rows: with 2 listed and 3 more passed in, it shows 5, and the
    // notification counts 5.
    Tfrm_MissedAlarms* window = frm_MissedAlarms ? frm_MissedAlarms : new Tfrm_MissedAlarms(owner);
    window->addAlarms(alarms);
    window->show();
    window->raise();
    window->activateWindow();
    if (NoticeStyles::faces(DesktopNotifier::instance()).notification)
        window->notifyDesktop();
    return window;
}

void Tfrm_MissedAlarms::notifyDesktop()
{
    DesktopNotifier& notifier = DesktopNotifier::instance();
    // Connects once per notifier, or the handler would pile up with each call. A handle from
    // another instance means nothing to this one, so it is reset.
    if (m_notifier != &notifier) {
        m_notifier = &notifier;
        m_notice = 0;
        connect(&notifier, &DesktopNotifier::closed, this, [this](DesktopNotifier::Handle handle) {
            if (handle == m_notice)
                m_notice = 0;
        });
    }
    const int count = rowCount();
    DesktopNotifier::Notice notice;
    notice.summary = QStringLiteral("Missed Alarms");
    notice.body = count == 1 ? QStringLiteral("1 alarm was due while Chronvale could not ring it.")
                             : QStringLiteral("%1 alarms were due while Chronvale could not ring them.").arg(count);
    // One notification, told the new count when more are missed.
    m_notice = notifier.notify(notice, m_notice);
}

void Tfrm_MissedAlarms::addAlarms(const QList<MissedAlarm>& alarms)
{
    for (const MissedAlarm& alarm : alarms) {
        auto* row = new QTreeWidgetItem(lsv_Missed, {alarm.timeName, alarm.dateKey, alarm.description});
        row->setData(0, kDateKeyRole, alarm.dateKey);
        row->setData(0, kTimeNameRole, alarm.timeName);
    }
    lsv_Missed->resizeColumnToContents(TimeColumn);
    lsv_Missed->resizeColumnToContents(DateColumn);
}

int Tfrm_MissedAlarms::rowCount() const
{
    return lsv_Missed->topLevelItemCount();
}

void Tfrm_MissedAlarms::btn_DismissClick()
{
    // One transaction spans the loop. A failed removal skips the commit and keeps the window open
    // with its rows.
    SettingsStore::Transaction tx(SettingsStore::instance());
    bool removed = true;
    for (int i = 0; i < lsv_Missed->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lsv_Missed->topLevelItem(i);
        // The call stands left of && so that later rows are still tried after a failure; results
        // of true, false, true end as false.
        removed = AlarmStore::removeAlarm(AlarmStore::oneShotKey(row->data(0, kDateKeyRole).toString()),
                                          row->data(0, kTimeNameRole).toString())
            && removed;
    }
    if (!removed || !tx.commit()) {
        ShowAppMessage(QStringLiteral("The missed alarms could not be deleted; they are still in the Alarm Manager."),
                       MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    close();
}

void Tfrm_MissedAlarms::btn_KeepClick()
{
    close();
}
