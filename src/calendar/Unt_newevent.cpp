/*
 * Runs the modal editor for one calendar event and turns its fields into an EventRow. The
 * constructors build and preset the widgets, run() shows the dialog, and btn_SaveClick checks the
 * input, builds the row through rowFromFields and leaves the outcome in m_result for run() to
 * return. A new event is written to EventStore here, while an edited one is only handed back, so
 * the caller still has to merge it with EventEdit::appliedTo and write the day. Icons have to be
 * set before the first show, because showEvent loads the palette once.
 */
#include "calendar/Unt_newevent.h"

#include "calendar/IconPaletteGrid.h"
#include "calendar/IconSet.h"
#include "widgets/DateEdit.h"
#include "widgets/TimeEdit.h"
#include "widgets/Unt_common.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

Tfrm_NewEvent* frm_NewEvent = nullptr;

namespace {

// Day key and time name together identify an event; description, location and icon play no part.
// Under one day key, "9:00 AM" and "9:00 am" are the same slot.
bool sameSlot(const EventRow& a, const EventRow& b)
{
    // The store compares names without regard to case.
    return a.dayKey.compare(b.dayKey, Qt::CaseInsensitive) == 0
        && a.timeName.compare(b.timeName, Qt::CaseInsensitive) == 0;
}

// An unchecked box becomes an empty string, not "No"; fillFromRow ticks a box for the exact text
// "Yes" and nothing else.
QString yesIf(bool checked)
{
    return checked ? QStringLiteral("Yes") : QString();
}

// Holds the one lookup that all editors share. As a function-local static it is built on first
// use, so it can be set before any dialog exists, whatever the order of static initialisation.
Tfrm_NewEvent::ShownInPartLookup& shownInPartLookup()
{
    static Tfrm_NewEvent::ShownInPartLookup lookup;
    return lookup;
}

const QString kReplaceQuestion =
    QStringLiteral("You already have an event for this date and time. Do you want to replace it?");

} // namespace

// Works on its own copy, so the caller's list stays as it was. With others at 9:00 and 10:00 and
// an event moved from 8:00 to 10:00, the result is the 9:00 row followed by the edited 10:00 row.
// The outcome is not looked at: after a cancel this would append an empty row, so check for Saved
// first.
QList<EventRow> EventEdit::appliedTo(QList<EventRow> others) const
{
    others.removeIf([this](const EventRow& other) { return sameSlot(other, event); });
    others.append(event);
    return others;
}

