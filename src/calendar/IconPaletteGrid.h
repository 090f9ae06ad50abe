#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>

// The icon palette: 11 columns by 10 rows of 18-pixel cells with grid lines
// and a vertical scroll bar; the current cell is the chosen icon index.
class IconPaletteGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit IconPaletteGrid(QWidget* parent = nullptr, int visibleRows = 2);

    void setImages(const QList<QImage>& images);
    const QList<QImage>& images() const { return m_images; }
    int imageCount() const { return m_images.size(); }

    int currentIndex() const { return m_current; }
    // Out-of-range indexes are ignored.
    void setCurrentIndex(int index);
    int currentRow() const;
    int currentColumn() const;

    // A cell's rectangle in the viewport, scrolling included.
    QRect cellRect(int index) const;
    int indexAt(const QPoint& viewportPos) const; // -1 outside the cells

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void ensureVisible(int index);

    QList<QImage> m_images;
    int m_current = 0;
    int m_visibleRows;
};
