#pragma once

#include <QStringList>

class QWidget;

// Walks a window's visible texts and lists each one its widget cuts short:
// labels, buttons, check boxes, radio buttons, line edits, the header
// sections of item views and the item texts of their visible columns, and
// a child that reaches outside its parent. Measured with the widget's own
// QFontMetrics against its contents rectangle. Empty when everything fits.
QStringList TextFitProblems(QWidget* window);
