/*
 * Runs the window where a sync account is set up, tested against the server, saved and removed. It
 * shows the first stored account: loadAccount fills the fields, and accountFromFields turns them
 * back into an account for both the calendar search and Save. Server and secret store work runs
 * off the interface thread, with m_busy holding back a second job until the result is in. Save
 * keeps the password first, then the account and the interval, and then asks for a round. The
 * results of rounds come back through the settings store, where showLastRound picks them up.
 */
#include "sync/Unt_syncpage.h"

#include "common/DateFormats.h"
#include "common/StoreWatch.h"
#include "common/ToolCommands.h"
#include "sync/SecretStore.h"
#include "widgets/Unt_common.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <functional>
#include <memory>

Tfrm_SyncPage* frm_SyncPage = nullptr;

namespace {

// The href is what identifies a calendar; the item's text is for display.
constexpr int kHrefRole = Qt::UserRole;
constexpr int kColorRole = Qt::UserRole + 1;

// Runs on the worker thread, where the client is made and destroyed. The error and the refused
// certificate are copied out because the client ends with this call.
CalendarDiscovery discoverWithClient(const SyncAccount& account, const QString& password)
{
    CalendarDiscovery found;
    CalDavClient client(account, password);
    found.ok = client.discover(&found.calendars);
    if (!found.ok) {
        found.error = client.error();
        found.refusedCertificate = client.refusedCertificate();
    }
    return found;
}

// Runs work in a thread of its own and hands its result to done on the
// interface thread, unless context is gone by then. The thread has no
// owner: a window closed meanwhile does not wait for it.
template <typename Result>
void runOffThread(QObject* context, std::function<Result()> work, std::function<void(const Result&)> done)
{
    // Shared by both lambdas, so it lives as long as either needs it. The worker fills it before
    // finished is emitted, and done reads it after that, so no lock is needed.
    auto result = std::make_shared<Result>();
    QThread* thread = QThread::create([result, work = std::move(work)] { *result = work(); });
    // With context as the receiver, done runs on its thread, and the connection goes away when
    // context is destroyed.
    QObject::connect(thread, &QThread::finished, context, [result, done = std::move(done)] { done(*result); });
    // Tied to the thread itself and not to context, so the thread object is freed even when the
    // window has gone.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// A SHA-256 fingerprint in a message: 64 hex digits, maybe in colon pairs.
QString fingerprintIn(const QString& text)
{
    // 31 pairs with a colon and one without make the 32 bytes of SHA-256. The word boundaries keep
    // a longer run of hex digits from matching in part, and a SHA-1 fingerprint of 20 pairs is too
    // short.
    static const QRegularExpression pattern(
        QStringLiteral("\\b((?:[0-9A-Fa-f]{2}:){31}[0-9A-Fa-f]{2}|[0-9A-Fa-f]{64})\\b"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Brought to one form, so AB:CD:... becomes abcd... and can be compared with the certificate
    // already trusted.
    return match.hasMatch() ? match.captured(1).remove(QLatin1Char(':')).toLower() : QString();
}

QIcon swatch(const QString& color)
{
    QPixmap pixmap(16, 16);
    const QColor c(color);
    // An empty or unknown colour gives a clear square of the same size, so the names in the list
    // stay in line.
    pixmap.fill(c.isValid() ? c : QColor(Qt::transparent));
    return QIcon(pixmap);
}

QString stamp(const QString& iso)
{
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    // A time that does not parse is shown as it is stored.
    return when.isValid() ? DateFormats::format(QStringLiteral("ddddd t"), when) : iso;
}

} // namespace

Tfrm_SyncPage::Tfrm_SyncPage(QWidget* owner)
    : ToolDialog(owner, PlacementKey{QStringLiteral("Sync Window"), PlacementKey::PositionOnly})
{
    frm_SyncPage = this;
    setObjectName(QStringLiteral("frm_SyncPage"));
    setWindowTitle(QStringLiteral("Calendar Sync"));
    build();
    // A round the scheduler ran shows here as soon as it has ended.
    connect(&StoreWatch::instance(), &StoreWatch::changed, this, &Tfrm_SyncPage::showLastRound);
}

Tfrm_SyncPage::~Tfrm_SyncPage()
{
    // A newer window may have taken the pointer over; it is cleared only while it still points
    // here.
    if (frm_SyncPage == this)
        frm_SyncPage = nullptr;
}

// The widgets are created in the order the Tab key should follow, since Qt's default focus order
// is the order of creation.
void Tfrm_SyncPage::build()
{
    // Returns the widget in its own type, so creating, naming and assigning fit in one statement.
    // The accessible name is passed apart from the caption, which may hold an ampersand.
    auto named = [](auto* w, const char* name, const QString& accessible) {
        w->setObjectName(QLatin1String(name));
        w->setAccessibleName(accessible);
        return w;
    };
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        // The buddy makes the label's underlined letter move the focus to the field.
        l->setBuddy(buddy);
        return l;
    };
    // Lines whose text changes read that text; the description says what they are.
    auto plainLine = [this](const char* name, const QString& description) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setAccessibleDescription(description);
        // Error texts and summaries may hold any characters; as plain text they are not read as
        // markup.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        return l;
    };

    txt_Server = named(new QLineEdit(this), "txt_Server", QStringLiteral("Server address"));
    txt_Server->setPlaceholderText(QStringLiteral("https://calendar.example.com/"));
    txt_User = named(new QLineEdit(this), "txt_User", QStringLiteral("User name"));
    txt_Password = named(new QLineEdit(this), "txt_Password", QStringLiteral("Password"));
    txt_Password->setEchoMode(QLineEdit::Password);
    chk_AllowUnencrypted = named(new QCheckBox(QStringLiteral("Allow &unencrypted connection"), this),
                                 "chk_AllowUnencrypted", QStringLiteral("Allow unencrypted connection"));
    chk_SyncHolidays = named(new QCheckBox(QStringLiteral("Sync &holidays"), this), "chk_SyncHolidays",
                             QStringLiteral("Sync holidays"));
    spn_Interval = named(new QSpinBox(this), "spn_Interval", QStringLiteral("Sync interval in minutes"));
    // Up to one week, 10080 minutes. Qt shows the special text at the minimum, so 0 reads "Off".
    spn_Interval->setRange(0, 7 * 24 * 60);
    spn_Interval->setSpecialValueText(QStringLiteral("Off"));
    spn_Interval->setSuffix(QStringLiteral(" min"));
    // Stands only until loadAccount sets the stored interval.
    spn_Interval->setValue(15);

    btn_FindCalendars = named(new QPushButton(QStringLiteral("&Find Calendars"), this), "btn_FindCalendars",
                              QStringLiteral("Find Calendars"));
    lst_Calendars = named(new QListWidget(this), "lst_Calendars", QStringLiteral("Calendars"));
    lst_Calendars->setSelectionMode(QAbstractItemView::SingleSelection);
    lst_Calendars->setMinimumHeight(lst_Calendars->fontMetrics().height() * 5);

    lbl_Activity = plainLine("lbl_Activity", QStringLiteral("Activity"));
    lbl_Activity->hide();
    lbl_Status = plainLine("lbl_Status", QStringLiteral("Last sync"));
    lbl_Error = plainLine("lbl_Error", QStringLiteral("Last error"));
    lbl_Error->setStyleSheet(QStringLiteral("color: #b00000;"));
    // A message to copy into a search or a note to the server's keeper.
    lbl_Error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btn_TrustCertificate = named(new QPushButton(QStringLiteral("&Trust this certificate"), this),
                                 "btn_TrustCertificate", QStringLiteral("Trust this certificate"));
    // Shown once an error brings a fingerprint that is not trusted yet.
    btn_TrustCertificate->hide();

    btn_Save = named(new QPushButton(QStringLiteral("&Save"), this), "btn_Save", QStringLiteral("Save"));
    btn_RemoveAccount = named(new QPushButton(QStringLiteral("&Remove Account"), this), "btn_RemoveAccount",
                              QStringLiteral("Remove Account"));
    btn_SyncNow = named(new QPushButton(QStringLiteral("Sync &Now"), this), "btn_SyncNow", QStringLiteral("Sync Now"));
    btn_Help = named(new QPushButton(QStringLiteral("Help"), this), "btn_Help", QStringLiteral("Help"));
    btn_Close = named(new QPushButton(QStringLiteral("Close"), this), "btn_Close", QStringLiteral("Close"));
    // Enter in a text field can click an auto-default button of a dialog; these opt out, so typing
    // does not start a search, a save or a removal.
    for (QPushButton* b : {btn_FindCalendars, btn_TrustCertificate, btn_Save, btn_RemoveAccount, btn_SyncNow, btn_Help})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(label(QStringLiteral("Ser&ver:"), txt_Server), txt_Server);
    form->addRow(label(QStringLiteral("User &name:"), txt_User), txt_User);
    form->addRow(label(QStringLiteral("&Password:"), txt_Password), txt_Password);
    form->addRow(chk_AllowUnencrypted);
    form->addRow(chk_SyncHolidays);
    form->addRow(label(QStringLiteral("Sync &every:"), spn_Interval), spn_Interval);

    auto* find = new QHBoxLayout;
    find->addWidget(label(QStringLiteral("&Calendar:"), lst_Calendars));
    find->addStretch(1);
    find->addWidget(btn_FindCalendars);

    auto* account = new QHBoxLayout;
    account->addWidget(btn_RemoveAccount);
    account->addWidget(btn_SyncNow);
    account->addStretch(1);
    account->addWidget(btn_TrustCertificate);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_Help);
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Close);

    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(find);
    // The stretch gives the list the spare height when the window grows.
    all->addWidget(lst_Calendars, 1);
    all->addWidget(lbl_Activity);
    all->addWidget(lbl_Status);
    all->addWidget(lbl_Error);
    all->addLayout(account);
    all->addLayout(buttons);
    // Measured in characters, so the window grows with the font.
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    resize(fontMetrics().averageCharWidth() * 64, sizeHint().height());

    connect(btn_FindCalendars, &QPushButton::clicked, this, &Tfrm_SyncPage::btn_FindCalendarsClick);
    connect(btn_Save, &QPushButton::clicked, this, &Tfrm_SyncPage::btn_SaveClick);
    connect(btn_RemoveAccount, &QPushButton::clicked, this, &Tfrm_SyncPage::btn_RemoveAccountClick);
    connect(btn_SyncNow, &QPushButton::clicked, this, &Tfrm_SyncPage::btn_SyncNowClick);
    connect(btn_TrustCertificate, &QPushButton::clicked, this, &Tfrm_SyncPage::btn_TrustCertificateClick);
    connect(btn_Help, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("Calendar Sync")); });
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::close);
}

