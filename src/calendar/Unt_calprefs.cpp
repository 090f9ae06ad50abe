/*
 * Lets the user choose the calendar's colours and the holiday option in a dialog that works on its
 * own copy, m_choices. Showing the dialog loads the stored preferences into that copy, each colour
 * button changes one number in it, and showChoices repaints the samples from it. Apply writes the
 * copy back; Cancel drops it. The holiday tick lives in the check box and enters m_choices when
 * Apply is pressed.
 */
#include "calendar/Unt_calprefs.h"

#include "common/AppServices.h"
#include "common/ColorNumbers.h"
#include "widgets/Unt_common.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// A label used as a colour sample. It must fill its own background, or the Window colour that
// paintPanel puts in its palette would not be painted.
QLabel* samplePanel(QWidget* parent, const char* name, const QString& accessible, const QString& text = {})
{
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAccessibleName(accessible);
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    panel->setMinimumSize(60, 21);
    return panel;
}

void paintPanel(QLabel* panel, int background, int text)
{
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, ColorNumbers::toColor(background));
    pal.setColor(QPalette::WindowText, ColorNumbers::toColor(text));
    panel->setPalette(pal);
}

} // namespace

Tfrm_CalPrefs::Tfrm_CalPrefs(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_CalPrefs"));
    setWindowTitle(QStringLiteral("Calendar Preferences"));
    // Closing through accept() or reject() also deletes the dialog, so a caller must not use its
    // pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its own window only, so the tray and help stay usable.
    setWindowModality(Qt::WindowModal);

    auto* colors = new QGroupBox(QStringLiteral("Colors"), this);
    colors->setObjectName(QStringLiteral("gbx_Colors"));
    auto* grid = new QGridLayout(colors);
    pnl_WeekdayBK = samplePanel(colors, "pnl_WeekdayBK", QStringLiteral("Weekday background color"));
    pnl_WeekendBK = samplePanel(colors, "pnl_WeekendBK", QStringLiteral("Weekend background color"));
    pnl_DayNumbers = samplePanel(colors, "pnl_DayNumbers", QStringLiteral("Day numbers color"), QStringLiteral("30"));
    pnl_HolidayNumbers =
        samplePanel(colors, "pnl_HolidayNumbers", QStringLiteral("Holiday numbers color"), QStringLiteral("30"));
    // Each entry holds the address of a button member, because the buttons are created in the loop
    // below and stored through it. The panels already exist and are passed as they are.
    const struct
    {
        const char* label;
        QLabel* panel;
        QPushButton** button;
        const char* name;
    } rows[] = {
        {"Weekday Background Color:", pnl_WeekdayBK, &Button1, "Button1"},
        {"Weekend Background Color:", pnl_WeekendBK, &Button2, "Button2"},
        {"Day Numbers Color:", pnl_DayNumbers, &Button3, "Button3"},
        {"Holiday Numbers Color:", pnl_HolidayNumbers, &Button4, "Button4"},
    };
    // Each colour takes two grid rows, the label above its sample and button, so the four labels
    // land in rows 0, 2, 4 and 6.
    int r = 0;
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromLatin1(row.label), colors);
        label->setTextFormat(Qt::PlainText);
        auto* button = new QPushButton(QStringLiteral("Color..."), colors);
        button->setObjectName(QLatin1String(row.name));
        // The accessible name is the label without its colon, since all four buttons show the same
        // caption "Color...".
        button->setAccessibleName(QString::fromLatin1(row.label).chopped(1));
        // Qt makes buttons in a dialog auto-default; with that off here and on the lower buttons,
        // Enter does not press one by accident.
        button->setAutoDefault(false);
        label->setBuddy(button);
        *row.button = button;
        grid->addWidget(label, r, 0, 1, 2);
        grid->addWidget(row.panel, r + 1, 0);
        grid->addWidget(button, r + 1, 1);
        r += 2;
    }
    grid->setColumnStretch(0, 1);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("gbx_Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    CheckBox1 = new QCheckBox(QStringLiteral("Show Holidays"), options);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    optionsLayout->addWidget(CheckBox1);

    btn_Help = new QPushButton(QStringLiteral("Help"), this);
    btn_Help->setObjectName(QStringLiteral("btn_Help"));
    btn_Apply = new QPushButton(QStringLiteral("Apply"), this);
    btn_Apply->setObjectName(QStringLiteral("btn_Apply"));
    btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    for (QPushButton* b : {btn_Help, btn_Apply, btn_Cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_Help);
    buttons->addWidget(btn_Apply);
    buttons->addWidget(btn_Cancel);

    auto* all = new QVBoxLayout(this);
    all->addWidget(colors);
    all->addWidget(options);
    all->addStretch(1);
    all->addLayout(buttons);
    setFixedSize(QSize(309, 313).expandedTo(sizeHint()));

    // At creation the panels show the defaults and the box is unchecked.
    showChoices();
    CheckBox1->setChecked(false);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_CalPrefs::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tfrm_CalPrefs::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &Tfrm_CalPrefs::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &Tfrm_CalPrefs::Button4Click);
    connect(btn_Apply, &QPushButton::clicked, this, &Tfrm_CalPrefs::btn_ApplyClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_CalPrefs::btn_CancelClick);
    connect(btn_Help, &QPushButton::clicked, this, &Tfrm_CalPrefs::btn_HelpClick);
}

