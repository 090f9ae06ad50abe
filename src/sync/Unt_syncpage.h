#pragma once

#include "sync/CalDavClient.h"
#include "sync/SyncAccount.h"
#include "widgets/ToolForm.h"

#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// What looking for calendars found, or why it found none.
struct CalendarDiscovery
{
    bool ok = false;
    QList<CalDavCalendar> calendars;
    QString error;
    QString refusedCertificate; // SHA-256 of a certificate that did not verify
};

// The "Calendar Sync" window, opened from Preferences: the account, the
// calendar it syncs with, how often, and how the last round went. Network
// and secret-store work runs in a worker thread; the window stays usable and
// only its buttons wait.
class Tfrm_SyncPage : public ToolDialog
{
    Q_OBJECT

public:
    explicit Tfrm_SyncPage(QWidget* owner = nullptr);
    ~Tfrm_SyncPage() override;

    void FormShow() override;

    void btn_FindCalendarsClick();
    void btn_SaveClick();
    void btn_RemoveAccountClick();
    void btn_SyncNowClick();
    void btn_TrustCertificateClick();

    // True while work runs in the background.
    bool isBusy() const { return m_busy; }

signals:
    // The background work ended (found, saved, removed, or failed).
    void workFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void build();
    void loadAccount();
    void showLastRound();
    void showError(const QString& text);
    void setBusy(bool busy, const QString& activity = QString());
    void updateButtons();
    // The account the fields describe; nothing (and the user told) when the
    // address does not read.
    std::optional<SyncAccount> accountFromFields(bool needCalendar);
    void showCalendars(const CalendarDiscovery& found);
    void finishSave(const SyncAccount& account, const QString& secretError);

    QLineEdit* txt_Server = nullptr;
    QLineEdit* txt_User = nullptr;
    QLineEdit* txt_Password = nullptr;
    QCheckBox* chk_AllowUnencrypted = nullptr;
    QCheckBox* chk_SyncHolidays = nullptr;
    QSpinBox* spn_Interval = nullptr;
    QPushButton* btn_FindCalendars = nullptr;
    QListWidget* lst_Calendars = nullptr;
    QLabel* lbl_Activity = nullptr;
    QLabel* lbl_Status = nullptr;
    QLabel* lbl_Error = nullptr;
    QPushButton* btn_TrustCertificate = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_RemoveAccount = nullptr;
    QPushButton* btn_SyncNow = nullptr;
    QPushButton* btn_Help = nullptr;
    QPushButton* btn_Close = nullptr;

    QString m_accountId; // empty: a new account
    QString m_trustedCertificate; // what the account trusts, or the user just chose to
    QString m_refusedCertificate; // offered for trust
    QString m_shownRoundAt; // finishedAt of the round shown
    bool m_busy = false;
    bool m_saving = false;
};

// The sync window, while it lives.
extern Tfrm_SyncPage* frm_SyncPage;