// Loads the account afresh, which replaces anything typed but not saved.
void Tfrm_SyncPage::FormShow()
{
    restorePlacement();
    loadAccount();
}

void Tfrm_SyncPage::loadAccount()
{
    const QList<SyncAccount> accounts = SyncAccounts::all();
    // With no account stored this is a default one, and its empty id is how the rest of the window
    // tells that nothing is set up.
    const SyncAccount account = accounts.value(0);
    m_accountId = account.id;
    m_trustedCertificate = account.trustedCertificate;
    txt_Server->setText(account.server.toString());
    txt_User->setText(account.user);
    // The stored password is not brought into the field. For a stored account, an empty field
    // means that the kept password stays in use.
    txt_Password->clear();
    txt_Password->setPlaceholderText(m_accountId.isEmpty() ? QString() : QStringLiteral("(kept in the secret store)"));
    chk_AllowUnencrypted->setChecked(account.allowUnencrypted);
    chk_SyncHolidays->setChecked(account.syncHolidays);
    // The interval is one setting for all accounts, so it does not come from the account.
    spn_Interval->setValue(SyncAccounts::intervalMinutes());
    lst_Calendars->clear();
    // The stored calendar alone is listed and selected, so that Save finds a choice without a new
    // search.
    if (!account.calendarHref.isEmpty()) {
        auto* item = new QListWidgetItem(swatch(account.calendarColor),
                                         account.calendarName.isEmpty() ? account.calendarHref : account.calendarName,
                                         lst_Calendars);
        item->setData(kHrefRole, account.calendarHref);
        item->setData(kColorRole, account.calendarColor);
        lst_Calendars->setCurrentItem(item);
    }
    // Forgetting the round shown makes showLastRound take the stored one as new and show its error
    // again.
    m_shownRoundAt.clear();
    lbl_Error->clear();
    showLastRound();
    updateButtons();
}

