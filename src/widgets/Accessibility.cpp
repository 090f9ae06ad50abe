#include "widgets/Accessibility.h"

#include "widgets/ToolForm.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QToolButton>
#include <QWidget>

namespace {

QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QMetaObject* meta = object->metaObject();
    // Asked once per class from the most derived up; answer only that first
    // question, for our own windows that derive straight from QWidget or
    // through ToolForm.
    const QMetaObject* base = meta->superClass();
    if (className != QLatin1String(meta->className())
        || (base != &QWidget::staticMetaObject && base != &ToolForm::staticMetaObject))
        return nullptr;
    // Qt's own window classes (a popup QMenu, a QDialog) keep Qt's
    // interfaces, which list their items.
    if (className.startsWith(QLatin1Char('Q')) && meta != &QWidget::staticMetaObject)
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void NameCalendarParts(QCalendarWidget* calendar)
{
    const std::pair<const char*, QString> parts[] = {
        {"qt_calendar_prevmonth", QStringLiteral("Previous month")},
        {"qt_calendar_nextmonth", QStringLiteral("Next month")},
        {"qt_calendar_monthbutton", QString()},
        {"qt_calendar_yearbutton", QString()},
    };
    for (const auto& [name, caption] : parts) {
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(name))) {
            if (!caption.isEmpty())
                button->setAccessibleName(caption);
            button->setFocusPolicy(Qt::TabFocus);
        }
    }
    if (auto* days = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"))) {
        const QString name = calendar->accessibleName();
        days->setAccessibleName(name.isEmpty() ? QStringLiteral("Days") : name);
    }
}

void InstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(windowFactory);
}
