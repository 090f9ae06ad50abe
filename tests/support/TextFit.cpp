/*
 * Compares the size each visible text needs, from font metrics, with the room the widget's style
 * or contents rectangle leaves for it, and collects one line of text per shortfall. The entry
 * point at the end visits all descendants of a window, checks their placement and then hands each
 * to the check for its kind; these share the measuring and reporting helpers and append to one
 * list. Sizes come from the live layout, so the window must be shown and laid out first: hidden
 * widgets are skipped, and an unshown window yields an empty list.
 */
#include "support/TextFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QTreeView>

namespace {

// Names a widget by its object name, or its class when it has none, behind its nearest named
// ancestor: an unnamed QLabel on "pageGeneral" reads "pageGeneral/QLabel". Qt's internal "qt_"
// names are passed over, and the search stops short of the window itself.
QString describe(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name = p->objectName() + QLatin1Char('/') + name;
            break;
        }
    return name;
}

QString problem(const QWidget* w, const QString& text, const QSize& need, const QSize& room)
{
    return QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
        .arg(describe(w), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

// One line's width and height, or a wrapped text's height at the given width.
QSize textSize(const QFontMetrics& fm, const QString& text, int wrapWidth = -1)
{
    // The tall rectangle leaves the height free to grow with the wrapping. A single word wider
    // than wrapWidth is not broken, so it still comes out too wide.
    if (wrapWidth > 0)
        return fm.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWordWrap, text).size();
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines)
        width = qMax(width, fm.horizontalAdvance(line));
    // Only the steps between lines count as line spacing. With a height of 15 and a spacing of 17,
    // three lines need 15 + 2 * 17 = 49.
    return QSize(width, fm.height() + (lines.size() - 1) * fm.lineSpacing());
}

bool fits(const QSize& need, const QSize& room)
{
    return need.width() <= room.width() && need.height() <= room.height();
}

void checkLabel(QLabel* label, QStringList& problems)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    QString text = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        // Markup is reduced to the words it shows, or the tags would be measured as text. Bold or
        // larger type inside the markup is not counted; everything is measured in the label's own
        // font.
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    if (label->hasScaledContents() || text.trimmed().isEmpty())
        return;
    // A doubled ampersand shows as one, so it is parked as \x01 while the single ones are removed:
    // "Save && &Exit" becomes "Save & Exit". Without a buddy the label shows its ampersands as
    // they are, and they stay in the measured text.
    if (label->buddy()) // a mnemonic only shows as an underline
        text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    QRect room = label->contentsRect();
    const int margin = label->margin();
    room.adjust(margin, margin, -margin, -margin);
    // A negative indent, Qt's default, leaves the choice to the label and is counted as none here.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    room.setWidth(room.width() - indent);
    // Wrapped text is laid out in the width that is left, so it usually fails by height. A room
    // with no width left falls back to the one-line measure and fails by width.
    const QSize need = textSize(label->fontMetrics(), text, label->wordWrap() ? room.width() : -1);
    if (!fits(need, room.size()))
        problems << problem(label, text, need, room.size());
}

void checkButton(QAbstractButton* button, QStringList& problems)
{
    QString text = button->text();
    // The shortcut marker takes no room, so it is dropped for measuring; the style option below
    // still gets the raw text.
    text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    if (text.isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    // Each kind of button has its own contents rectangle in the style; for check boxes and radio
    // buttons it leaves out the indicator. Other kinds, such as tool buttons, are not measured.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(button))
        element = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<QPushButton*>(button))
        return;
    const QRect room = button->style()->subElementRect(element, &opt, button);
    QSize need = textSize(button->fontMetrics(), text);
    // The icon shares the contents rectangle with the text, so its width and a gap of 4 are added:
    // a text of 40 with a 16 pixel icon needs 60. The icon's height is not compared.
    if (!button->icon().isNull())
        need.setWidth(need.width() + button->iconSize().width() + 4);
    if (!fits(need, room.size()))
        problems << problem(button, text, need, room.size());
}

void checkLineEdit(QLineEdit* edit, QStringList& problems)
{
    // The text as it appears on screen, so a password field is measured and reported by its mask
    // characters.
    const QString text = edit->displayText();
    if (text.isEmpty())
        return;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    // A frameless edit passes a zero line width, so that the style takes no frame off the room.
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    const QMargins m = edit->textMargins();
    // With no text margins set, a contents rectangle 100 wide and 20 high leaves 96 by 18 for the
    // text.
    room.adjust(m.left() + 2, m.top() + 1, -m.right() - 2, -m.bottom() - 1); // QLineEdit's own margins
    const QSize need = textSize(edit->fontMetrics(), text);
    if (!fits(need, room.size()))
        problems << problem(edit, text, need, room.size());
}

void checkHeader(QHeaderView* header, QStringList& problems)
{
    QAbstractItemModel* model = header->model();
    if (!model || !header->isVisible())
        return;
    // Sections are counted by logical index, so the number in a report is the model's column or
    // row even when the user has moved sections about.
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s) || header->sectionSize(s) == 0)
            continue;
        const QString text = model->headerData(s, header->orientation()).toString();
        if (text.isEmpty())
            continue;
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.section = s;
        opt.text = text;
        opt.textAlignment = header->defaultAlignment();
        opt.orientation = header->orientation();
        // The arrow takes space from the label, so a title may fit until its column is sorted.
        // Qt's own header pairs ascending order with SortDown in the same way.
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == s)
            opt.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                 : QStyleOptionHeader::SortUp;
        // The room a section gives its text, as the style lays it out.
        opt.rect = header->orientation() == Qt::Horizontal ? QRect(0, 0, header->sectionSize(s), header->height())
                                                           : QRect(0, 0, header->width(), header->sectionSize(s));
        const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
        QFont font = header->font();
        // A font from the model replaces the header's own when measuring, so a bold title is
        // judged by its bold width.
        const QVariant modelFont = model->headerData(s, header->orientation(), Qt::FontRole);
        if (modelFont.isValid())
            font = modelFont.value<QFont>();
        const QSize need = textSize(QFontMetrics(font), text);
        if (!fits(need, room.size()))
            problems << problem(header, QStringLiteral("%1 (section %2)").arg(text).arg(s), need, room.size());
    }
}