// A spontaneous show comes from the window system, as when a minimized window is restored. Loading
// again then would throw away colours chosen but not yet applied.
void Tfrm_CalPrefs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_CalPrefs::FormShow()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame, title bar included, is centred, since move() also places the frame.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    m_choices = CalendarPrefs::load();
    showChoices();
    CheckBox1->setChecked(m_choices.showHolidays);
}

// Both number samples use the weekday background, so a new weekday background repaints three
// panels. The check box is left alone on purpose: m_choices.showHolidays may be older than what
// the user has ticked, and setting it here would undo that tick after each colour choice.
void Tfrm_CalPrefs::showChoices()
{
    paintPanel(pnl_WeekdayBK, m_choices.weekdayBack, m_choices.textColor);
    paintPanel(pnl_WeekendBK, m_choices.weekendBack, m_choices.textColor);
    paintPanel(pnl_DayNumbers, m_choices.weekdayBack, m_choices.textColor);
    paintPanel(pnl_HolidayNumbers, m_choices.weekdayBack, m_choices.holidayColor);
}

// number points at a field of m_choices, so the result lands directly in the working copy and
// showChoices can repaint from it. When the colour dialog is cancelled, the field, the samples and
// the stored custom colours stay as they were.
bool Tfrm_CalPrefs::chooseColor(int* number)
{
    LoadCustomColors();
    const std::optional<QColor> chosen = AppServices::instance().getColor(this, ColorNumbers::toColor(*number));
    if (!chosen)
        return false;
    *number = ColorNumbers::fromColor(*chosen);
    showChoices();
    // Custom colours are kept even if the user then cancels these preferences.
    SaveCustomColors();
    return true;
}

void Tfrm_CalPrefs::Button1Click()
{
    chooseColor(&m_choices.weekdayBack);
}

void Tfrm_CalPrefs::Button2Click()
{
    chooseColor(&m_choices.weekendBack);
}

void Tfrm_CalPrefs::Button3Click()
{
    chooseColor(&m_choices.textColor);
}

void Tfrm_CalPrefs::Button4Click()
{
    chooseColor(&m_choices.holidayColor);
}

void Tfrm_CalPrefs::btn_ApplyClick()
{
    m_choices.showHolidays = CheckBox1->isChecked();
    // On failure the dialog stays open with the choices intact, so the user can try again or
    // cancel.
    if (!m_choices.saveChoices()) {
        ShowAppMessage(QStringLiteral("The calendar preferences could not be saved."), MsgIcon::Warning,
                       MsgButtons::Ok, this);
        return;
    }
    accept();
}

void Tfrm_CalPrefs::btn_CancelClick()
{
    // Nothing is written back here; the working copy goes with the dialog.
    reject();
}

void Tfrm_CalPrefs::btn_HelpClick()
{
    ShowHelp(QStringLiteral("Calendar,Preferences"));
}