// Runs on changes in the store as well as after loading and saving, so it must bear being called
// again with nothing new. The finish time decides whether a round is news.
void Tfrm_SyncPage::showLastRound()
{
    if (m_accountId.isEmpty()) {
        lbl_Status->setText(QStringLiteral("No account is set up."));
        // An account not saved yet can still have an error on show, from a calendar search for
        // instance.
        lbl_Error->setVisible(!lbl_Error->text().isEmpty());
        return;
    }
    const SyncAccounts::LastRound round = SyncAccounts::lastRound(m_accountId);
    if (round.finishedAt.isEmpty()) {
        lbl_Status->setText(QStringLiteral("Not synced yet."));
    } else {
        QString text = QStringLiteral("Last sync: ") + stamp(round.finishedAt);
        if (!round.summary.isEmpty())
            text += QStringLiteral(" - ") + round.summary;
        lbl_Status->setText(text);
    }
    // A newer round replaces what the window said last; the same round does not.
    if (round.finishedAt != m_shownRoundAt) {
        // The first round shown after loading is an old one and says nothing about the current
        // activity. A job under way keeps its own text.
        if (!m_shownRoundAt.isEmpty() && !m_busy)
            lbl_Activity->hide();
        m_shownRoundAt = round.finishedAt;
        // A round without an error clears the message, and the trust button with it.
        showError(round.error.isEmpty() ? QString() : QStringLiteral("Last error: ") + round.error);
    }
    updateButtons();
}

