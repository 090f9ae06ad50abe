#pragma once

#include <QIcon>

// A small arrow picture for the step buttons of the calendars; two arrows
// for a year step.
QIcon arrowIcon(bool forward, bool twice);
