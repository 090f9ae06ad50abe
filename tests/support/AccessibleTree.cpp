/*
 * Turns a widget's accessible interface into lists of strings that a test can compare or print.
 * AccessibilityProblems checks the top node's role and title itself, then hands the same node to
 * walk, which goes down the tree depth first and appends to the same list. DescribeAccessible
 * gives the text that identifies a node in a finding. The two menu functions draw up a list from
 * the accessible side and one from the actions, so a test can hold one against the other.
 */
#include "support/AccessibleTree.h"

#include <QAction>
#include <QMenu>
#include <QMetaEnum>
#include <QWidget>

namespace {

bool isWindowRole(QAccessible::Role role)
{
    return role == QAccessible::Window || role == QAccessible::Dialog || role == QAccessible::AlertMessage;
}

// Rows and cells of item views carry their own text, which may rightly be
// empty (an event without a location): only the views themselves and the
// controls around them must be named.
bool isItem(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Cell:
    case QAccessible::Row:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::ColumnHeader:
    case QAccessible::RowHeader:
        return true;
    default:
        return false;
    }
}

// Controls a user acts on: each needs a name, and the keyboard must reach it.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
        return true;
    default:
        return false;
    }
}

// path holds the descriptions of the ancestors joined by " / ", so a finding deep inside reads
// from the window down to the node. An invisible node ends the descent together with what lies
// below it, and the depth limit stops a tree that loops back on itself.
void walk(QAccessibleInterface* iface, const QString& path, int depth, QStringList& problems)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    const QString here = path.isEmpty() ? DescribeAccessible(iface) : path + " / " + DescribeAccessible(iface);
    const QAccessible::Role role = iface->role();
    const bool unnamed = iface->text(QAccessible::Name).trimmed().isEmpty();
    // A focusable node needs a name whatever its role, items apart; a control needs one even when
    // it cannot take the focus. A name made of blanks counts as none.
    if (unnamed && !isItem(role) && (state.focusable || isControl(role)))
        problems << here + (state.focusable ? ": takes the focus but has no name" : ": has no name");
    // A disabled control may be out of the keyboard's reach. An enabled one that is both unnamed
    // and unreachable gives two findings.
    if (isControl(role) && !state.focusable && !state.disabled)
        problems << here + ": the keyboard cannot reach it";
    // The depth test lets the starting window through, as it is a window too. A nested window has
    // had its own node checked above; only its children are left out.
    if (depth > 0 && iface->object() && iface->object()->isWidgetType()
        && static_cast<QWidget*>(iface->object())->isWindow())
        return; // a window of its own is walked on its own
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), here, depth + 1, problems);
}

} // namespace

QString DescribeAccessible(QAccessibleInterface* iface)
{
    // valueToKey gives null for a role without an enum key, such as a custom one; the number is
    // shown then.
    const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(iface->role());
    QString text = role ? QString::fromLatin1(role) : QString::number(iface->role());
    text += " \"" + iface->text(QAccessible::Name) + "\"";
    if (iface->object() && !iface->object()->objectName().isEmpty())
        text += " " + iface->object()->objectName();
    return text;
}

QStringList AccessibilityProblems(QWidget* window)
{
    QStringList problems;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
    if (!iface)
        return {QStringLiteral("the window has no accessible interface")};
    if (!isWindowRole(iface->role()))
        problems << DescribeAccessible(iface) + ": a window with a generic role";
    if (iface->text(QAccessible::Name).trimmed().isEmpty())
        problems << DescribeAccessible(iface) + ": a window without a title";
    walk(iface, QString(), 0, problems);
    return problems;
}

QStringList AccessibleMenuItems(QMenu* menu)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    if (!iface || iface->role() != QAccessible::PopupMenu)
        return {};
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* item = iface->child(i);
        // An absent child still takes its place, so later names keep their positions.
        names << (item ? item->text(QAccessible::Name) : QStringLiteral("<no item>"));
    }
    return names;
}

QStringList MenuItemTexts(QMenu* menu)
{
    QStringList names;
    // Separators are actions too and take a place in the list with their own text.
    for (QAction* action : menu->actions())
        names << QString(action->text()).remove(QLatin1Char('&'));
    return names;
}
