#pragma once

#include "calendar/EventStore.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>

#include <functional>

class DateEdit;
class IconPaletteGrid;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TimeEdit;

// What the editor ended with: the event as saved, or nothing saved.
struct EventEdit
{
    enum Outcome { Saved, Cancelled };
    Outcome outcome = Cancelled;
    EventRow event;

    // A day list after a saved edit of one of its rows: others are the list's
    // rows but the edited one. A row whose day key and time the event took
    // gives way (the editor asked), and the event goes last.
    QList<EventRow> appliedTo(QList<EventRow> others) const;
};

// The event editor. New mode writes the event into the store; edit mode
// returns the edited event, which its window then writes back with its day.
class Tfrm_NewEvent : public QDialog
{
    Q_OBJECT

public:
    // New mode.
    explicit Tfrm_NewEvent(QWidget* owner = nullptr);
    // Edit mode: the fields show the event. others are the rest of the day
    // list it is edited in; taking the day key and time of one of them asks
    // first, as taking that of a stored event does.
    Tfrm_NewEvent(const EventRow& event, const QList<EventRow>& others, QWidget* owner);
    ~Tfrm_NewEvent() override;

    // The tray's "New Event...": a new editor with its date and time fields
    // set to the moment given, shown modally; true when the event was stored.
    static bool runForNewEvent(QWidget* owner, const QDateTime& moment, const QList<QImage>& icons = {});

    // Shows the editor modally; it is deleted when it closes.
    EventEdit run();
    // The outcome so far: Saved once Save went through.
    const EventEdit& editResult() const { return m_result; }

    // Whether a stored event (day key, time name) stands for a repeating
    // server event that this calendar shows only in part; calendar sync
    // plugs the answer in. Without one, no event is.
    using ShownInPartLookup = std::function<bool(const QString& dayKey, const QString& timeName)>;
    static void setShownInPartLookup(ShownInPartLookup lookup);
    bool isShownInPart() const;

    // The palette's pictures, by icon index; without them the editor loads the set.
    void setIcons(const QList<QImage>& icons);

    bool isEditMode() const { return m_editMode; }
    // Date and time fields.
    void presetMoment(const QDateTime& moment);
    void presetDate(const QDate& date);
    // Every field from a row: its date and time texts as they are, and what fillFromRow fills.
    void presetFromRow(const EventRow& row);
    // Description, location, reminders, frequency and icon from a row.
    void fillFromRow(const EventRow& row);

    int frequencyIndex() const;
    void setFrequencyIndex(int index);
    // The event row the fields describe, or nothing when the date or time
    // does not read.
    std::optional<EventRow> rowFromFields() const;

    void btn_SaveClick();
    void btn_CancelClick();
    void btn_HelpClick();
    void LoadImages();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    bool confirmEditedRow(const EventRow& row);

    DateEdit* oph_Date = nullptr;
    TimeEdit* oph_Time = nullptr;
    QPlainTextEdit* txt_Description = nullptr;
    QLineEdit* txt_Location = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QCheckBox* chk_DayBefore = nullptr;
    QCheckBox* chk_WeekBefore = nullptr;
    QCheckBox* chk_2WeeksBefore = nullptr;
    QCheckBox* chk_MonthBefore = nullptr;
    IconPaletteGrid* Grid2 = nullptr;
    QLabel* lbl_ShownInPart = nullptr;
    QPushButton* btn_Help = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_Cancel = nullptr;

    bool m_editMode = false;
    EventRow m_edited;
    QList<EventRow> m_others;
    EventEdit m_result;
    QList<QImage> m_icons;
    QButtonGroup* m_frequency = nullptr;
    bool m_shown = false;
};

// The editor created last, or nullptr.
extern Tfrm_NewEvent* frm_NewEvent;
