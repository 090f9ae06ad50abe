/*
 * Keeps a list of children with their design rectangles and sets their geometry anew on each
 * resize. Because the sums start from the design and not from the current geometry, rounding does
 * not build up.
 */
#include "widgets/AnchoredArea.h"

#include "widgets/DesignScale.h"

#include <QPushButton>

AnchoredArea::AnchoredArea(const QSize& designSize, QWidget* parent) : QWidget(parent), m_design(designSize)
{
}

void AnchoredArea::place(QWidget* child, const QRect& design, int anchors)
{
    // Only recorded here; the child is moved at the next resize.
    m_items.append({child, design, anchors});
}

double AnchoredArea::scale() const
{
    return DesignScale(this);
}

int AnchoredArea::scaled(int design) const
{
    return qRound(design * scale());
}

QSize AnchoredArea::scaled(const QSize& design) const
{
    return QSize(scaled(design.width()), scaled(design.height()));
}

void AnchoredArea::resizeEvent(QResizeEvent*)
{
    const QSize design = scaled(m_design);
    const int dw = width() - design.width();
    const int dh = height() - design.height();
    for (const Item& it : m_items) {
        const QPoint topLeft(scaled(it.design.x()), scaled(it.design.y()));
        // Both corners are scaled, not the size, so neighbours still meet: at scale 1.5, x 3 with
        // width 3 runs from 5 to 9, where a child at x 6 begins.
        const QPoint bottomRight(scaled(it.design.x() + it.design.width()), scaled(it.design.y() + it.design.height()));
        QRect r(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
        if ((it.anchors & Left) && (it.anchors & Right))
            r.setWidth(r.width() + dw);
        else if (it.anchors & Right)
            r.translate(dw, 0);
        if ((it.anchors & Top) && (it.anchors & Bottom))
            r.setHeight(r.height() + dh);
        else if (it.anchors & Bottom)
            r.translate(0, dh);
        // dw and dh are negative when the area is smaller than its scaled design.
        r.setWidth(qMax(0, r.width()));
        r.setHeight(qMax(0, r.height()));
        it.child->setGeometry(r);
    }
    if (onResize)
        onResize();
}

QPushButton* AnchoredArea::addButton(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    return b;
}
