#pragma once

#include "widgets/ToolForm.h"

#include <QTime>

class AlarmListModel;
class AnalogClock;
class DateEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TimeEdit;

// The Alarm Manager: creates one-shot and daily alarms, lists and deletes the
// stored ones, previews alarm sounds and shows a clock of the local time.
class Tfrm_Alarms : public ToolForm
{
    Q_OBJECT

public:
    // A top-level window with its own taskbar entry; it goes when its owner goes.
    explicit Tfrm_Alarms(QWidget* owner = nullptr);
    ~Tfrm_Alarms() override;

    // Fills the Create Alarm fields for the user to complete (used by the
    // Events Calendar and the Task Lists); nothing is created.
    void presetAlarm(const QString& description, const QString& timeText, const QString& dateText);

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void cmb_QuickPickChange(int index);
    void btn_AlarmCreateClick();
    void btn_AlarmDeleteClick();
    void btn_PlayClick();
    void OvcClock1SecondChange(const QTime& shown);
    void btn_ZonesClick();
    void btn_UpdateClick();
    void btn_CalendarClick();
    void btn_TaskClick();
    void btn_HelpClick();
    void btn_CloseClick();

    void LoadAlarms();
    // Shows the alarms the store holds after a change made elsewhere (an
    // alarm rung, dismissed or written by another process), keeping the
    // chosen alarm where it is still there.
    void followStore();
    void ShowZoneName();
    // Fills the sound list with the "*.wav" files of the application folder.
    void LoadSoundFiles();

    // The time servers: the preferences "Time Server" and "Alternate Time
    // Server", or the defaults. A server may be written "host:port".
    static QString primaryTimeServer();
    static QString alternateTimeServer();

    // The quick pick's minutes, in the order of its items.
    static const QList<int>& quickPickMinutes();

    QComboBox* cmb_QuickPick = nullptr;
    QLineEdit* txt_AlarmDescription = nullptr;
    DateEdit* oph_Date = nullptr;
    TimeEdit* oph_Time = nullptr;
    QComboBox* FileCombo1 = nullptr;
    QPushButton* btn_Play = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btn_AlarmCreate = nullptr;
    QTreeView* lsv_Alarm = nullptr;
    QPushButton* btn_AlarmDelete = nullptr;
    QLabel* lbl_Zone = nullptr;
    AnalogClock* OvcClock1 = nullptr;
    QLabel* Panel1 = nullptr;
    QPushButton* btn_Zones = nullptr;
    QPushButton* btn_Update = nullptr;
    QPushButton* btn_Calendar = nullptr;
    QPushButton* btn_Task = nullptr;
    QPushButton* btn_Help = nullptr;
    QPushButton* btn_Close = nullptr;
    QGroupBox* gbx_CreateAlarm = nullptr;
    QGroupBox* gbx_Time = nullptr;

    AlarmListModel* alarmList() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setPlaying(bool playing);
    void stopPreview();
    void setPanelBusy(bool busy);
    enum class Exchange { Answered, Failed, Abandoned };
    // One exchange with a time server and, when it answers and the user
    // agrees to its time, the clock set. Failed when the server gave no usable
    // answer (detail says why); a refused setting of the clock is told here
    // and counts as an answer. Abandoned when the window was closed meanwhile.
    Exchange synchronizeWith(const QString& server, QString* detail);

    bool m_playing = false;
    quint64 m_previewSound = 0; // the number of the preview's sound, 0 for none
    bool m_updating = false;
    bool m_abandoned = false;         // closed while updating: nothing more is asked or set
    bool m_deleteAfterUpdate = false; // closed while the update ran on this window's stack
    // The description this window made up for the last alarm; while the box
    // still holds it untouched, the next alarm gets one of its own.
    QString m_madeDescription;
    AlarmListModel* m_model = nullptr;
};

// The live Alarm Manager, or nullptr.
extern Tfrm_Alarms* frm_Alarms;
