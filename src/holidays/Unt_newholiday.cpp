#include "holidays/Unt_newholiday.h"

#include "widgets/DateEdit.h"
#include "widgets/Unt_common.h"
#include "holidays/HolidayStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

Tfrm_NewHoliday* frm_NewHoliday = nullptr;

namespace {
const QString kPlacementKey = QStringLiteral("New Holiday");
}

Tfrm_NewHoliday::Tfrm_NewHoliday(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_NewHoliday"));
    setWindowTitle(QStringLiteral("Add New Holiday"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its own window only, so the tray and help stay usable.
    setWindowModality(Qt::WindowModal);

    oph_Date = new DateEdit(this);
    oph_Date->setObjectName(QStringLiteral("oph_Date"));
    oph_Date->setTwoDigitYearStart(1980);
    oph_Date->setAccessibleName(QStringLiteral("Date"));
    txt_Holiday = new QLineEdit(this);
    txt_Holiday->setObjectName(QStringLiteral("txt_Holiday"));
    txt_Holiday->setAccessibleName(QStringLiteral("Holiday"));
    btn_Save = new QPushButton(QStringLiteral("Save"), this);
    btn_Save->setObjectName(QStringLiteral("btn_Save"));
    btn_Save->setDefault(true);
    // Escape rejects the dialog, which is what Cancel does.
    btn_Close = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setAutoDefault(false);

    auto* dateLabel = new QLabel(QStringLiteral("&Date:"), this);
    dateLabel->setTextFormat(Qt::PlainText);
    dateLabel->setBuddy(oph_Date->lineEdit());
    auto* textLabel = new QLabel(QStringLiteral("&Holiday:"), this);
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setBuddy(txt_Holiday);

    auto* fields = new QGridLayout;
    fields->addWidget(dateLabel, 0, 0);
    fields->addWidget(oph_Date, 0, 1, Qt::AlignLeft);
    fields->addWidget(textLabel, 1, 0);
    fields->addWidget(txt_Holiday, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Close);
    auto* all = new QVBoxLayout(this);
    all->addLayout(fields);
    all->addStretch(1);
    all->addLayout(buttons);
    resize(349, 125);
    setFixedSize(sizeHint().expandedTo(QSize(349, 125)));

    connect(btn_Save, &QPushButton::clicked, this, &Tfrm_NewHoliday::btn_SaveClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_NewHoliday::btn_CloseClick);
    frm_NewHoliday = this;
}

Tfrm_NewHoliday::~Tfrm_NewHoliday()
{
    if (frm_NewHoliday == this)
        frm_NewHoliday = nullptr;
}

void Tfrm_NewHoliday::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void Tfrm_NewHoliday::FormShow()
{
    RestoreWindowPlacement(kStoreRoot, kPlacementKey, this, false, false);
}

void Tfrm_NewHoliday::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void Tfrm_NewHoliday::FormClose()
{
    if (m_shown)
        SaveWindowPlacement(kStoreRoot, kPlacementKey, this, false, false);
}

void Tfrm_NewHoliday::btn_SaveClick()
{
    if (txt_Holiday->text().isEmpty()) {
        ShowAppMessage(QStringLiteral("You must enter a description first!"), MsgIcon::Information, MsgButtons::Ok,
                       this);
        txt_Holiday->setFocus();
        return;
    }
    const std::optional<QDate> date = oph_Date->date();
    if (!date) {
        ShowAppMessage(QStringLiteral("Please enter a valid date."), MsgIcon::Information, MsgButtons::Ok, this);
        oph_Date->setFocus();
        return;
    }
    // The dialog stays open with the text when the store refuses it.
    if (!HolidayStore::write(*date, txt_Holiday->text())) {
        ShowAppMessage(QStringLiteral("The holiday could not be saved."), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    accept();
}

void Tfrm_NewHoliday::btn_CloseClick()
{
    reject();
}
