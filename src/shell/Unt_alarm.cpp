/*
 * Presents one due alarm, rings its sound and acts on the answer, whether given in the window or
 * on a desktop notification. raiseAlarm builds the popup and either shows it, which reaches
 * FormShow through showEvent, or calls FormShow directly so that it rings hidden. Snoozing stops
 * the sound and notes the time; the clock's second signal then drives OvcClock1SecondChange, which
 * rings again when the length has passed. g_soundOwner links the popups: it names the one that
 * took the sound channel last, so closing one popup leaves another's ringing alone. m_snoozing
 * decides whether closing hides a popup or ends it.
 */
#include "shell/Unt_alarm.h"

#include "alarms/AlarmStore.h"
#include "common/Clock.h"
#include "common/NoticeStyle.h"
#include "shell/Scheduler.h"
#include "widgets/AnalogClock.h"
#include "widgets/DesignScale.h"
#include "widgets/ToolForm.h"
#include "widgets/Unt_common.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

// Each constructor overwrites this, and a destructor clears it only if it still names that popup.
// When the newer of two popups goes first, this becomes null although the older one lives on.
Tfrm_Alarm* frm_Alarm = nullptr;

namespace {

const QString kPreferences = QStringLiteral("Preferences");
const QString kSnoozeIndex = QStringLiteral("Snooze Index");
const PlacementKey kPlacement{QStringLiteral("Alarm Form"), PlacementKey::PositionOnly};
// Counted from 0: kLengths[5] is 10, the same length m_snoozeMinutes starts with.
constexpr int kDefaultItem = 5; // "10 minutes"
// In minutes, row for row with kLengthTexts and the combo box: row 6 reads "15 minutes" and means
// 15. A new length must go into both tables at the same place. The settings hold the row number,
// so an entry added in the middle changes what stored numbers mean.
constexpr int kLengths[] = {1, 2, 3, 4, 5, 10, 15, 20, 30, 45, 60};
const char* const kLengthTexts[] = {"1 minute",   "2 minutes",  "3 minutes",  "4 minutes",  "5 minutes", "10 minutes",
                                    "15 minutes", "20 minutes", "30 minutes", "45 minutes", "1 hour"};

// The popup whose sound the channel plays.
Tfrm_Alarm* g_soundOwner = nullptr;

} // namespace