Tfrm_NewEvent::Tfrm_NewEvent(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_NewEvent"));
    setWindowTitle(QStringLiteral("Event"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its own window only, so the tray and help stay usable.
    setWindowModality(Qt::WindowModal);
    // Has to run before anything touches a field: the edit constructor delegates here and then
    // fills the widgets created by this call.
    build();
    frm_NewEvent = this;
}

Tfrm_NewEvent::Tfrm_NewEvent(const EventRow& event, const QList<EventRow>& others, QWidget* owner)
    : Tfrm_NewEvent(owner)
{
    m_editMode = true;
    m_edited = event;
    m_others = others;
    presetFromRow(event);
    // An empty std::function tests false, so the note stays hidden when no lookup was plugged in.
    if (const auto& lookup = shownInPartLookup(); lookup && lookup(event.dayKey, event.timeName)) {
        lbl_ShownInPart->show();
        // A hidden label takes no room in a layout, so the size fixed in build() left it out and
        // is worked out again. expandedTo takes the larger value per dimension: a hint of 380x310
        // gives 421x310.
        setFixedSize(sizeHint().expandedTo(QSize(421, 293)));
    }
}

void Tfrm_NewEvent::setShownInPartLookup(ShownInPartLookup lookup)
{
    shownInPartLookup() = std::move(lookup);
}

bool Tfrm_NewEvent::isShownInPart() const
{
    // Asks for the label's own hidden flag, because isVisible() would be false until the dialog
    // itself is on screen.
    return !lbl_ShownInPart->isHidden();
}

Tfrm_NewEvent::~Tfrm_NewEvent()
{
    // With two editors open, the older one closing must not clear the pointer to the newer one.
    if (frm_NewEvent == this)
        frm_NewEvent = nullptr;
}

void Tfrm_NewEvent::build()
{
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    oph_Date = new DateEdit(this);
    named(oph_Date, "oph_Date");
    oph_Time = new TimeEdit(this);
    named(oph_Time, "oph_Time");
    txt_Description = new QPlainTextEdit(this);
    named(txt_Description, "txt_Description");
    txt_Description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of typing a tab character into the description.
    txt_Description->setTabChangesFocus(true);
    txt_Location = new QLineEdit(this);
    named(txt_Location, "txt_Location");

    RadioGroup1 = new QGroupBox(QStringLiteral("Frequency"), this);
    named(RadioGroup1, "RadioGroup1");
    m_frequency = new QButtonGroup(this);
    auto* freqLayout = new QVBoxLayout(RadioGroup1);
    const QStringList items = {QStringLiteral("This Day Only"), QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                               QStringLiteral("Yearly")};
    // The button id is the position in items and is cast to and from KeyForm elsewhere, so the
    // order here has to follow that enum. "Weekly" has id 1 and is saved as KeyForm(1).
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items.at(i), RadioGroup1);
        radio->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        m_frequency->addButton(radio, i);
        freqLayout->addWidget(radio);
    }
    // One choice is set from the start, so frequencyIndex() has an id to return even if the user
    // never touches the group.
    m_frequency->button(0)->setChecked(true);

    auto* reminders = new QGroupBox(QStringLiteral("Reminders"), this);
    reminders->setObjectName(QStringLiteral("gbx_Reminders"));
    auto* remLayout = new QVBoxLayout(reminders);
    chk_DayBefore = new QCheckBox(QStringLiteral("Day Before"), reminders);
    chk_WeekBefore = new QCheckBox(QStringLiteral("Week Before"), reminders);
    chk_2WeeksBefore = new QCheckBox(QStringLiteral("2 Weeks Before"), reminders);
    chk_MonthBefore = new QCheckBox(QStringLiteral("Month Before"), reminders);
    named(chk_DayBefore, "chk_DayBefore");
    named(chk_WeekBefore, "chk_WeekBefore");
    named(chk_2WeeksBefore, "chk_2WeeksBefore");
    named(chk_MonthBefore, "chk_MonthBefore");
    for (QCheckBox* c : {chk_DayBefore, chk_WeekBefore, chk_2WeeksBefore, chk_MonthBefore})
        remLayout->addWidget(c);

    Grid2 = new IconPaletteGrid(this, 2);
    named(Grid2, "Grid2");

    lbl_ShownInPart = new QLabel(QStringLiteral("Repeats on the server in a way this calendar shows only in part; "
                                                "a change of its time changes this occurrence only."),
                                 this);
    named(lbl_ShownInPart, "lbl_ShownInPart");
    lbl_ShownInPart->setAccessibleDescription(QStringLiteral("Shown in part"));
    lbl_ShownInPart->setTextFormat(Qt::PlainText);
    lbl_ShownInPart->setWordWrap(true);
    lbl_ShownInPart->hide();

    btn_Help = new QPushButton(QStringLiteral("Help"), this);
    btn_Save = new QPushButton(QStringLiteral("Save"), this);
    btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(btn_Help, "btn_Help");
    named(btn_Save, "btn_Save");
    named(btn_Cancel, "btn_Cancel");
    // No default button: Enter in the description starts a new line.
    for (QPushButton* b : {btn_Help, btn_Save, btn_Cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        // The buddy receives the focus when the label's & shortcut is pressed, such as Alt+D for
        // the date.
        l->setBuddy(buddy);
        return l;
    };

    auto* left = new QGridLayout;
    left->addWidget(label(QStringLiteral("&Date:"), oph_Date), 0, 0);
    left->addWidget(oph_Date, 0, 1);
    left->addWidget(label(QStringLiteral("&Time:"), oph_Time), 0, 2);
    left->addWidget(oph_Time, 0, 3);
    left->addWidget(label(QStringLiteral("D&escription:"), txt_Description), 1, 0, 1, 4);
    left->addWidget(txt_Description, 2, 0, 1, 4);
    left->addWidget(label(QStringLiteral("&Location:"), txt_Location), 3, 0, 1, 4);
    left->addWidget(txt_Location, 4, 0, 1, 4);
    left->addWidget(label(QStringLiteral("&Icon:"), Grid2), 5, 0, 1, 4);
    left->addWidget(Grid2, 6, 0, 1, 4, Qt::AlignLeft);
    // Spare height goes to the description row; the other rows keep their natural height.
    left->setRowStretch(2, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(RadioGroup1);
    right->addWidget(reminders);
    right->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_Help);
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Cancel);

    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(lbl_ShownInPart);
    all->addLayout(buttons);

    connect(btn_Save, &QPushButton::clicked, this, &Tfrm_NewEvent::btn_SaveClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_NewEvent::btn_CancelClick);
    connect(btn_Help, &QPushButton::clicked, this, &Tfrm_NewEvent::btn_HelpClick);

    // A fixed dialog of the design size, or larger when the desktop's font needs it.
    setFixedSize(sizeHint().expandedTo(QSize(421, 293)));
}