// Looks for a fingerprint in the text itself, so an error stored by a background round can offer
// the trust button just as a search does.
void Tfrm_SyncPage::showError(const QString& text)
{
    lbl_Error->setText(text);
    lbl_Error->setVisible(!text.isEmpty());
    m_refusedCertificate = fingerprintIn(text);
    btn_TrustCertificate->setVisible(!m_refusedCertificate.isEmpty() && m_refusedCertificate != m_trustedCertificate);
}

// An empty activity hides the line, so a handler that wants to leave a message sets it after
// calling this.
void Tfrm_SyncPage::setBusy(bool busy, const QString& activity)
{
    m_busy = busy;
    lbl_Activity->setText(activity);
    lbl_Activity->setVisible(!activity.isEmpty());
    updateButtons();
}

void Tfrm_SyncPage::updateButtons()
{
    const bool stored = !m_accountId.isEmpty();
    btn_FindCalendars->setEnabled(!m_busy);
    btn_Save->setEnabled(!m_busy);
    btn_TrustCertificate->setEnabled(!m_busy);
    btn_RemoveAccount->setEnabled(!m_busy && stored);
    // The command may not be set in the table; the button is off until it is.
    btn_SyncNow->setEnabled(!m_busy && stored && ToolCommands::table().syncNow);
    // A calendar search does not hold the window open, but storing a password does.
    btn_Close->setEnabled(!m_saving);
}

