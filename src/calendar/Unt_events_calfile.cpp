// The Events Calendar's commands on the whole event store: save it to a
// calendar file, import one, delete every event.
#include "calendar/CalendarGrid.h"
#include "calendar/EventStore.h"
#include "calendar/Unt_events.h"
#include "common/CalendarFile.h"
#include "common/SettingsStore.h"
#include "widgets/BusyCursor.h"
#include "widgets/Unt_common.h"

#include <QFileInfo>
#include <QLoggingCategory>

// Runs three menu commands over the whole event store: writing it to a .cvc file, reading such a
// file back in, and clearing it. Each calls leaveFloating() first and returns without touching the
// store if the user declines or names no file. Saving and importing hand the same key path to the
// calendar file functions under a busy cursor, then report the outcome. Importing and deleting end
// by bringing the window back in line with the store.
Q_LOGGING_CATEGORY(lcCalendarFile, "chronvale.calendarfile")

namespace {

// Saving and importing both take the path from here, so a file is read into the same part of the
// store it was written from.
QString eventsKeyPath()
{
    return kStoreRoot + EventStore::rootKeyPath();
}

} // namespace

// An empty result means the user cancelled the file dialog or declined to overwrite; callers then
// stop without a message. The iCalendar export asks through this method too, so the suffix is
// passed in, with its dot.
QString Tfrm_Events::askFileToWrite(const QString& caption, const QString& filter, const QString& suffix)
{
    QString fileName = AppServices::instance().getSaveFileName(this, caption, QString(), filter);
    if (fileName.isEmpty())
        return {};
    // "plans" becomes "plans.cvc" when the suffix is ".cvc", while "plans.txt" stays as typed.
    // This has to come before the existence check, so that the overwrite question is about the
    // file that will really be written.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += suffix;
    if (QFileInfo::exists(fileName)
        && ShowAppMessage(fileName + QStringLiteral(" already exists. Do you want to overwrite it?"), MsgIcon::Question,
                          MsgButtons::YesNo, this)
            != MsgButton::Yes)
        return {};
    return fileName;
}

void Tfrm_Events::mnu_SaveCalClick()
{
    leaveFloating();
    const QString fileName = askFileToWrite(QStringLiteral("Enter name for new Calendar Events File"),
                                            QStringLiteral("Calendar File (*.cvc)"), QStringLiteral(".cvc"));
    if (fileName.isEmpty())
        return;
    bool saved = false;
    QString error;
    {
        // The block ends the busy cursor's life before a message box opens.
        BusyCursor busy;
        saved = ExportCalendarFile(eventsKeyPath(), fileName, &error);
    }
    if (saved) {
        ShowAppMessage(QStringLiteral("The Calendar Events file ") + fileName + QStringLiteral(" was created successfully."),
                       MsgIcon::Information, MsgButtons::Ok, this);
    } else {
        qCWarning(lcCalendarFile) << error;
        ShowAppMessage(QStringLiteral("An error occurred while trying to write to ") + fileName
                           + QStringLiteral(". Make sure the disk is not full or write protected."),
                       MsgIcon::Warning, MsgButtons::Ok, this);
    }
}

void Tfrm_Events::mnu_ImportCalClick()
{
    leaveFloating();
    if (ShowAppMessage(QStringLiteral("This will overwrite any matching Calendar events.\n\r\n\r"
                                      "To continue, click Yes below, and select the Calendar file you wish to import."),
                       MsgIcon::Question, MsgButtons::YesNo, this)
        != MsgButton::Yes)
        return;
    QString fileName =
        AppServices::instance().getOpenFileName(this, QString(), QString(), QStringLiteral("Calendar Files (*.cvc)"));
    if (fileName.isEmpty())
        return;
    // A name is completed only if no such file exists as typed: "plans" means the file "plans" if
    // there is one, otherwise "plans.cvc".
    if (!QFileInfo::exists(fileName) && QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".cvc");
    bool imported = false;
    QString error;
    {
        BusyCursor busy;
        imported = ImportCalendarFile(eventsKeyPath(), fileName, &error);
    }
    if (imported) {
        ShowAppMessage(QStringLiteral("The Calendar Events file ") + fileName + QStringLiteral(" was imported."),
                       MsgIcon::Information, MsgButtons::Ok, this);
    } else {
        qCWarning(lcCalendarFile) << error;
        ShowAppMessage(QStringLiteral("An error occurred trying to import the specified file."), MsgIcon::Information,
                       MsgButtons::Ok, this);
    }
    // The grid's marks come from the store again. So does the day list: a
    // later write-back of the day from stale rows would drop imported events.
    Grid1->update();
    LoadDayList();
}

void Tfrm_Events::mnu_DeleteCalClick()
{
    leaveFloating();
    if (ShowAppMessage(QStringLiteral("Delete all Calendar Events? Click Yes to confirm."), MsgIcon::Question,
                       MsgButtons::YesNo, this)
        != MsgButton::Yes)
        return;
    if (!EventStore::clearAll())
        ShowAppMessage(QStringLiteral("The Calendar Events could not be deleted. Make sure the disk is not full or "
                                      "write protected, then try again."),
                       MsgIcon::Warning, MsgButtons::Ok, this);
    // Reached after a failed delete as well.
    UpdateCalendar();
}
