#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Draws the cells of a report list as the day list shows them: grid lines
// along the right and bottom edge of every cell, and in the first column room
// for the small icon on rows without one, so that the texts line up.
class ReportListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor lineColor() { return QColor(192, 192, 192); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
