#pragma once

#include "calendar/EventStore.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>

class DateEdit;
class IconPaletteGrid;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TimeEdit;

// The row an edit works on: a position in a day list. Edit mode replaces that
// row of the list; it writes nothing to the store.
struct DayListRow
{
    QList<EventRow>* rows = nullptr;
    int index = -1;
    bool isValid() const { return rows && index >= 0 && index < rows->size(); }
};

// The event editor. New mode writes the event into the store; edit mode
// replaces the edited row of a day list, which its window then writes back.
class Tfrm_NewEvent : public QDialog
{
    Q_OBJECT

public:
    // New mode.
    explicit Tfrm_NewEvent(QWidget* owner = nullptr);
    // Edit mode when the row is valid, new mode otherwise.
    Tfrm_NewEvent(DayListRow editedRow, QWidget* owner);
    ~Tfrm_NewEvent() override;

    // The tray's "New Event...": a new editor with its date and time fields
    // set to the moment given, shown modally; true when the event was stored.
    static bool runForNewEvent(QWidget* owner, const QDateTime& moment, const QList<QImage>& icons = {});

    // The palette's pictures, by icon index; without them the editor loads the set.
    void setIcons(const QList<QImage>& icons);

    bool isEditMode() const { return m_edited.isValid(); }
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
    QPushButton* btn_Help = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    bool confirmEditedRow(const EventRow& row);

    DayListRow m_edited;
    QList<QImage> m_icons;
    QButtonGroup* m_frequency = nullptr;
    bool m_shown = false;
};

// The editor created last, or nullptr.
extern Tfrm_NewEvent* frm_NewEvent;
