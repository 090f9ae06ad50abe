#pragma once

#include "calendar/EventStore.h"

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Print Event Options: prints the selected date's events, its week's or its month's.
class Tfrm_EventPrint : public QDialog
{
    Q_OBJECT

public:
    // dayList: the window's day list as it stands, printed by "This Day Only".
    // earliestFirst: the list's time order, which the other dates follow.
    Tfrm_EventPrint(QWidget* owner, const QDate& selected, const QList<EventRow>& dayList, bool earliestFirst);
    ~Tfrm_EventPrint() override;

    // 0 "This Day Only", 1 "This Week Only", 2 "This Month".
    int itemIndex() const;

    void FormShow();
    void RadioGroup1Click();
    void CheckBox1Click();
    void btn_PrintClick();
    void btn_CancelClick();

    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* rbt_Day = nullptr;
    QRadioButton* rbt_Week = nullptr;
    QRadioButton* rbt_Month = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btn_Print = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_items = nullptr;
    QDate m_selected;
    QList<EventRow> m_dayList;
    bool m_earliestFirst = true;
};

// The open Print Event Options dialog, or nullptr.
extern Tfrm_EventPrint* frm_EventPrint;
