/*
 * Loads the program's preferences into a dialog and stores what the user changes there. Showing
 * the dialog runs FormShow, which fills the fields and keeps the start-up flags and servers it
 * showed in the m_shown members. The combo boxes and the log-in check box take effect as the user
 * operates them, while the rows and servers wait for FormClose, which done() calls and which
 * compares them with the m_shown members. m_closed lets that saving happen once and makes
 * raiseOpen pass over a dialog that is on its way out.
 */
#include "shell/Unt_chronvaleprefs.h"

#include "alarms/Unt_alarms.h"
#include "common/DesktopNotifier.h"
#include "common/NoticeStyle.h"
#include "common/SettingsStore.h"
#include "shell/Autostart.h"
#include "sync/Unt_syncpage.h"
#include "widgets/DesignScale.h"
#include "widgets/Unt_common.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

Tfrm_ChronvalePrefs* frm_ChronvalePrefs = nullptr;

namespace {

const QString kPreferences = QStringLiteral("Preferences");
// Row i of the start-up list and the flag it stands for.
const char* const kStartupFlags[3] = {"Open Calendar", "Open Alarm Manager", "Open Task Lists"};
// The row order is part of the stored data: the tray choice is saved as a row number, which the
// tray icon's double click reads back as 0, 1 or 2. It must also match kStartupFlags.
const char* const kWindows[3] = {"Events Calendar", "Alarm Manager", "Task Lists"};

} // namespace

// The row must be 0 to 2; it is not checked. The comparison is exact, so a stored "no" in small
// letters still opens the calendar, and an empty flag opens the calendar but neither of the
// others.
bool StartupFlagSet(int row)
{
    const QString flag = ReadSetting(kPreferences, QString::fromLatin1(kStartupFlags[row]));
    return row == 0 ? flag != QLatin1String("No") : flag == QLatin1String("Yes");
}

