/*
 * Shows a help file as a keyword index beside a topic pane, in a single window that later requests
 * reuse. A request loads the file, refills the index and looks the keyword up: one match is shown
 * as a topic, while none or several leave the choice to the user. Typing, index clicks, the button
 * and topic links all end in the same few methods. Topic numbers in m_topic and in the index rows
 * refer to m_help, so fillIndex must run whenever m_help is replaced.
 */
#include "widgets/HelpViewer.h"

#include "widgets/Unt_common.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// QPointer turns null by itself when the window is deleted, so the next showHelp builds a new
// window instead of using a dead pointer.
QPointer<HelpViewer>& viewer()
{
    static QPointer<HelpViewer> window;
    return window;
}

// Links between topics are written <a href="topic:Keyword">.
const QString kTopicScheme = QStringLiteral("topic");
} // namespace

// Closing the window deletes it, so callers should ask again rather than keep the returned
// pointer.
HelpViewer* HelpViewer::current()
{
    return viewer();
}

HelpViewer* HelpViewer::showHelp(const QString& helpFile, const QString& keyword)
{
    // Read first, so a broken file leaves an open window as it was.
    HelpFile help;
    QString error;
    if (!help.load(helpFile, &error)) {
        ShowAppMessage(QStringLiteral("The Chronvale help file could not be read:\n%1").arg(error), MsgIcon::Warning);
        return nullptr;
    }
    HelpViewer* w = viewer();
    if (!w) {
        w = new HelpViewer;
        // Closing frees the window together with its loaded help file.
        w->setAttribute(Qt::WA_DeleteOnClose);
        viewer() = w;
    }
    // The new file must be in place before fillIndex and showKeyword, which both read m_help.
    w->m_help = std::move(help);
    // Pictures are named relative to the help file's folder.
    w->txt_Topic->setSearchPaths({QFileInfo(helpFile).absolutePath()});
    // An open window may still list another file, whose topic numbers mean nothing in the new one.
    w->fillIndex();
    w->showKeyword(keyword);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// Qt::Window makes this a window of its own even when a parent is given.
HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Chronvale Help"));

    auto* left = new QWidget;
    auto* lay = new QVBoxLayout(left);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new QLabel(QStringLiteral("&Type the first letters of the word you are looking for:"));
    prompt->setWordWrap(true);
    prompt->setTextFormat(Qt::PlainText);
    txt_Search = new QLineEdit;
    txt_Search->setObjectName(QStringLiteral("txt_Search"));
    prompt->setBuddy(txt_Search);
    lsv_Index = new QListWidget;
    lsv_Index->setObjectName(QStringLiteral("lsv_Index"));
    lsv_Index->setAccessibleName(QStringLiteral("Index"));
    btn_Display = new QPushButton(QStringLiteral("&Display"));
    btn_Display->setObjectName(QStringLiteral("btn_Display"));
    lay->addWidget(prompt);
    lay->addWidget(txt_Search);
    lay->addWidget(lsv_Index, 1);
    lay->addWidget(btn_Display, 0, Qt::AlignRight);

    txt_Topic = new QTextBrowser;
    txt_Topic->setObjectName(QStringLiteral("txt_Topic"));
    txt_Topic->setAccessibleName(QStringLiteral("Topic"));
    // Without this the browser would try to load "topic:" links as documents; anchorClicked is
    // still emitted and leads to txt_TopicAnchorClicked.
    txt_Topic->setOpenLinks(false);

    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(txt_Topic);
    // Extra width goes to the topic when the window grows; the index pane keeps a stretch of 0.
    split->setStretchFactor(1, 1);
    split->setSizes({240, 520});
    btn_Close = new QPushButton(QStringLiteral("&Close"));
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Close);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(split, 1);
    outer->addLayout(buttons);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(btn_Close, &QPushButton::clicked, this, &QWidget::close);
    resize(780, 540);

    // textEdited reports only the user's typing, so the setText in showKeyword does not move the
    // index row.
    connect(txt_Search, &QLineEdit::textEdited, this, &HelpViewer::txt_SearchEdited);
    connect(txt_Search, &QLineEdit::returnPressed, this, &HelpViewer::btn_DisplayClick);
    connect(lsv_Index, &QListWidget::itemActivated, this, &HelpViewer::lsv_IndexActivated);
    connect(lsv_Index, &QListWidget::itemClicked, this, &HelpViewer::lsv_IndexActivated);
    connect(btn_Display, &QPushButton::clicked, this, &HelpViewer::btn_DisplayClick);
    connect(txt_Topic, &QTextBrowser::anchorClicked, this, &HelpViewer::txt_TopicAnchorClicked);
}