// Gives nothing when a field is refused; the user has then been told and the focus is on the field
// to correct.
std::optional<SyncAccount> Tfrm_SyncPage::accountFromFields(bool needCalendar)
{
    auto refuse = [this](const QString& text, QWidget* field) {
        ShowAppMessage(text, MsgIcon::Information, MsgButtons::Ok, this);
        if (field)
            field->setFocus();
        return std::nullopt;
    };
    const QString typed = txt_Server->text().trimmed();
    // An address without a scheme is taken as HTTPS.
    const QUrl url(typed.contains(QLatin1String("://")) ? typed : QStringLiteral("https://") + typed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (typed.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return refuse(QStringLiteral("Please enter the server's address, such as https://calendar.example.com/."),
                      txt_Server);
    if (txt_User->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Please enter your user name on the server."), txt_User);

    SyncAccount account;
    // Starting from the stored account keeps the values that have no field in this window.
    if (const auto stored = SyncAccounts::find(m_accountId))
        account = *stored;
    account.id = m_accountId;
    account.server = url;
    account.user = txt_User->text().trimmed();
    account.allowUnencrypted = chk_AllowUnencrypted->isChecked();
    account.syncHolidays = chk_SyncHolidays->isChecked();
    // Taken from the window, as a certificate can be trusted before the account is first saved.
    account.trustedCertificate = m_trustedCertificate;
    if (QListWidgetItem* item = lst_Calendars->currentItem()) {
        account.calendarHref = item->data(kHrefRole).toString();
        // This is the href when the server gave the calendar no name.
        account.calendarName = item->text();
        account.calendarColor = item->data(kColorRole).toString();
    } else if (needCalendar) {
        return refuse(QStringLiteral("Please choose a calendar: \"Find Calendars\" lists the server's calendars."),
                      btn_FindCalendars);
    }
    return account;
}

void Tfrm_SyncPage::btn_FindCalendarsClick()
{
    const auto account = accountFromFields(false);
    if (!account || m_busy)
        return;
    const QString typed = txt_Password->text();
    // An empty field keeps the stored password; the search uses it too.
    const bool useStored = typed.isEmpty() && !m_accountId.isEmpty();
    // Also forgets the fingerprint refused last time.
    showError(QString());
    setBusy(true, QStringLiteral("Looking for calendars..."));
    // The account and password are copied into the work, which runs on another thread and must not
    // read the widgets.
    runOffThread<CalendarDiscovery>(
        this,
        [account = *account, typed, useStored] {
            QString password = typed;
            if (useStored) {
                // Read here on the worker, so that a slow secret store does not freeze the window.
                const SecretStore::Outcome stored = SecretStore::read(account.secretKey());
                if (!stored.ok) {
                    CalendarDiscovery failed;
                    failed.error = stored.error;
                    return failed;
                }
                password = stored.password;
            }
            return discoverWithClient(account, password);
        },
        [this](const CalendarDiscovery& found) {
            // Comes before showCalendars, because it clears the activity line that showCalendars
            // may then fill.
            setBusy(false);
            showCalendars(found);
            emit workFinished();
        });
}

void Tfrm_SyncPage::showCalendars(const CalendarDiscovery& found)
{
    // A failed search leaves the list alone, so the calendar chosen before stays chosen.
    if (!found.ok) {
        showError(found.error.isEmpty() ? QStringLiteral("No calendars were found.") : found.error);
        // The client may know the fingerprint when its message does not contain it. This has to
        // follow showError, which sets m_refusedCertificate from the text.
        if (!found.refusedCertificate.isEmpty() && found.refusedCertificate != m_trustedCertificate) {
            m_refusedCertificate = found.refusedCertificate;
            btn_TrustCertificate->show();
        }
        return;
    }
    // Copied before clear(), which deletes the items.
    const QString chosen =
        lst_Calendars->currentItem() ? lst_Calendars->currentItem()->data(kHrefRole).toString() : QString();
    lst_Calendars->clear();
    for (const CalDavCalendar& calendar : found.calendars) {
        auto* item =
            new QListWidgetItem(swatch(calendar.color),
                                calendar.displayName.isEmpty() ? calendar.href : calendar.displayName, lst_Calendars);
        item->setData(kHrefRole, calendar.href);
        item->setData(kColorRole, calendar.color);
        item->setToolTip(calendar.href);
        // Keeps the earlier choice if the server still lists it; a single calendar needs no
        // choosing.
        if (calendar.href == chosen || found.calendars.size() == 1)
            lst_Calendars->setCurrentItem(item);
    }
    if (found.calendars.isEmpty())
        showError(QStringLiteral("The server has no calendar for events that this user can see."));
    else
        lbl_Activity->setText(QStringLiteral("Choose the calendar to sync with, then Save."));
    lbl_Activity->setVisible(!found.calendars.isEmpty());
}

void Tfrm_SyncPage::btn_TrustCertificateClick()
{
    if (m_refusedCertificate.isEmpty() || m_busy)
        return;
    const QString question =
        QStringLiteral("The server's certificate could not be verified. Its SHA-256 fingerprint is:\n\n%1\n\n"
                       "Trust this certificate only if you know it is your server's. Trust it?")
            .arg(m_refusedCertificate);
    if (ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNo, this) != MsgButton::Yes)
        return;
    // Kept in the window in any case, so the search below uses it even without a stored account or
    // when storing it fails.
    m_trustedCertificate = m_refusedCertificate;
    btn_TrustCertificate->hide();
    // A stored account takes it at once, so the next round gets through.
    if (auto stored = SyncAccounts::find(m_accountId)) {
        // Changes the certificate alone: other edits in the fields wait for Save.
        stored->trustedCertificate = m_trustedCertificate;
        if (SyncAccounts::save(*stored).isEmpty())
            ShowAppMessage(QStringLiteral("The certificate could not be stored."), MsgIcon::Warning, MsgButtons::Ok,
                           this);
    }
    btn_FindCalendarsClick();
}

void Tfrm_SyncPage::btn_SaveClick()
{
    if (m_busy)
        return;
    auto account = accountFromFields(true);
    if (!account)
        return;
    if (account->id.isEmpty()) {
        // The id comes first: the password is kept under it.
        qlonglong highest = 0;
        // One above the highest, so ids 1 and 3 give 4. An id that is not a number counts as 0.
        for (const SyncAccount& other : SyncAccounts::all())
            highest = std::max(highest, other.id.toLongLong());
        account->id = QString::number(highest + 1);
    }
    const QString password = txt_Password->text();
    // Nothing new to keep for a stored account, so the secret store is left out. A new account
    // goes through it even with an empty password.
    if (password.isEmpty() && !m_accountId.isEmpty()) {
        finishSave(*account, QString());
        return;
    }
    // Set before setBusy, whose updateButtons reads it to switch Close off; it is cleared in the
    // same order below.
    m_saving = true;
    setBusy(true, QStringLiteral("Saving..."));
    runOffThread<SecretStore::Outcome>(
        this, [key = account->secretKey(), password] { return SecretStore::write(key, password); },
        [this, account = *account](const SecretStore::Outcome& outcome) {
            m_saving = false;
            setBusy(false);
            finishSave(account, outcome.ok ? QString() : outcome.error);
            emit workFinished();
        });
}

void Tfrm_SyncPage::finishSave(const SyncAccount& account, const QString& secretError)
{
    // The account is written only after its password is kept, so a failure here leaves the
    // settings store as it was.
    if (!secretError.isEmpty()) {
        showError(secretError);
        ShowAppMessage(QStringLiteral("Nothing was saved: the password could not be kept.\n\n") + secretError,
                       MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    const QString id = SyncAccounts::save(account);
    // An empty id means the account was not stored, and the interval is then not tried.
    if (id.isEmpty() || !SyncAccounts::setIntervalMinutes(spn_Interval->value())) {
        ShowAppMessage(QStringLiteral("The account could not be saved in the settings store."), MsgIcon::Warning,
                       MsgButtons::Ok, this);
        return;
    }
    // From here on the window works on a stored account, and an empty password field means the
    // kept one.
    m_accountId = id;
    txt_Password->clear();
    txt_Password->setPlaceholderText(QStringLiteral("(kept in the secret store)"));
    lbl_Activity->setText(QStringLiteral("Saved."));
    lbl_Activity->show();
    showLastRound();
    // The change is announced before the round below is asked for.
    ToolCommands::run(ToolCommands::table().syncAccountsChanged);
    // A new or changed account syncs at once.
    btn_SyncNowClick();
}

void Tfrm_SyncPage::btn_RemoveAccountClick()
{
    if (m_busy || m_accountId.isEmpty())
        return;
    // Fetched before the removal, because the key of its password comes from the account.
    const auto account = SyncAccounts::find(m_accountId);
    if (ShowAppMessage(QStringLiteral("Remove this account? The events stay in Chronvale and on the server; "
                                      "they are no longer synced."),
                       MsgIcon::Question, MsgButtons::YesNo, this)
        != MsgButton::Yes)
        return;
    if (!SyncAccounts::remove(m_accountId)) {
        ShowAppMessage(QStringLiteral("The account could not be removed from the settings store."), MsgIcon::Warning,
                       MsgButtons::Ok, this);
        return;
    }
    ToolCommands::run(ToolCommands::table().syncAccountsChanged);
    const QString key = account ? account->secretKey() : QString();
    // Shows the next stored account or empty fields. It clears the error line, so it comes before
    // the password's removal, which may report one.
    loadAccount();
    if (key.isEmpty())
        return;
    setBusy(true, QStringLiteral("Removing the password..."));
    runOffThread<SecretStore::Outcome>(
        this, [key] { return SecretStore::remove(key); },
        [this](const SecretStore::Outcome& outcome) {
            setBusy(false);
            // The account is already gone by now, so a failure is only reported and nothing is put
            // back.
            if (!outcome.ok)
                showError(QStringLiteral("The password stays in the secret store: ") + outcome.error);
            emit workFinished();
        });
}

// Also called at the end of a save, so it checks for itself what the button's state checks for a
// click.
void Tfrm_SyncPage::btn_SyncNowClick()
{
    const auto& syncNow = ToolCommands::table().syncNow;
    if (m_accountId.isEmpty() || !syncNow)
        return;
    syncNow();
    lbl_Activity->setText(QStringLiteral("Syncing..."));
    lbl_Activity->show();
}

void Tfrm_SyncPage::closeEvent(QCloseEvent* event)
{
    // The password is on its way to the secret store; the account follows it.
    if (m_saving) {
        event->ignore();
        return;
    }
    ToolDialog::closeEvent(event);
}

// Escape closes a dialog through reject without a close event, so the guard is needed here as
// well.
void Tfrm_SyncPage::reject()
{
    if (!m_saving)
        ToolDialog::reject();
}