void Tfrm_NewEvent::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be hidden and shown again; later shows must not reload the palette, move the
    // focus or undo where the user put the window.
    if (m_shown)
        return;
    m_shown = true;
    LoadImages();
    // Date and time come preset: the user starts with what the event is.
    txt_Description->setFocus();
    // Centres on the area left free by panels. On a free area of 1920x1080 at the origin, a
    // 421x293 dialog moves to 959-210, 539-146, which is 749, 393.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void Tfrm_NewEvent::setIcons(const QList<QImage>& icons)
{
    // Only stored here; the palette takes them when LoadImages runs, and an empty list means the
    // built-in set.
    m_icons = icons;
}

void Tfrm_NewEvent::LoadImages()
{
    // A caller's icons carry the same indexes as the files.
    Grid2->setImages(m_icons.isEmpty() ? IconSet::load() : m_icons);
}

int Tfrm_NewEvent::frequencyIndex() const
{
    return m_frequency->checkedId();
}

void Tfrm_NewEvent::setFrequencyIndex(int index)
{
    // An id without a button yields null, which leaves the current choice as it is. The group is
    // exclusive, so checking one button clears the others.
    if (QAbstractButton* b = m_frequency->button(index))
        b->setChecked(true);
}

void Tfrm_NewEvent::presetMoment(const QDateTime& moment)
{
    // Uses the same format strings as rowFromFields, so a preset left untouched is saved with the
    // same kind of text.
    oph_Date->setText(DateFormats::format(QStringLiteral("ddddd"), moment));
    oph_Time->setText(DateFormats::format(QStringLiteral("t"), moment));
}

void Tfrm_NewEvent::presetDate(const QDate& date)
{
    oph_Date->setText(DateFormats::format(QStringLiteral("ddddd"), date));
}

void Tfrm_NewEvent::presetFromRow(const EventRow& row)
{
    oph_Date->setText(row.dateText);
    oph_Time->setText(row.timeName);
    fillFromRow(row);
}

void Tfrm_NewEvent::fillFromRow(const EventRow& row)
{
    txt_Description->setPlainText(row.description);
    txt_Location->setText(row.location);
    chk_DayBefore->setChecked(row.dayBefore == QLatin1String("Yes"));
    chk_WeekBefore->setChecked(row.weekBefore == QLatin1String("Yes"));
    chk_2WeeksBefore->setChecked(row.twoWeeksBefore == QLatin1String("Yes"));
    chk_MonthBefore->setChecked(row.monthBefore == QLatin1String("Yes"));
    // A key form that does not parse leaves the frequency unchanged, which is "This Day Only" in a
    // fresh editor.
    if (const auto form = keyFormFromText(row.keyForm))
        setFrequencyIndex(int(*form));
    // -1 stands for no icon, so the palette's current selection is left alone.
    if (row.iconIndex != -1)
        Grid2->setCurrentIndex(row.iconIndex);
}

// Date and time texts are formatted anew from the parsed values rather than copied from the
// fields, so different ways of typing one time end up as one time name. That matters because
// sameSlot compares these texts.
std::optional<EventRow> Tfrm_NewEvent::rowFromFields() const
{
    const auto date = oph_Date->date();
    const auto time = oph_Time->time();
    if (!date || !time)
        return std::nullopt;
    const QDateTime when(*date, *time);
    // checkedId() gives -1 when nothing is checked; the bound turns that into 0 before the cast to
    // KeyForm.
    const int freq = qBound(0, frequencyIndex(), 3);
    EventRow row;
    row.timeName = DateFormats::format(QStringLiteral("t"), when);
    row.description = txt_Description->toPlainText();
    row.location = txt_Location->text();
    row.keyForm = keyFormText(KeyForm(freq));
    // The key depends on the frequency as well as the date, so changing only the frequency can
    // move an event to another slot.
    row.dayKey = EventStore::dayKey(*date, KeyForm(freq));
    row.dayBefore = yesIf(chk_DayBefore->isChecked());
    row.weekBefore = yesIf(chk_WeekBefore->isChecked());
    row.twoWeeksBefore = yesIf(chk_2WeeksBefore->isChecked());
    row.monthBefore = yesIf(chk_MonthBefore->isChecked());
    row.dateText = DateFormats::format(QStringLiteral("ddddd"), when);
    row.iconIndex = Grid2->currentIndex();
    return row;
}

