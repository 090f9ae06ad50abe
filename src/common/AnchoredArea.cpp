/*
 * Lays out children from design-time rectangles: place() records them, and each resize recomputes
 * every geometry from the original, so rounding or clamping never accumulates.
 */
#include "common/AnchoredArea.h"

AnchoredArea::AnchoredArea(const QSize& designSize, QWidget* parent) : QWidget(parent), m_design(designSize)
{
}

void AnchoredArea::place(QWidget* child, const QRect& design, int anchors)
{
    m_items.append({child, design, anchors});
}

void AnchoredArea::resizeEvent(QResizeEvent*)
{
    const int dw = width() - m_design.width();
    const int dh = height() - m_design.height();
    for (const Item& it : m_items) {
        QRect r = it.design;
        // With a design width of 400 and an actual 500, dw is 100: both anchors widen 80 to 180,
        // Right alone shifts x.
        if ((it.anchors & Left) && (it.anchors & Right))
            r.setWidth(r.width() + dw);
        else if (it.anchors & Right)
            r.translate(dw, 0);
        if ((it.anchors & Top) && (it.anchors & Bottom))
            r.setHeight(r.height() + dh);
        else if (it.anchors & Bottom)
            r.translate(0, dh);
        r.setWidth(qMax(0, r.width()));
        r.setHeight(qMax(0, r.height()));
        it.child->setGeometry(r);
    }
    if (onResize)
        onResize();
}
