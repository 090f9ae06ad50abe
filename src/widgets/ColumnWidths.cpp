/*
 * Works out column widths for a tree view from its font, style and header, either from sample
 * texts or from the rows it holds.
 */
#include "widgets/ColumnWidths.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

int ColumnWidthForTexts(const QTreeView* view, int column, const QStringList& samples, bool hasIcon)
{
    const QFontMetrics fm = view->fontMetrics();
    QStyle* style = view->style();
    // An item's text sits between focus margins on each side, plus the
    // icon and its gap when there is one.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int text = 0;
    for (const QString& sample : samples)
        text = qMax(text, fm.horizontalAdvance(sample));
    int width = text + 2 * margin + 2 * margin;
    if (hasIcon)
        width += view->iconSize().width() + 2 * margin;
    // The first column also holds the branch marks; room is added for one level.
    if (column == 0 && view->rootIsDecorated())
        width += view->indentation();
    return qMax(width, view->header()->sectionSizeHint(column));
}

void WidenColumnToContents(QTreeView* view, int column)
{
    // sizeHintForColumn() is protected in QTreeView but public in its base class; being virtual,
    // it still runs the tree's version.
    const int needed = qMax(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column), view->header()->sectionSizeHint(column));
    if (needed > view->columnWidth(column))
        view->setColumnWidth(column, needed);
}