// An edited row that would take the day key and time of another event would
// overwrite it at the write-back; the user decides, as for a new event.
bool Tfrm_NewEvent::confirmEditedRow(const EventRow& row)
{
    // The list is asked before the store, since it holds the rows the caller is working with,
    // which the store need not match yet.
    const bool inList = std::any_of(m_others.cbegin(), m_others.cend(),
                                    [&row](const EventRow& other) { return sameSlot(other, row); });
    // The event's own slot is exempt, otherwise saving an edit that kept its date and time would
    // ask about replacing itself. An event moved from 9:00 to 10:00 does ask if the store has a
    // description at 10:00.
    const bool takenElsewhere = !inList && !sameSlot(m_edited, row)
        && !EventStore::eventDescription(row.dayKey, row.timeName).isEmpty();
    if (!inList && !takenElsewhere)
        return true;
    // Yes: the caller's EventEdit::appliedTo drops the rows of the same slot.
    return ShowAppMessage(kReplaceQuestion, MsgIcon::Question, MsgButtons::YesNo, this) == MsgButton::Yes;
}

void Tfrm_NewEvent::btn_SaveClick()
{
    if (!oph_Date->date()) {
        ShowAppMessage(QStringLiteral("Please enter a valid date."), MsgIcon::Information, MsgButtons::Ok, this);
        oph_Date->setFocus();
        return;
    }
    if (!oph_Time->time()) {
        ShowAppMessage(QStringLiteral("Please enter a valid time."), MsgIcon::Information, MsgButtons::Ok, this);
        oph_Time->setFocus();
        return;
    }
    if (txt_Description->toPlainText().isEmpty()) {
        ShowAppMessage(QStringLiteral("You must enter a description before saving this new event."),
                       MsgIcon::Information, MsgButtons::Ok, this);
        txt_Description->setFocus();
        return;
    }
    // Dereferencing the optional relies on the date and time checks above: rowFromFields returns
    // nothing only when one of those two fails to parse.
    const EventRow row = *rowFromFields();
    if (isEditMode()) {
        if (!confirmEditedRow(row))
            return;
    } else {
        // A non-empty stored description is the sign that a slot is taken, which fits the rule
        // above that no event is saved without one.
        if (!EventStore::eventDescription(row.dayKey, row.timeName).isEmpty()
            && ShowAppMessage(kReplaceQuestion, MsgIcon::Question, MsgButtons::YesNo, this) != MsgButton::Yes)
            return;
        // The dialog stays open, so what the user typed is not lost.
        if (!EventStore::writeNewEvent(row)) {
            ShowAppMessage(EventStore::notSavedMessage(), MsgIcon::Warning, MsgButtons::Ok, this);
            return;
        }
    }
    // Has to be set before accept(), which ends the exec() loop in run(); the result is read right
    // after that.
    m_result = EventEdit{EventEdit::Saved, row};
    accept();
}

void Tfrm_NewEvent::btn_CancelClick()
{
    reject();
}

void Tfrm_NewEvent::btn_HelpClick()
{
    ShowHelp(QStringLiteral("Adding Events"));
}

bool Tfrm_NewEvent::runForNewEvent(QWidget* owner, const QDateTime& moment, const QList<QImage>& icons)
{
    auto* dlg = new Tfrm_NewEvent(owner);
    dlg->setIcons(icons);
    dlg->presetMoment(moment);
    // run() deletes the dialog, so dlg must not be used after this call.
    return dlg->run().outcome == EventEdit::Saved;
}

EventEdit Tfrm_NewEvent::run()
{
    // exec() would delete the dialog before its outcome could be read: the
    // deletion it does on close is done here, after the reading.
    QPointer<Tfrm_NewEvent> self(this);
    // Remembers the caller's choice: a dialog whose attribute was switched off beforehand is not
    // deleted here and stays with its owner.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    exec();
    // The owner may be destroyed while the dialog's event loop runs, taking this object with it.
    // No member may be touched then, and the default EventEdit reports Cancelled.
    if (!self)
        return {};
    // Copied out first, because m_result goes away with the object.
    const EventEdit result = m_result;
    if (deleteOnClose)
        delete this;
    return result;
}
