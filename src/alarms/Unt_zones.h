#pragma once

#include "widgets/ToolForm.h"

class QPushButton;
class QTimer;
class QTreeWidget;

// The Time Zones window: every zone of the system with its time now. One
// more window per press of the Alarm Manager's "Zones", owned by it.
class Tfrm_Zones : public ToolForm
{
    Q_OBJECT

public:
    explicit Tfrm_Zones(QWidget* owner);
    ~Tfrm_Zones() override;

    void FormShow() override;
    void FormClose() override;
    void btn_CloseClick();
    void Timer1Timer();
    void LoadZones();
    // Writes every row's time again for the program clock's now; runs at
    // each new minute while the window is open.
    void refreshTimes();

    QTreeWidget* ListView1 = nullptr;
    QPushButton* btn_Close = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void scheduleMinuteRefresh();

    QTimer* m_minuteTimer = nullptr;
};

// The Time Zones window created last, or nullptr.
extern Tfrm_Zones* frm_Zones;
