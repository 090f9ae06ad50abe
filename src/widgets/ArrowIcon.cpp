/*
 * Draws one or two dark triangles on a transparent pixmap, pointing right or left, and returns
 * them as an icon.
 */
#include "widgets/ArrowIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

QIcon arrowIcon(bool forward, bool twice)
{
    QPixmap pm(14, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    const int count = twice ? 2 : 1;
    // Triangles are 5 wide: a pair covers x 2 to 12, a single one 4 to 9.
    const int start = twice ? 2 : 4;
    for (int i = 0; i < count; ++i) {
        const int x = start + i * 5;
        QPolygon tri;
        if (forward)
            tri << QPoint(x, 1) << QPoint(x + 5, 5) << QPoint(x, 9);
        else
            tri << QPoint(x + 5, 1) << QPoint(x, 5) << QPoint(x + 5, 9);
        p.drawPolygon(tri);
    }
    return QIcon(pm);
}
