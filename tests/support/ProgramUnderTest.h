#pragma once

#include "common/Settings.h"
#include "shell/Unt_main.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

// For tests that run the program's main object: the tray is there and the
// calendar does not open at start.
inline void prepareProgram()
{
    TClass_Chronvale::setTrayAvailableProbe([] { return true; });
    WriteSetting("Preferences", "Open Calendar", "No");
}

// Ends the main object with every window it made and gives the tray probe
// back, also after a test that stopped half way.
inline void endProgram(std::unique_ptr<TClass_Chronvale>& main)
{
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TClass_Chronvale::setTrayAvailableProbe({});
}
