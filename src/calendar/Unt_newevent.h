#pragma once

#include <QDateTime>
#include <QDialog>

// The event editor, in new and edit mode.
class Tfrm_NewEvent : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_NewEvent(QWidget* owner = nullptr);

    // The tray's "New Event...": a new editor with its date and time fields
    // set to the moment given, shown modally.
    static void runForNewEvent(QWidget* owner, const QDateTime& moment);
};

// The editor created last, or nullptr.
extern Tfrm_NewEvent* frm_NewEvent;
