#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// Sets the computer's clock. One replaceable service: tests install a
// recorder, so no test ever touches the real clock.
class SystemClockSetter
{
public:
    struct Outcome
    {
        bool ok = false;
        QString error; // why the clock was not set, in words for the user
    };

    virtual ~SystemClockSetter();
    virtual Outcome setUtc(const QDateTime& utc) = 0;

    // The desktop's way unless replaced: the time service over the system
    // D-Bus, which asks for an administrator's password where needed.
    static SystemClockSetter& instance();
    // Takes ownership; an empty pointer restores the desktop's way.
    static void setInstance(std::unique_ptr<SystemClockSetter> setter);
};
