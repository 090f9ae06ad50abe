/*
 * Gives a libical component a single owner that frees it, turns the library's fatal errors off
 * once for the process, and holds small helpers for the names of UTC and for counted nouns.
 */
#pragma once

// The iCalendar library as the export and the import use it.
#include <QByteArray>
#include <QString>

#include <libical/ical.h>

#include <memory>

namespace ICalendarLibrary {

struct ComponentDeleter
{
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

inline void setUpLibrary()
{
    // A static's initialiser runs once even when threads arrive together, so repeated calls are
    // harmless.
    static const bool done = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)done;
}

inline bool isUtcName(const QByteArray& name)
{
    return name == "UTC" || name == "Etc/UTC" || name == "Etc/Universal" || name == "Universal" || name == "Zulu"
        || name == "Etc/Zulu" || name == "GMT" || name == "Etc/GMT";
}

// "1 event", "2 events".
inline QString counted(int n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace ICalendarLibrary
