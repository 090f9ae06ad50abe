/*
 * Asks which events to print, for the selected day, its week or its month, and whether to include
 * holidays, then hands the drawing to EventReport. The choices are stored in the settings as soon
 * as they change and restored when the dialog is shown, so they outlast a cancelled print. The day
 * list is passed in by the caller, while rows for a week or month are fetched when printing.
 */
#include "calendar/Unt_eventprint.h"

#include "calendar/DayListOrder.h"
#include "calendar/EventReport.h"
#include "common/PrintSurface.h"
#include "common/Settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor, so it is usable only while a dialog
// exists.
Tfrm_EventPrint* frm_EventPrint = nullptr;

namespace {
const QString kOptionsKey = QStringLiteral("Print Events");
const QString kOptionIndex = QStringLiteral("Option Index");
const QString kIncludeHolidays = QStringLiteral("Include Holidays");
} // namespace

Tfrm_EventPrint::Tfrm_EventPrint(QWidget* owner, const QDate& selected, const QList<EventRow>& dayList,
                                 bool earliestFirst)
    : QDialog(owner)
    , m_selected(selected)
    , m_dayList(dayList)
    , m_earliestFirst(earliestFirst)
{
    setObjectName(QStringLiteral("frm_EventPrint"));
    setWindowTitle(QStringLiteral("Print Event Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);

    RadioGroup1 = new QGroupBox(QStringLiteral("Events"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setAccessibleName(QStringLiteral("Events"));
    auto* itemsLayout = new QVBoxLayout(RadioGroup1);
    m_items = new QButtonGroup(this);
    const struct
    {
        QRadioButton** button;
        const char* name;
        const char* caption;
    } items[] = {{&rbt_Day, "rbt_Day", "This Day Only"},
                 {&rbt_Week, "rbt_Week", "This Week Only"},
                 {&rbt_Month, "rbt_Month", "This Month"}};
    // The ids 0, 1 and 2 follow the table's order. They are stored as "Option Index" and compared
    // with EventReport::Range when printing, so reordering the table would change what a stored
    // choice means.
    int id = 0;
    for (const auto& item : items) {
        auto* b = new QRadioButton(QString::fromLatin1(item.caption), RadioGroup1);
        b->setObjectName(QLatin1String(item.name));
        b->setAccessibleName(QString::fromLatin1(item.caption));
        m_items->addButton(b, id++);
        itemsLayout->addWidget(b);
        *item.button = b;
    }
    // This and the unchecked box below are set before the signals are connected, so building the
    // dialog does not overwrite the stored choices.
    rbt_Month->setChecked(true);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("gbx_Options"));
    options->setAccessibleName(QStringLiteral("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    CheckBox1 = new QCheckBox(QStringLiteral("Include Holidays"), options);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setAccessibleName(QStringLiteral("Include Holidays"));
    CheckBox1->setChecked(false);
    optionsLayout->addWidget(CheckBox1);

    btn_Print = new QPushButton(QStringLiteral("Print"), this);
    btn_Print->setObjectName(QStringLiteral("btn_Print"));
    btn_Print->setAccessibleName(QStringLiteral("Print"));
    btn_Print->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setAccessibleName(QStringLiteral("Cancel"));
    btn_Cancel->setAutoDefault(false);

    // The line breaker of the report: never shown, below the dialog's client area.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Event text for printing"));
    QFont memoFont = font();
    memoFont.setPointSize(8);
    Memo1->setFont(memoFont);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_Print);
    buttons->addWidget(btn_Cancel);
    auto* right = new QVBoxLayout;
    right->addWidget(options);
    right->addStretch(1);
    right->addLayout(buttons);
    auto* all = new QHBoxLayout(this);
    all->addWidget(RadioGroup1, 1);
    all->addLayout(right, 1);
    setFixedSize(QSize(347, 109).expandedTo(sizeHint()));
    // Placed after the fixed size is set, because height() must already be the final one. Its
    // width of 350 is the one btn_PrintClick gives the report.
    Memo1->setGeometry(0, height() + 20, 350, 100);

    // A change of choice toggles two buttons, the old one off and the new one on; only the second
    // is stored.
    connect(m_items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RadioGroup1Click();
    });
    connect(CheckBox1, &QCheckBox::toggled, this, &Tfrm_EventPrint::CheckBox1Click);
    connect(btn_Print, &QPushButton::clicked, this, &Tfrm_EventPrint::btn_PrintClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_EventPrint::btn_CancelClick);
    frm_EventPrint = this;
}

Tfrm_EventPrint::~Tfrm_EventPrint()
{
    // A dialog opened later may have taken over the pointer; it must then stay.
    if (frm_EventPrint == this)
        frm_EventPrint = nullptr;
}

void Tfrm_EventPrint::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimized dialog is a spontaneous show and must not centre it again.
    if (!event->spontaneous())
        FormShow();
}

int Tfrm_EventPrint::itemIndex() const
{
    return m_items->checkedId();
}

void Tfrm_EventPrint::FormShow()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    const QString index = ReadSetting(kOptionsKey, kOptionIndex);
    if (!index.isEmpty()) {
        bool ok = false;
        const int n = index.toInt(&ok);
        // Text that is no number, or a number without a button such as 7, leaves "This Month"
        // chosen.
        if (ok && m_items->button(n))
            m_items->button(n)->setChecked(true);
    }
    // Anything but "No" ticks the box, a missing setting included. The box was built unchecked, so
    // ticking it on the first show also stores "Yes".
    CheckBox1->setChecked(ReadSetting(kOptionsKey, kIncludeHolidays) != QLatin1String("No"));
}

void Tfrm_EventPrint::RadioGroup1Click()
{
    WriteSetting(kOptionsKey, kOptionIndex, QString::number(itemIndex()));
}

void Tfrm_EventPrint::CheckBox1Click()
{
    WriteSetting(kOptionsKey, kIncludeHolidays, CheckBox1->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void Tfrm_EventPrint::btn_PrintClick()
{
    EventReport::Options options;
    options.includeHolidays = CheckBox1->isChecked();
    // The memo is never shown, and Qt polishes a widget at its first show. Without this call its
    // font could lack what the style or a style sheet sets.
    Memo1->ensurePolished();
    // The third value is what frame and document margin take on both sides: a frame of 1 and a
    // margin of 4 give 2 + 8 = 10.
    options.box = {Memo1->font(), 350,
                   2 * Memo1->frameWidth() + 2 * qRound(Memo1->document()->documentMargin())};
    const bool earliestFirst = m_earliestFirst;
    // Week and month get this function instead of m_dayList, so even the selected date's rows are
    // fetched anew there, in the same time order.
    const auto rowsOf = [earliestFirst](const QDate& date) { return DayListOrder::dayRows(date, earliestFirst); };
    const int index = itemIndex();
    // The drawing code borrows this method's locals by reference, so it must have finished when
    // printDocument returns.
    printDocument(this, QStringLiteral("Chronvale Events"), [&](PrintSurface& surface) {
        if (index == int(EventReport::Range::Day))
            EventReport::printDay(surface, m_selected, m_dayList, options);
        else if (index == int(EventReport::Range::Week))
            EventReport::printWeek(surface, m_selected, rowsOf, options);
        else
            EventReport::printMonth(surface, m_selected, rowsOf, options);
    });
    accept();
}

void Tfrm_EventPrint::btn_CancelClick()
{
    reject();
}
