/*
 * Enlarges hand-placed layouts by the ratio of the widget's font height to the design's line
 * height. ScaleDesignGeometry() multiplies the current geometry, so a second call on the same
 * window would enlarge it again.
 */
#include "widgets/DesignScale.h"

#include <QFrame>
#include <QGroupBox>
#include <QLayout>
#include <QWidget>

namespace {

// The line height of the 8-point face the designs were drawn for.
constexpr int kDesignLineHeight = 13;

QRect scaledRect(const QRect& r, double s)
{
    const QPoint topLeft(qRound(r.x() * s), qRound(r.y() * s));
    // The far edge is scaled and rounded by itself, so rectangles that touch in the design still
    // touch afterwards.
    const QPoint end(qRound((r.x() + r.width()) * s), qRound((r.y() + r.height()) * s));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}

void scaleChildren(QWidget* parent, double s)
{
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // A child that is a window of its own is not part of this layout.
        if (child->isWindow())
            continue;
        child->setGeometry(scaledRect(child->geometry(), s));
        // Plain panels and groups hold hand-placed children of their own; any
        // other widget lays out its parts itself.
        const bool container = child->metaObject() == &QWidget::staticMetaObject
                               || child->metaObject() == &QFrame::staticMetaObject
                               || child->metaObject() == &QGroupBox::staticMetaObject;
        // The class test above is exact, so subclasses of these containers are not entered.
        if (container && !child->layout())
            scaleChildren(child, s);
    }
}

} // namespace

double DesignScale(const QWidget* widget)
{
    // A 26-pixel line gives 2.0; an 11-pixel line gives 1.0, not a reduction.
    return qMax(1.0, double(widget->fontMetrics().height()) / kDesignLineHeight);
}

int DesignScaled(const QWidget* widget, int design)
{
    return qRound(design * DesignScale(widget));
}

void ScaleDesignGeometry(QWidget* window)
{
    const double s = DesignScale(window);
    if (s == 1.0)
        return;
    const QSize size(qRound(window->width() * s), qRound(window->height() * s));
    // Equal limits mean a fixed size, and resize() alone could not go past them.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
    scaleChildren(window, s);
}