Tfrm_Alarm::Tfrm_Alarm(QWidget* owner) : QWidget(owner, Qt::Window)
{
    frm_Alarm = this;
    setObjectName(QStringLiteral("frm_Alarm"));
    setWindowTitle(QStringLiteral("Alarm"));
    // An accepted close deletes the popup. A snoozing one survives because closeEvent ignores the
    // event.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(317, 163); // 325 x 190 with the frame

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
    Panel1->setGeometry(8, 8, 301, 117);

    OvcClock1 = new AnalogClock(Panel1);
    OvcClock1->setObjectName(QStringLiteral("OvcClock1"));
    OvcClock1->setGeometry(6, 10, 101, 97);

    Label1 = new QLabel(QStringLiteral("The Following Alarm has Expired:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(114, 10, 183, 17);
    Label2 = new QLabel(QStringLiteral("Label2"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The description is shown as written, so text that looks like markup is not formatted.
    Label2->setTextFormat(Qt::PlainText);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setGeometry(122, 32, 165, 57);
    // The label reads its text; what it is goes in the description.
    Label2->setAccessibleDescription(QStringLiteral("Alarm description"));
    // Never shown: it carries the sound file name from raiseAlarm to startSound.
    Label3 = new QLabel(QStringLiteral("Label3"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setTextFormat(Qt::PlainText);
    Label3->setVisible(false);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Otherwise Enter would add the typed text as a new row, for which kLengths has no entry.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // A typed length is taken as typed, never completed to another item.
    ComboBox1->setCompleter(nullptr);
    for (const char* text : kLengthTexts)
        ComboBox1->addItem(QString::fromLatin1(text));
    ComboBox1->setAccessibleName(QStringLiteral("Snooze length"));
    ComboBox1->lineEdit()->setAccessibleName(ComboBox1->accessibleName());
    ComboBox1->setGeometry(8, 132, 89, 24);
    btn_Snooze = new QPushButton(QStringLiteral("<- Snooze"), this);
    btn_Snooze->setObjectName(QStringLiteral("btn_Snooze"));
    btn_Snooze->setGeometry(101, 131, 66, 25);
    btn_Silence = new QPushButton(QStringLiteral("Silence"), this);
    btn_Silence->setObjectName(QStringLiteral("btn_Silence"));
    btn_Silence->setGeometry(172, 131, 66, 25);
    btn_Close = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setGeometry(243, 131, 66, 25);
    btn_Silence->setDefault(true);

    // Connected after the items are in: the first item added to an empty combo box becomes current
    // and changes the text, which would write row 0 over the stored choice.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &Tfrm_Alarm::ComboBox1Change);
    connect(btn_Snooze, &QPushButton::clicked, this, &Tfrm_Alarm::btn_SnoozeClick);
    connect(btn_Silence, &QPushButton::clicked, this, &Tfrm_Alarm::btn_SilenceClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_Alarm::btn_CloseClick);
    connect(OvcClock1, &AnalogClock::secondChanged, this, &Tfrm_Alarm::OvcClock1SecondChange);
}

// The design sizes suit a small bitmap font; with the desktop's font the
// status line and the snooze lengths would be cut, so the popup grows with
// the font's height and wide enough for its longest texts, and never
// shrinks below its design.
void Tfrm_Alarm::fitToFont()
{
    const auto d = [this](int design) { return DesignScaled(this, design); };
    const QFontMetrics labelFont(Label1->font());
    int statusWidth = labelFont.horizontalAdvance(Label1->text());
    for (const char* text : kLengthTexts)
        statusWidth = std::max(statusWidth, labelFont.horizontalAdvance(
                                                QStringLiteral("Snoozing for ") + QString::fromLatin1(text) + QLatin1Char('.')));
    // Label1 is d(183) wide and 4 pixels are kept spare. If d(183) is 183 and the longest text
    // measures 200, extra is 21; at 150 the difference is negative and extra stays 0.
    const int extra = std::max(0, statusWidth + 4 - d(183));

    const int comboWidth = std::max(d(89), ComboBox1->sizeHint().width());
    int buttonWidth = d(66);
    for (QPushButton* button : {btn_Snooze, btn_Silence, btn_Close})
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    // With unscaled sizes this is 8 + 89 + 4 + 3 * 66 + 2 * 5 + 8 = 317, exactly the design width,
    // so a combo box or button that needs more room widens the popup.
    const int rowWidth = d(8) + comboWidth + d(4) + 3 * buttonWidth + 2 * d(5) + d(8);

    const int width = std::max({d(317), d(317) + extra, rowWidth});
    const int grow = width - d(317);
    resize(width, d(163));
    Panel1->setGeometry(d(8), d(8), d(301) + grow, d(117));
    OvcClock1->setGeometry(d(6), d(10), d(101), d(97));
    Label1->setGeometry(d(114), d(10), d(183) + grow, d(17));
    Label2->setGeometry(d(122), d(32), d(165) + grow, d(57));
    ComboBox1->setGeometry(d(8), d(132), comboWidth, d(24));
    // The buttons are laid from the right edge leftwards. At width 317 with 66 wide buttons they
    // start at 243, 172 and 101, as in the constructor.
    int x = width - d(8) - buttonWidth;
    for (QPushButton* button : {btn_Close, btn_Silence, btn_Snooze}) {
        button->setGeometry(x, d(131), buttonWidth, d(25));
        x -= buttonWidth + d(5);
    }
}

Tfrm_Alarm::~Tfrm_Alarm()
{
    // Destroyed with the program without closing: the sound goes with it.
    stopOwnSound();
    // Its buttons would have no popup left to answer them. After a normal close the handle is
    // already 0 and nothing happens.
    closeNotice();
    if (frm_Alarm == this)
        frm_Alarm = nullptr;
}

Tfrm_Alarm* Tfrm_Alarm::raiseAlarm(QWidget* owner, const DueAlarm& alarm)
{
    const NoticeStyles::Faces faces = NoticeStyles::faces(DesktopNotifier::instance());
    auto* popup = new Tfrm_Alarm(owner);
    // Both texts must be in place before the popup shows or rings, because FormShow starts the
    // sound named in Label3.
    popup->Label2->setText(alarm.description);
    popup->Label3->setText(alarm.soundFile);
    if (faces.window)
        popup->showWindow();
    else
        popup->FormShow(); // rings without a window
    if (faces.notification)
        popup->notifyDesktop();
    return popup;
}

void Tfrm_Alarm::showWindow()
{
    show();
    raise();
    activateWindow();
}

void Tfrm_Alarm::notifyDesktop()
{
    DesktopNotifier& notifier = DesktopNotifier::instance();
    // Connects once per notifier, so a notification repeated after a snooze is not answered twice.
    // The old notice is closed first, since its handle belongs to the old notifier.
    if (m_notifier != &notifier) {
        closeNotice();
        m_notifier = &notifier;
        connect(&notifier, &DesktopNotifier::actionInvoked, this, &Tfrm_Alarm::noticeAnswered);
        connect(&notifier, &DesktopNotifier::closed, this, &Tfrm_Alarm::noticeClosed);
    }
    DesktopNotifier::Notice notice;
    notice.summary = QStringLiteral("Alarm");
    notice.body = Label2->text();
    // Pairs of key and caption; noticeAnswered compares the keys.
    notice.actions = QStringList{QStringLiteral("snooze"), QStringLiteral("Snooze"), QStringLiteral("silence"),
                                 QStringLiteral("Silence")};
    notice.critical = true;
    m_notice = notifier.notify(notice, m_notice);
    // Without a notification a hidden popup could not be answered. Showing it runs FormShow again,
    // which restarts the sound.
    if (m_notice == 0 && isHidden())
        showWindow();
}

void Tfrm_Alarm::closeNotice()
{
    if (m_notifier && m_notice != 0)
        m_notifier->close(m_notice);
    // Cleared even when the notifier is gone; a later signal for the old handle is then ignored.
    m_notice = 0;
}

// The popups listen to the same notifier, so the handle picks out the one that is meant. Zero is
// tested separately because a popup without a notice holds 0 itself.
void Tfrm_Alarm::noticeAnswered(DesktopNotifier::Handle handle, const QString& action)
{
    if (handle == 0 || handle != m_notice)
        return;
    if (action == QLatin1String("snooze"))
        btn_SnoozeClick();
    else if (action == QLatin1String("silence"))
        silence();
}

void Tfrm_Alarm::noticeClosed(DesktopNotifier::Handle handle, DesktopNotifier::CloseReason reason)
{
    if (handle == 0 || handle != m_notice)
        return;
    m_notice = 0;
    // Closed by the user: heard. Lost any other way while the popup is
    // unseen: the popup shows, so the alarm can still be answered.
    if (reason == DesktopNotifier::CloseReason::Dismissed)
        silence();
    else if (isHidden() && !m_snoozing)
        showWindow();
}

bool Tfrm_Alarm::isRinging() const
{
    return g_soundOwner == this;
}

// Spontaneous events come from the window system, for instance when a minimised window is
// restored, and must not restart the sound. The size is fitted at the first show only, before
// FormShow restores the position.
void Tfrm_Alarm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous() && !m_fitted) {
        fitToFont();
        m_fitted = true;
    }
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_Alarm::FormShow()
{
    kPlacement.restore(this);
    OvcClock1->setMode(AnalogClock::Mode::TimeOfDay);
    OvcClock1->setActive(true);
    startSound();

    // Not a choice of the user's: nothing is written back.
    const QString stored = ReadSetting(kPreferences, kSnoozeIndex);
    const auto number = ParseStoredNumber(stored);
    // A stored 3 selects "4 minutes"; 11 or more, or text that gives no number, selects "10
    // minutes". A negative number passes through and leaves no row selected, the state
    // ComboBox1Change stores as -1.
    const int index = number && *number < ComboBox1->count() ? *number : kDefaultItem;
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(index >= 0 ? index : -1);
        if (index < 0)
            ComboBox1->setEditText(QString());
    }
    setLengthFromSelection();
}

// Without a selected row the earlier length stays in force: after "5 minutes", typing "7 minutes"
// still snoozes for 5.
void Tfrm_Alarm::setLengthFromSelection()
{
    const int index = ComboBox1->currentIndex();
    if (index >= 0 && index < int(std::size(kLengths)))
        m_snoozeMinutes = kLengths[index];
}

// Case does not matter in the search, so "5 MINUTES" finds row 4. A text that matches no row gives
// -1, which is stored as well.
void Tfrm_Alarm::ComboBox1Change()
{
    // A typed text selects the item it names, or none.
    const int index = ComboBox1->findText(ComboBox1->currentText(), Qt::MatchFixedString);
    if (index != ComboBox1->currentIndex()) {
        const QSignalBlocker block(ComboBox1);
        // Selecting a row replaces the text and moves the cursor, so both are saved and put back
        // to let the user go on typing. The blocked signals keep this method from calling itself.
        const QString typed = ComboBox1->currentText();
        const int cursor = ComboBox1->lineEdit()->cursorPosition();
        ComboBox1->setCurrentIndex(index);
        ComboBox1->setEditText(typed);
        ComboBox1->lineEdit()->setCursorPosition(cursor);
    }
    WriteSetting(kPreferences, kSnoozeIndex, QString::number(index));
    setLengthFromSelection();
}

void Tfrm_Alarm::btn_SnoozeClick()
{
    // The length in force, also when the typed text names none.
    int shown = 0;
    // For 15 minutes the search stops at row 6. The second condition keeps it inside the table.
    while (kLengths[shown] != m_snoozeMinutes && shown + 1 < int(std::size(kLengths)))
        ++shown;
    Label1->setText(QStringLiteral("Snoozing for ") + QString::fromLatin1(kLengthTexts[shown]) + QLatin1Char('.'));
    OvcClock1->setActive(false);
    stopOwnSound();
    OvcClock1->setMode(AnalogClock::Mode::Elapsed);
    OvcClock1->restartElapsed();
    // The clock must run during the snooze, because its secondChanged signal is what ends it.
    OvcClock1->setActive(true);
    // A second click while snoozing starts the count afresh from now.
    m_snoozeStart = Clock::now();
    m_snoozing = true;
    // Answered; the notification comes again when the snooze ends.
    closeNotice();
}

void Tfrm_Alarm::btn_SilenceClick()
{
    silence();
}

void Tfrm_Alarm::silence()
{
    // The user wants quiet: whichever popup's sound is playing stops, and
    // the notifications of both are answered.
    QPointer<Tfrm_Alarm> owner = g_soundOwner;
    StopSound();
    g_soundOwner = nullptr;
    // Both entries are the same popup when it silences its own sound. The second round is
    // harmless: the notice is already gone, and a closed popup is deleted later, not within
    // close(). A visible popup stays open, and a running snooze goes on.
    for (Tfrm_Alarm* popup : {owner.data(), this}) {
        if (!popup)
            continue;
        popup->closeNotice();
        // An unseen popup has nothing left to show.
        if (popup->isHidden() && !popup->m_snoozing)
            popup->close();
    }
}

void Tfrm_Alarm::btn_CloseClick()
{
    if (m_snoozing) {
        const MsgButton answer = ShowAppMessage(
            QStringLiteral("This alarm is snoozing. Do you want to just hide this alarm?\n\r\n\rClicking the \"No\" "
                           "button will disable the snooze timer and cancel this alarm."),
            MsgIcon::Question, MsgButtons::YesNo, this);
        // Any answer but "No" keeps the snooze and only hides the popup.
        if (answer != MsgButton::No) {
            hide();
            return;
        }
        // Must come before close(), or closeEvent would hide the popup and keep it alive.
        m_snoozing = false;
    }
    close();
}

// A snooze ends at the first tick past its length: for 10 minutes, 600 elapsed seconds still wait
// and 601 ring.
void Tfrm_Alarm::OvcClock1SecondChange()
{
    if (!m_snoozing)
        return;
    // Measured on the program clock, so time asleep counts too.
    if (m_snoozeStart.secsTo(Clock::now()) <= qint64(m_snoozeMinutes) * 60)
        return;
    OvcClock1->setActive(false);
    OvcClock1->setMode(AnalogClock::Mode::TimeOfDay);
    OvcClock1->setActive(true);
    m_snoozing = false;
    Label1->setText(QStringLiteral("Snooze time is over!"));
    const NoticeStyles::Faces faces = NoticeStyles::faces(DesktopNotifier::instance());
    // A popup still on the screen comes forward even if only notifications are wanted. One that is
    // hidden in that case just rings again.
    if (faces.window || !isHidden()) {
        setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)));
        if (isHidden())
            show(); // runs the showing steps again, sound included
        else
            startSound();
        raise();
        activateWindow();
        // Where the window manager refuses the focus, it marks the window instead.
        QApplication::alert(this);
    } else {
        startSound();
    }
    if (faces.notification)
        notifyDesktop();
}

void Tfrm_Alarm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event also prevents the deletion on close, so the snooze can run out while
    // hidden.
    if (m_snoozing) {
        hide();
        event->ignore();
        return;
    }
    stopOwnSound();
    closeNotice();
    // A popup that rang unseen has no place of its own to keep.
    if (isVisible())
        kPlacement.save(this);
    event->accept();
}

void Tfrm_Alarm::startSound()
{
    const QString path = AlarmStore::soundPath(Label3->text());
    // An alarm without a sound leaves the channel and its owner as they are, so another popup
    // rings on.
    if (path.isEmpty())
        return;
    PlayLoopingSound(path);
    g_soundOwner = this;
}

void Tfrm_Alarm::stopOwnSound()
{
    // Another popup's ringing is left alone.
    if (g_soundOwner != this)
        return;
    StopSound();
    g_soundOwner = nullptr;
}
