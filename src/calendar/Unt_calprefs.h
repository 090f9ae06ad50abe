#pragma once

#include "calendar/CalendarLook.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// Calendar Preferences: the calendar's four colours and whether it shows holidays.
class Tfrm_CalPrefs : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_CalPrefs(QWidget* owner = nullptr);

    // The choices the panels show now, as Apply would write them.
    const CalendarPrefs& choices() const { return m_choices; }

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void btn_ApplyClick();
    void btn_CancelClick();
    void btn_HelpClick();

    QLabel* pnl_WeekdayBK = nullptr;
    QLabel* pnl_WeekendBK = nullptr;
    QLabel* pnl_DayNumbers = nullptr;
    QLabel* pnl_HolidayNumbers = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btn_Help = nullptr;
    QPushButton* btn_Apply = nullptr;
    QPushButton* btn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs the colour dialog from a colour number; true when the user chose one.
    bool chooseColor(int* number);
    void showChoices();

    CalendarPrefs m_choices;
};
