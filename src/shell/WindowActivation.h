#pragma once

#include <QByteArray>

// Brings the top-level window whose X11 class (the second part of WM_CLASS) is
// the given name to the foreground. Returns false when there is no such window
// or the desktop does not let a program find windows by class (not X11).
bool ActivateWindowOfClass(const QByteArray& className);
