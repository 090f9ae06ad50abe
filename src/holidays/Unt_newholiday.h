#pragma once

#include <QDialog>

class DateEdit;
class QLineEdit;
class QPushButton;

// The Add New Holiday dialog: a date and its holiday text.
class Tfrm_NewHoliday : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_NewHoliday(QWidget* owner = nullptr);
    ~Tfrm_NewHoliday() override;

    void FormShow();
    void FormClose();
    void btn_SaveClick();
    void btn_CloseClick();

    DateEdit* oph_Date = nullptr;
    QLineEdit* txt_Holiday = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_Close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool m_shown = false;
};

// The Add New Holiday dialog opened last, while it lives.
extern Tfrm_NewHoliday* frm_NewHoliday;
