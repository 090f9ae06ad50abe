#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The help file "chronvale.hlp": UTF-8 text of topics, each opened by a line
//
//   @topic Adding Events
//   @keywords Adding Events; New Event; Calendar, Reminders
//   <p>Body in simple HTML, up to the next "@topic" line.</p>
//
// Lines starting with "#" before the first topic are comments. Keywords are
// separated by ";"; a "," joins a keyword to a narrower one ("Calendar,
// Reminders"), and the index lists it right after the broader one. A topic's
// title is always one of its keywords. Keywords compare without regard to
// case, to repeated blanks or to blanks around the ",".
class HelpFile
{
public:
    struct Topic
    {
        QString title;
        QStringList keywords;
        QString html;
    };
    // One line of the index: a keyword and the topic it leads to. A keyword
    // of several topics has one entry per topic.
    struct IndexEntry
    {
        QString keyword;
        int topic = -1;
    };

    // Largest file read; a help file is text of a few hundred kilobytes.
    static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

    bool load(const QString& fileName, QString* error = nullptr);
    bool parse(const QByteArray& text, QString* error = nullptr);

    const QList<Topic>& topics() const { return m_topics; }
    // Sorted by keyword (case-insensitive), then by topic title.
    const QList<IndexEntry>& index() const { return m_index; }

    // The topics whose keywords match the keyword exactly (case and blanks
    // aside), in index order, each once.
    QList<int> lookup(const QString& keyword) const;
    // The index row to show for a keyword: the first entry that is not
    // before it in index order (so a prefix lands on its first match), or the
    // last row when the keyword sorts after everything.
    int indexPosition(const QString& keyword) const;

    // The comparison form of a keyword.
    static QString normalizedKeyword(const QString& keyword);

private:
    QList<Topic> m_topics;
    QList<IndexEntry> m_index;
};
