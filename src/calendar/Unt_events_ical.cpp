// The Events Calendar's iCalendar commands: export the calendar for other
// calendar programs, import their files.
#include "calendar/CalendarGrid.h"
#include "calendar/ICalendar.h"
#include "calendar/Unt_events.h"
#include "widgets/BusyCursor.h"
#include "widgets/Unt_common.h"

#include <QFileInfo>

namespace {

// Writes the calendar to an .ics file and reads one in, leaving the conversion to the ICalendar
// functions. Both commands ask for a file name, stop quietly if there is none, convert under a
// busy cursor and then show the summary or an error. Importing also repaints the grid and reloads
// the day list.
const QString kIcsFilter = QStringLiteral("iCalendar Files (*.ics)");

} // namespace

void Tfrm_Events::mnu_ExportIcsClick()
{
    leaveFloating();
    const QString fileName = askFileToWrite(QStringLiteral("Export to iCalendar"), kIcsFilter, QStringLiteral(".ics"));
    if (fileName.isEmpty())
        return;
    ICalendar::ExportSummary summary;
    QString error;
    bool saved = false;
    {
        BusyCursor busy;
        saved = ICalendar::exportFile(fileName, &summary, &error);
    }
    // Two failures are told apart: for an unreadable store the exporter's own error text is shown,
    // while any other failure is put down to the disk.
    if (saved)
        ShowAppMessage(summary.text(fileName), MsgIcon::Information, MsgButtons::Ok, this);
    else if (summary.storeUnreadable)
        ShowAppMessage(error, MsgIcon::Warning, MsgButtons::Ok, this);
    else
        ShowAppMessage(QStringLiteral("An error occurred while trying to write to ") + fileName
                           + QStringLiteral(". Make sure the disk is not full or write protected."),
                       MsgIcon::Warning, MsgButtons::Ok, this);
}

void Tfrm_Events::mnu_ImportIcsClick()
{
    leaveFloating();
    // The name is used as the dialog returns it; unlike mnu_ImportCalClick, no suffix is added.
    const QString fileName =
        AppServices::instance().getOpenFileName(this, QStringLiteral("Import from iCalendar"), QString(), kIcsFilter);
    if (fileName.isEmpty())
        return;
    ICalendar::ImportSummary summary;
    QString error;
    bool imported = false;
    {
        BusyCursor busy;
        imported = ICalendar::importFile(fileName, &summary, &error);
    }
    if (imported)
        ShowAppMessage(summary.text(fileName), MsgIcon::Information, MsgButtons::Ok, this);
    else
        ShowAppMessage(error, MsgIcon::Warning, MsgButtons::Ok, this);
    // A later write-back of the day from stale rows would drop imported events.
    Grid1->update();
    // Runs after a failed import too.
    LoadDayList();
}
