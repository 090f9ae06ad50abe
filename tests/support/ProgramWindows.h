/*
 * Pairs a label with a factory for each window, in one table that a test can loop over. No window
 * is made until a factory is called. Each call runs new again and returns a raw pointer that the
 * table does not keep, so its deletion is up to the caller.
 */
#pragma once

// Every window and dialog of the program, made alone, for tests that check
// all of them (plain-text labels, accessible names).

#include "about/Unt_about.h"
#include "alarms/Unt_alarms.h"
#include "alarms/Unt_zones.h"
#include "calendar/Unt_calprefs.h"
#include "calendar/Unt_eventprint.h"
#include "calendar/Unt_events.h"
#include "calendar/Unt_newevent.h"
#include "holidays/Unt_holidays.h"
#include "holidays/Unt_newholiday.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_chronvaleprefs.h"
#include "shell/Unt_missedalarms.h"
#include "shell/Unt_reminder.h"
#include "sync/Unt_syncpage.h"
#include "tasks/Unt_task.h"
#include "widgets/HelpViewer.h"

#include <QList>

#include <functional>
#include <utility>

namespace ProgramWindows {

using Factory = std::function<QWidget*()>;

// Being inline, the function has one static list for the whole program, built at the first call.
// The labels are string literals, so their pointers stay valid.
inline const QList<std::pair<const char*, Factory>>& all()
{
    // A new window needs an entry here to be met by tests that loop over the list. Where a
    // constructor wants more than the null pointer, the entry supplies sample values, as "Print
    // Event Options" does with its fixed date.
    static const QList<std::pair<const char*, Factory>> windows = {
        {"Events Calendar", [] { return new Tfrm_Events(nullptr); }},
        {"event editor", [] { return new Tfrm_NewEvent(nullptr); }},
        {"Calendar Preferences", [] { return new Tfrm_CalPrefs(nullptr); }},
        {"Print Event Options", [] { return new Tfrm_EventPrint(nullptr, QDate(2003, 1, 14), {}, true); }},
        {"Holiday Editor", [] { return new Tfrm_Holidays(nullptr); }},
        {"Add New Holiday", [] { return new Tfrm_NewHoliday(nullptr); }},
        {"Alarm Manager", [] { return new Tfrm_Alarms(nullptr); }},
        {"Zones", [] { return new Tfrm_Zones(nullptr); }},
        {"alarm", [] { return new Tfrm_Alarm(nullptr); }},
        {"reminder", [] { return new Tfrm_Reminder(nullptr); }},
        {"missed alarms", [] { return new Tfrm_MissedAlarms(nullptr); }},
        {"Preferences", [] { return new Tfrm_ChronvalePrefs(nullptr); }},
        {"Task Lists", [] { return new Tfrm_Task(nullptr); }},
        {"About", [] { return new Tfrm_About(nullptr); }},
        {"help", [] { return new HelpViewer(nullptr); }},
        {"Calendar Sync", [] { return new Tfrm_SyncPage(nullptr); }},
    };
    return windows;
}

} // namespace ProgramWindows