// Adds one row for each index entry in the same order, so a position in m_help.index() is also a
// row number. showKeyword and showTopic rely on that.
void HelpViewer::fillIndex()
{
    lsv_Index->clear();
    const auto& index = m_help.index();
    for (int i = 0; i < index.size(); ++i) {
        const auto& e = index[i];
        const QString n = HelpFile::normalizedKeyword(e.keyword);
        // Only the neighbours are compared, which depends on equal keywords standing together.
        // With "Alarm", "Alarm", "Backup" the first two rows get their topic titles and the third
        // stays bare.
        const bool shared = (i > 0 && HelpFile::normalizedKeyword(index[i - 1].keyword) == n)
            || (i + 1 < index.size() && HelpFile::normalizedKeyword(index[i + 1].keyword) == n);
        // A keyword of several topics names the topic on each of its rows.
        auto* item = new QListWidgetItem(shared ? e.keyword + QStringLiteral(" \u2014 ") + m_help.topics()[e.topic].title
                                                : e.keyword);
        item->setData(Qt::UserRole, e.topic);
        lsv_Index->addItem(item);
    }
    m_topic = -1;
    txt_Topic->clear();
}

void HelpViewer::showKeyword(const QString& keyword)
{
    // Must come before showTopic, which reads the search field to decide which row to mark.
    txt_Search->setText(keyword);
    const QList<int> topics = m_help.lookup(keyword);
    if (topics.size() == 1) {
        showTopic(topics.first());
        return;
    }
    // Changing the current row only marks it; a topic opens on a click, on activation or through
    // Display.
    lsv_Index->setCurrentRow(m_help.indexPosition(keyword));
    showChoice(keyword, int(topics.size()));
}

void HelpViewer::showChoice(const QString& keyword, int matches)
{
    // No topic is on show while the pane asks for a choice.
    m_topic = -1;
    const QString k = keyword.toHtmlEscaped();
    // The count is filled in first, so a keyword that itself contains "%1" is inserted last and
    // stays as typed.
    const QString what = matches > 1 ? QStringLiteral("%1 topics are found for \"%2\".").arg(matches).arg(k)
                                     : QStringLiteral("No topic is found for \"%1\".").arg(k);
    txt_Topic->setHtml(QStringLiteral("<p>%1</p><p>Choose a topic from the index and click Display.</p>").arg(what));
    lsv_Index->setFocus();
}

void HelpViewer::showTopic(int topic)
{
    // A number outside the file's topics leaves the pane and the current row unchanged.
    if (topic < 0 || topic >= m_help.topics().size())
        return;
    m_topic = topic;
    const HelpFile::Topic& t = m_help.topics()[topic];
    // The title is plain text and gets escaped; the body is already HTML. Passing both to one
    // arg() call keeps a "%2" in the title from being replaced.
    txt_Topic->setHtml(QStringLiteral("<h2>%1</h2>\n%2").arg(t.title.toHtmlEscaped(), t.html));
    // Mark the topic's row, the one of the searched keyword if it has several.
    const QString wanted = HelpFile::normalizedKeyword(txt_Search->text());
    int best = -1;
    for (int row = 0; row < m_help.index().size(); ++row) {
        const HelpFile::IndexEntry& e = m_help.index()[row];
        if (e.topic != topic)
            continue;
        if (best < 0)
            best = row;
        // If rows 2 and 5 both lead to this topic and the search field holds the keyword of row 5,
        // best goes from 2 to 5. Without such a match the first row stays.
        if (HelpFile::normalizedKeyword(e.keyword) == wanted) {
            best = row;
            break;
        }
    }
    if (best >= 0)
        lsv_Index->setCurrentRow(best);
}

void HelpViewer::txt_SearchEdited(const QString& text)
{
    lsv_Index->setCurrentRow(m_help.indexPosition(text));
}

void HelpViewer::lsv_IndexActivated(QListWidgetItem* item)
{
    if (!item)
        return;
    showTopic(item->data(Qt::UserRole).toInt());
    // showTopic may have marked another row of the same topic, so the mark returns to the row the
    // user picked.
    lsv_Index->setCurrentItem(item);
}

// Return in the search field also comes here and opens the row that typing marked. With no current
// row the item is null and nothing happens.
void HelpViewer::btn_DisplayClick()
{
    lsv_IndexActivated(lsv_Index->currentItem());
}

void HelpViewer::txt_TopicAnchorClicked(const QUrl& url)
{
    // QUrl stores schemes in lower case, so kTopicScheme has to be lower case too. Links of other
    // schemes do nothing.
    if (url.scheme() != kTopicScheme)
        return;
    // path() is decoded: "topic:Time%20zones" looks up "Time zones".
    showKeyword(url.path());
}
