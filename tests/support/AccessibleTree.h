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

class QMenu;

// The names of a menu's items as a screen reader reads them; empty when the
// menu does not read as a menu.
QStringList AccessibleMenuItems(QMenu* menu);
// The same names from the menu's actions ("&" marks dropped).
QStringList MenuItemTexts(QMenu* menu);
