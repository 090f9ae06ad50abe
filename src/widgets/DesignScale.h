#pragma once

class QWidget;

// Window layouts are drawn in pixels for an 8-point face. These grow them
// with the widget's own font, so every caption keeps its room at any
// desktop font size or screen scale, and the layout stays as drawn.

// How much the design grows for this widget's font (never below 1).
double DesignScale(const QWidget* widget);
// A design length in this widget's font.
int DesignScaled(const QWidget* widget, int design);

// Scales the window's size and every child's design position and size, for
// windows that place their children by hand (no layouts). A fixed-size window
// stays fixed-size.
void ScaleDesignGeometry(QWidget* window);
