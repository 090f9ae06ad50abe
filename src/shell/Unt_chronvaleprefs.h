#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Which tool window a double click on the tray icon opens, and which ones
// open at start-up. The tray choice is stored as soon as it is made; the
// start-up rows and servers the user changed when the dialog closes. There is
// no "Cancel". One dialog at a time: see raiseOrCreate().
class Tfrm_ChronvalePrefs : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_ChronvalePrefs(QWidget* owner = nullptr);
    ~Tfrm_ChronvalePrefs() override;

    // The open dialog brought to the front, or nullptr when there is none.
    static Tfrm_ChronvalePrefs* raiseOpen();

    void FormShow();
    void ComboBox1Click(int index);
    void cmb_NoticeStyleClick(int index);
    void chk_AutostartClick(bool checked);
    void btn_HelpClick();
    void btn_CloseClick();
    void btn_SyncClick();
    void FormClose();

    // Every way the dialog ends (Close, the close box, Escape, the end of the
    // modal loop, the program ending) goes through here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QGroupBox* GroupBox2;
    QLabel* Label2;
    QTreeWidget* ListView1;
    // The time servers the Alarm Manager's "Update" asks, stored on close.
    QGroupBox* GroupBox3;
    QLineEdit* txt_TimeServer;
    QLineEdit* txt_AlternateTimeServer;
    // The desktop's log-in start entry, written or removed at each click.
    QCheckBox* chk_Autostart;
    // Alarms and reminders as windows, notifications or both; stored at once.
    QLabel* lbl_NoticeStyle;
    QComboBox* cmb_NoticeStyle;
    QPushButton* btn_Sync;
    QPushButton* btn_Help;
    QPushButton* btn_Close;
    bool m_closed = false;
    // What FormShow put into the fields; closing writes only what differs.
    bool m_shownRows[3] = {false, false, false};
    QString m_shownServer;
    QString m_shownAlternateServer;
};

// The preferences dialog, while it lives.
extern Tfrm_ChronvalePrefs* frm_ChronvalePrefs;

// Whether start-up row i (0 Events Calendar, 1 Alarm Manager, 2 Task Lists)
// opens its window: the calendar unless its flag is "No", the others only
// with "Yes".
bool StartupFlagSet(int row);
