#pragma once

#include "widgets/ToolForm.h"

class DateEdit;
class QLineEdit;
class QPushButton;

// The Add New Holiday dialog: a date and its holiday text.
class Tfrm_NewHoliday : public ToolDialog
{
    Q_OBJECT

public:
    explicit Tfrm_NewHoliday(QWidget* owner = nullptr);

    void FormShow() override;
    void btn_SaveClick();
    void btn_CloseClick();

    DateEdit* oph_Date = nullptr;
    QLineEdit* txt_Holiday = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_Close = nullptr;
};