Tfrm_ChronvalePrefs::Tfrm_ChronvalePrefs(QWidget* owner) : QDialog(owner)
{
    frm_ChronvalePrefs = this;
    setObjectName(QStringLiteral("frm_ChronvalePrefs"));
    setWindowTitle(QStringLiteral("Chronvale Preferences"));
    // The dialog deletes itself once closed, so a caller must not keep the pointer beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(301, 385);

    GroupBox1 = new QGroupBox(QStringLiteral("Tray Icon"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 285, 84);
    Label1 = new QLabel(QStringLiteral("Window to open when double clicking Tray Icon:"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(10, 18, 265, 32);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    for (const char* window : kWindows)
        ComboBox1->addItem(QString::fromLatin1(window));
    ComboBox1->setGeometry(10, 52, 265, 24);

    GroupBox2 = new QGroupBox(QStringLiteral("Startup Windows"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 98, 285, 106);
    Label2 = new QLabel(QStringLiteral("Windows to open when \"Chronvale\" launches:"), GroupBox2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(10, 18, 265, 32);
    ListView1 = new QTreeWidget(GroupBox2);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    Label2->setBuddy(ListView1);
    ListView1->setAccessibleName(Label2->text()); // lists do not read their buddy
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Windows")});
    ListView1->setHeaderHidden(true);
    ListView1->setColumnWidth(0, 220);
    ListView1->setRootIsDecorated(false);
    ListView1->setStyleSheet(QStringLiteral("QTreeWidget::item { border-bottom: 1px solid palette(midlight); }"));
    for (const char* window : kWindows) {
        auto* row = new QTreeWidgetItem(ListView1, {QString::fromLatin1(window)});
        // This replaces the default flags, so the rows can be ticked but not dragged.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A row has no check box until it is given a check state.
        row->setCheckState(0, Qt::Unchecked);
    }
    ListView1->setGeometry(10, 50, 265, 52);

    GroupBox3 = new QGroupBox(QStringLiteral("Time Servers"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(8, 210, 285, 76);
    // Makes one caption and field at height y inside GroupBox3, which must exist by then. The
    // buddy link lets the letter after "&" in the caption move the focus to the field.
    auto serverField = [this](const char* name, const QString& caption, int y) {
        auto* label = new QLabel(caption, GroupBox3);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(10, y, 80, 24);
        auto* field = new QLineEdit(GroupBox3);
        field->setObjectName(QLatin1String(name));
        field->setGeometry(92, y, 183, 24);
        label->setBuddy(field);
        return field;
    };
    txt_TimeServer = serverField("txt_TimeServer", QStringLiteral("&Primary:"), 18);
    txt_AlternateTimeServer = serverField("txt_AlternateTimeServer", QStringLiteral("&Alternate:"), 46);

    chk_Autostart = new QCheckBox(QStringLiteral("Start Chronvale when I log in"), this);
    chk_Autostart->setObjectName(QStringLiteral("chk_Autostart"));
    chk_Autostart->setGeometry(12, 292, 281, 22);

    lbl_NoticeStyle = new QLabel(QStringLiteral("Show alarms and &reminders as:"), this);
    lbl_NoticeStyle->setObjectName(QStringLiteral("lbl_NoticeStyle"));
    lbl_NoticeStyle->setTextFormat(Qt::PlainText);
    lbl_NoticeStyle->setWordWrap(true);
    lbl_NoticeStyle->setGeometry(12, 318, 150, 30);
    cmb_NoticeStyle = new QComboBox(this);
    cmb_NoticeStyle->setObjectName(QStringLiteral("cmb_NoticeStyle"));
    // The caption without its "&", which only marks the shortcut letter.
    cmb_NoticeStyle->setAccessibleName(QStringLiteral("Show alarms and reminders as"));
    // In NoticeStyle order.
    cmb_NoticeStyle->addItems({QStringLiteral("Window"), QStringLiteral("Notification"), QStringLiteral("Both")});
    cmb_NoticeStyle->setGeometry(166, 321, 127, 24);
    lbl_NoticeStyle->setBuddy(cmb_NoticeStyle);

    btn_Sync = new QPushButton(QStringLiteral("Calendar Sync..."), this);
    btn_Sync->setObjectName(QStringLiteral("btn_Sync"));
    btn_Sync->setAccessibleName(QStringLiteral("Calendar Sync"));
    btn_Sync->setGeometry(8, 354, 120, 25);
    btn_Help = new QPushButton(QStringLiteral("Help"), this);
    btn_Help->setObjectName(QStringLiteral("btn_Help"));
    btn_Help->setGeometry(136, 354, 75, 25);
    btn_Close = new QPushButton(QStringLiteral("Close"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setGeometry(218, 354, 75, 25);
    // Enter in a server field therefore closes the dialog, and closing stores the changes.
    btn_Close->setDefault(true);

    // clicked, not toggled: only the user's click changes the entry.
    connect(chk_Autostart, &QCheckBox::clicked, this, &Tfrm_ChronvalePrefs::chk_AutostartClick);
    connect(btn_Sync, &QPushButton::clicked, this, &Tfrm_ChronvalePrefs::btn_SyncClick);
    connect(btn_Help, &QPushButton::clicked, this, &Tfrm_ChronvalePrefs::btn_HelpClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_ChronvalePrefs::btn_CloseClick);
    // Only a choice the user makes is stored, not the one FormShow selects.
    connect(ComboBox1, &QComboBox::activated, this, &Tfrm_ChronvalePrefs::ComboBox1Click);
    connect(cmb_NoticeStyle, &QComboBox::activated, this, &Tfrm_ChronvalePrefs::cmb_NoticeStyleClick);
    // Comes after all children have their design positions, since it works on the geometry set so
    // far.
    ScaleDesignGeometry(this);
    // A column width is not part of a widget's geometry and has to be scaled by itself.
    ListView1->setColumnWidth(0, DesignScaled(this, 220));
}

// A closed dialog may be deleted only after a new one has been created; the test keeps it from
// clearing the new one's pointer.
Tfrm_ChronvalePrefs::~Tfrm_ChronvalePrefs()
{
    if (frm_ChronvalePrefs == this)
        frm_ChronvalePrefs = nullptr;
}

Tfrm_ChronvalePrefs* Tfrm_ChronvalePrefs::raiseOpen()
{
    Tfrm_ChronvalePrefs* open = frm_ChronvalePrefs;
    // Between closing and deletion the pointer is still set. Returning nullptr then makes the
    // caller create a new dialog instead of raising one that is about to vanish.
    if (!open || open->m_closed)
        return nullptr;
    open->showNormal();
    open->raise();
    open->activateWindow();
    return open;
}

// Only a show made by the program loads the fields. Loading again when the window system restores
// a minimised dialog would throw away edits not yet stored.
void Tfrm_ChronvalePrefs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_ChronvalePrefs::FormShow()
{
    // Centres the whole window, title bar included, in the area that panels leave free. Without a
    // screen the position stays as it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // Empty or unreadable counts as 0; an index out of range selects nothing.
    const int index = ReadSettingNumber(kPreferences, QStringLiteral("Tray Double Click"), 0);
    ComboBox1->setCurrentIndex(index >= 0 && index < ComboBox1->count() ? index : -1);

    for (int i = 0; i < 3; ++i) {
        // Kept as the state to compare with on closing, so it has to be set together with the
        // check box.
        m_shownRows[i] = StartupFlagSet(i);
        ListView1->topLevelItem(i)->setCheckState(0, m_shownRows[i] ? Qt::Checked : Qt::Unchecked);
    }
    m_shownServer = Tfrm_Alarms::primaryTimeServer();
    m_shownAlternateServer = Tfrm_Alarms::alternateTimeServer();
    txt_TimeServer->setText(m_shownServer);
    txt_AlternateTimeServer->setText(m_shownAlternateServer);
    chk_Autostart->setChecked(Autostart::isEnabled());
    // The style's number serves as the row, and cmb_NoticeStyleClick turns the row back into a
    // style the same way.
    cmb_NoticeStyle->setCurrentIndex(int(NoticeStyles::chosen(DesktopNotifier::instance().offersActions())));
}

void Tfrm_ChronvalePrefs::chk_AutostartClick(bool checked)
{
    QString error;
    if (Autostart::setEnabled(checked, &error))
        return;
    {
        const QSignalBlocker blocker(chk_Autostart);
        // After a failure the box is set from the entry's real state, not simply switched back,
        // and this is done before the message so that it is right while the message is open.
        chk_Autostart->setChecked(Autostart::isEnabled());
    }
    ShowAppMessage(QStringLiteral("Could not change whether Chronvale starts when you log in.\n\n") + error,
                   MsgIcon::Warning, MsgButtons::Ok, this);
}

// The row number itself is stored: "Alarm Manager" writes "1". A negative index, meaning no row,
// is not written.
void Tfrm_ChronvalePrefs::ComboBox1Click(int index)
{
    if (index >= 0)
        WriteSetting(kPreferences, QStringLiteral("Tray Double Click"), QString::number(index));
}

void Tfrm_ChronvalePrefs::cmb_NoticeStyleClick(int index)
{
    if (index >= 0)
        NoticeStyles::store(NoticeStyle(index));
}

void Tfrm_ChronvalePrefs::btn_HelpClick()
{
    ShowHelp(QStringLiteral("Contents"));
}

void Tfrm_ChronvalePrefs::btn_SyncClick()
{
    // An open sync page is brought forward instead of opening a second one. A new page gets this
    // dialog as its owner.
    if (frm_SyncPage) {
        frm_SyncPage->raise();
        frm_SyncPage->activateWindow();
        return;
    }
    (new Tfrm_SyncPage(this))->show();
}

void Tfrm_ChronvalePrefs::btn_CloseClick()
{
    // For a visible dialog Qt turns close() into reject(), which calls done(), so the changes are
    // stored on this way too.
    close();
}

void Tfrm_ChronvalePrefs::FormClose()
{
    // The end of the dialog can be reached more than once; only the first call stores anything.
    if (m_closed)
        return;
    m_closed = true;
    // Only what the user changed: an untouched field would otherwise write a
    // built-in default into the store, or an older reading over a newer one.
    SettingsStore::Transaction tx(SettingsStore::instance());
    // A calendar row shown ticked and still ticked writes nothing; clearing it writes "No".
    // Ticking the Alarm Manager row writes "Yes". These are the two words StartupFlagSet looks
    // for.
    for (int i = 0; i < 3; ++i) {
        const bool checked = ListView1->topLevelItem(i)->checkState(0) == Qt::Checked;
        if (checked != m_shownRows[i])
            WriteSetting(kPreferences, QString::fromLatin1(kStartupFlags[i]),
                         checked ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
    // An emptied field goes back to the default server.
    auto storeServer = [](const QString& key, const QLineEdit* field, const QString& shown) {
        // Spaces around the name are dropped before comparing, so adding only a space counts as no
        // change.
        const QString typed = field->text().trimmed();
        if (typed != shown)
            WriteSetting(kPreferences, key, typed);
    };
    storeServer(QStringLiteral("Time Server"), txt_TimeServer, m_shownServer);
    storeServer(QStringLiteral("Alternate Time Server"), txt_AlternateTimeServer, m_shownAlternateServer);
    tx.commit();
}

void Tfrm_ChronvalePrefs::done(int result)
{
    // Stores before QDialog::done hides the dialog and lets it be deleted. The result is not
    // looked at, so Escape keeps the changes just as "Close" does.
    FormClose();
    QDialog::done(result);
}
