#pragma once

#include <QAccessible>
#include <QStringList>

class QWidget;

// Walks a window's accessible tree as a screen reader sees it and lists what
// its user could not get at: a focusable control without a name, a window
// without a title or with a generic role. Empty when nothing is wrong.
QStringList AccessibilityProblems(QWidget* window);

// A short readable form of one node ("PushButton \"Close\" btn_Close").
QString DescribeAccessible(QAccessibleInterface* iface);
