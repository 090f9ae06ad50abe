#pragma once

// Accessible interfaces Qt cannot choose by itself: a top-level window made
// from a plain QWidget would otherwise read as a generic "client" (a "filler"
// to screen readers). Call once after the application object exists.
void InstallAccessibility();

class QCalendarWidget;

// Names the parts of a month calendar that Qt leaves unnamed (the arrows, the
// day table) and lets Tab reach its navigation buttons.
void NameCalendarParts(QCalendarWidget* calendar);
