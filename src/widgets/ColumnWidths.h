#pragma once

#include <QStringList>

class QTreeView;

// Column widths from the view's font rather than fixed pixels, so a list keeps
// its layout at any desktop font size or scale.

// The width a column needs to show each sample text in full, beside an icon
// when hasIcon (the view's icon size), and its header's caption.
int ColumnWidthForTexts(const QTreeView* view, int column, const QStringList& samples, bool hasIcon = false);

// Widens a column to its caption and its rows' texts; never narrows it.
void WidenColumnToContents(QTreeView* view, int column);
