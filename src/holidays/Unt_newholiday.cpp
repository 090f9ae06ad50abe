/*
 * Builds a small fixed-size form for one date and one text, and stores the pair through
 * HolidayStore when Save is clicked. The constructor makes the fields, lays them out and wires the
 * two buttons. btn_SaveClick checks the input, then writes it, and closes the dialog as accepted
 * only after the write succeeded; each failure shows a message and leaves the form open.
 * Cancelling ends in reject() and writes nothing.
 */
#include "holidays/Unt_newholiday.h"

#include "holidays/HolidayStore.h"
#include "widgets/DateEdit.h"
#include "widgets/Unt_common.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfrm_NewHoliday::Tfrm_NewHoliday(QWidget* owner)
    : ToolDialog(owner, {QStringLiteral("New Holiday"), PlacementKey::PositionOnly})
{
    setObjectName(QStringLiteral("frm_NewHoliday"));
    setWindowTitle(QStringLiteral("Add New Holiday"));

    oph_Date = new DateEdit(this);
    oph_Date->setObjectName(QStringLiteral("oph_Date"));
    oph_Date->setTwoDigitYearStart(1980);
    oph_Date->setAccessibleName(QStringLiteral("Date"));
    txt_Holiday = new QLineEdit(this);
    txt_Holiday->setObjectName(QStringLiteral("txt_Holiday"));
    txt_Holiday->setAccessibleName(QStringLiteral("Holiday"));
    btn_Save = new QPushButton(QStringLiteral("Save"), this);
    btn_Save->setObjectName(QStringLiteral("btn_Save"));
    // Enter in the text field triggers Save.
    btn_Save->setDefault(true);
    // Escape rejects the dialog, which is what Cancel does.
    btn_Close = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    // Without auto-default, Cancel does not take over the default role when it has the focus, so
    // Enter still means Save.
    btn_Close->setAutoDefault(false);

    auto* dateLabel = new QLabel(QStringLiteral("&Date:"), this);
    dateLabel->setTextFormat(Qt::PlainText);
    // The buddy is the line edit inside the date widget, so Alt+D puts the cursor where the date
    // is typed.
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
    // Runs after the layout is filled, since the hint depends on it. The larger value wins in each
    // direction: a hint of 380 x 110 gives 380 x 125, so large fonts are not cut off.
    setFixedSize(sizeHint().expandedTo(QSize(349, 125)));

    connect(btn_Save, &QPushButton::clicked, this, &Tfrm_NewHoliday::btn_SaveClick);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_NewHoliday::btn_CloseClick);
}

void Tfrm_NewHoliday::FormShow()
{
    restorePlacement();
}

void Tfrm_NewHoliday::btn_SaveClick()
{
    // The text is checked before the date, so a form with both missing reports only the
    // description.
    if (txt_Holiday->text().isEmpty()) {
        ShowAppMessage(QStringLiteral("You must enter a description first!"), MsgIcon::Information, MsgButtons::Ok,
                       this);
        txt_Holiday->setFocus();
        return;
    }
    const std::optional<QDate> date = oph_Date->date();
    // This return is what makes the dereference of date below valid.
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
