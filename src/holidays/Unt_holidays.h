#pragma once

#include "holidays/HolidayStore.h"

#include "widgets/ToolForm.h"
#include <QDateTime>

class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;

// The Holiday Editor: one year's holidays, to add, delete and copy on.
class Tfrm_Holidays : public ToolDialog
{
    Q_OBJECT

public:
    explicit Tfrm_Holidays(QWidget* owner = nullptr);

    QDateTime navigationDate() const { return m_navigation; }
    // The year shown, from the navigation date.
    int shownYear() const { return m_navigation.date().year(); }
    // The list's holidays, in list order.
    QList<HolidayStore::Holiday> rows() const;
    // Fills the list for a year from the store.
    void FillList(int year);
    // Refills the shown year after a change made elsewhere, keeping the
    // chosen date where it still has a holiday.
    void followStore();

    void FormShow() override;
    void btn_BackYearClick();
    void btn_ForwardYearClick();
    void btn_NewClick();
    void btn_DeleteClick();
    void btn_CopyToNextYearClick();
    void btn_HelpClick();
    void btn_CloseClick();

    QToolButton* btn_BackYear = nullptr;
    QToolButton* btn_ForwardYear = nullptr;
    QLabel* pnl_Date = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* btn_CopyToNextYear = nullptr;
    QPushButton* btn_Help = nullptr;
    QPushButton* btn_Delete = nullptr;
    QPushButton* btn_New = nullptr;
    QPushButton* btn_Close = nullptr;

    // The small red firecracker before every date.
    static QIcon firecracker();

private:
    void moveYears(int years);

    QDateTime m_navigation;
};