// Checks the rows under parent and, in a tree, goes down into expanded branches. The option handed
// to the style is rebuilt here from the model's roles.
void checkItems(QAbstractItemView* view, const QModelIndex& parent, QStringList& problems)
{
    QAbstractItemModel* model = view->model();
    const QRect viewport = view->viewport()->rect();
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            const QRect cell = view->visualRect(index);
            // Cells scrolled wholly out of sight are skipped, so the outcome depends on the scroll
            // position. A cell partly in view is judged by its full rectangle.
            if (!cell.isValid() || !cell.intersects(viewport))
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionViewItem opt;
            opt.initFrom(view);
            opt.rect = cell;
            opt.font = view->font();
            const QVariant font = index.data(Qt::FontRole);
            if (font.isValid())
                opt.font = font.value<QFont>();
            opt.fontMetrics = QFontMetrics(opt.font);
            opt.text = text;
            opt.features |= QStyleOptionViewItem::HasDisplay;
            const QVariant decoration = index.data(Qt::DecorationRole);
            // The style sets space aside for an icon or check box only when its feature flag is
            // on; without the flags the text would seem to have that space too.
            if (decoration.isValid() && !decoration.isNull()) {
                opt.features |= QStyleOptionViewItem::HasDecoration;
                opt.decorationSize = view->iconSize().isValid()
                                         ? view->iconSize()
                                         : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                                 view->style()->pixelMetric(QStyle::PM_SmallIconSize));
            }
            if (index.data(Qt::CheckStateRole).isValid())
                opt.features |= QStyleOptionViewItem::HasCheckIndicator;
            const QRect textRect = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
            // The delegate leaves a focus-frame margin on either side.
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            // The margin comes off both sides: with a focus margin of 2 it is 3, and a text
            // rectangle of 100 leaves 94.
            const QSize room(textRect.width() - 2 * margin, textRect.height());
            // Only the first line of an item is measured, though a report quotes the whole text.
            const QSize need = textSize(opt.fontMetrics, text.section(QLatin1Char('\n'), 0, 0));
            if (!fits(need, room))
                problems << problem(view, QStringLiteral("%1 (row %2, column %3)").arg(text).arg(r).arg(c), need, room);
        }
        auto* tree = qobject_cast<QTreeView*>(view);
        // Children are looked up under column 0, where QTreeView shows its branches.
        const QModelIndex first = model->index(r, 0, parent);
        if (tree && model->hasChildren(first) && tree->isExpanded(first))
            checkItems(view, first, problems);
    }
}

void checkItemView(QAbstractItemView* view, QStringList& problems)
{
    if (!view->model())
        return;
    checkItems(view, view->rootIndex(), problems);
    // An empty list has nothing to scroll to.
    if (view->model()->rowCount(view->rootIndex()) == 0 && view->horizontalScrollBar()->maximum() > 0)
        problems << QStringLiteral("%1: scrolls sideways while empty (by %2)")
                        .arg(describe(view))
                        .arg(view->horizontalScrollBar()->maximum());
}

// Tells whether a widget lies in a scroll area's viewport, which Qt gives this object name.
// Contents there may be larger than the viewport, since scrolling reaches them.
bool insideScrolledContents(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->objectName() == QLatin1String("qt_scrollarea_viewport"))
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

void checkPlacement(QWidget* w, QStringList& problems)
{
    QWidget* parent = w->parentWidget();
    // Left out are windows, scrolled contents, Qt's internal widgets and the direct children of a
    // scroll area, which the area places itself.
    if (!parent || w->isWindow() || insideScrolledContents(w)
        || w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QAbstractScrollArea*>(parent))
        return;
    // Widgets a parent deliberately parks off its area (measuring memos) are hidden.
    if (!parent->rect().contains(w->geometry()))
        problems << QStringLiteral("%1: reaches outside its parent (%2,%3 %4x%5 in %6x%7)")
                        .arg(describe(w))
                        .arg(w->x())
                        .arg(w->y())
                        .arg(w->width())
                        .arg(w->height())
                        .arg(parent->width())
                        .arg(parent->height());
}

} // namespace

QStringList TextFitProblems(QWidget* window)
{
    QStringList problems;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisible() || w->isWindow())
            continue;
        checkPlacement(w, problems);
        // The order matters: QHeaderView is itself a QAbstractItemView, so it has to be recognised
        // before the item view branch.
        if (auto* label = qobject_cast<QLabel*>(w))
            checkLabel(label, problems);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            checkButton(button, problems);
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The edit inside an editable combo box is left out.
            if (!qobject_cast<QComboBox*>(edit->parentWidget()))
                checkLineEdit(edit, problems);
        } else if (auto* header = qobject_cast<QHeaderView*>(w))
            checkHeader(header, problems);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            checkItemView(view, problems);
    }
    return problems;
}
