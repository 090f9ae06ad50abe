#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QPushButton;

// A client area whose children sit at design positions and follow the edges
// they are anchored to: anchored left and right, a child stretches with the
// area's width; anchored right only, it moves with the right edge; likewise
// for top and bottom. Design positions are in pixels of the old 8-point
// layout and grow with the area's font, so every caption keeps its room.
class AnchoredArea : public QWidget
{
public:
    enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    AnchoredArea(const QSize& designSize, QWidget* parent);

    void place(QWidget* child, const QRect& design, int anchors);
    // A push button of this area, named for tests and automation.
    QPushButton* addButton(const char* name, const QString& caption);
    // A design size in this area's font (never smaller than the design).
    QSize scaled(const QSize& design) const;
    int scaled(int design) const;
    double scale() const;
    // Run after every layout pass (the window's resize handler).
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item
    {
        QWidget* child;
        QRect design;
        int anchors;
    };
    QSize m_design;
    QList<Item> m_items;
};
