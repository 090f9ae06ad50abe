#pragma once

#include "calendar/GridAccessible.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>

// The icon palette: 11 columns by 10 rows of 18-pixel cells with grid lines
// and a vertical scroll bar; the current cell is the chosen icon index.
// Screen readers see a table of icon names.
class IconPaletteGrid : public QAbstractScrollArea, public AccessibleGrid
{
    Q_OBJECT

public:
    explicit IconPaletteGrid(QWidget* parent = nullptr, int visibleRows = 2);

    void setImages(const QList<QImage>& images);
    const QList<QImage>& images() const { return m_images; }

    int currentIndex() const { return m_current; }
    // Out-of-range indexes are ignored.
    void setCurrentIndex(int index);
    int currentRow() const;
    int currentColumn() const;

    // A cell's rectangle in the viewport, scrolling included.
    QRect cellRect(int index) const;
    int indexAt(const QPoint& viewportPos) const; // -1 outside the cells

    QSize sizeHint() const override;
    // The tallest height up to the given one that shows only whole rows.
    int wholeRowsHeight(int height) const;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // "No icon" for cell 0, the picture's name, "Empty" past the loaded set.
    QString cellName(int index) const;

    int accessibleRowCount() const override;
    int accessibleColumnCount() const override;
    QString accessibleColumnHeader(int) const override { return QString(); }
    QString accessibleCellName(int row, int column) const override;
    QRect accessibleCellRect(int row, int column) const override;
    int accessibleCurrentRow() const override { return currentRow(); }
    int accessibleCurrentColumn() const override { return currentColumn(); }
    void accessiblePress(int row, int column) override;

signals:
    void currentChanged(int index);
    // The user chose the current cell from the keyboard (Enter, Space) or
    // through a screen reader's press action.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void ensureVisible(int index);

    QList<QImage> m_images;
    int m_current = 0;
    int m_visibleRows;
};
