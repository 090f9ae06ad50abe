/*
 * Turns the text of a help file into a list of topics and a sorted keyword index that refers to
 * topics by position. load checks the file and hands its bytes to parse, which replaces both
 * lists; lookup and indexPosition then scan the index. Keywords are compared through
 * normalizedKeyword or sortKey, while the index keeps them as written.
 */
#include "common/HelpFile.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

// Empty levels drop out: " Calendar , ,Reminders" becomes "calendar,reminders", and text of only
// commas and blanks becomes empty, which parse and lookup treat as no keyword.
QString HelpFile::normalizedKeyword(const QString& keyword)
{
    QStringList parts = keyword.split(QLatin1Char(','));
    for (QString& p : parts)
        p = p.simplified().toCaseFolded();
    parts.removeAll(QString());
    return parts.join(QLatin1Char(','));
}

namespace {
// Index order: a narrower keyword ("calendar,reminders") follows its broader
// one ("calendar") before any longer keyword ("calendar colours").
QString sortKey(const QString& keyword)
{
    // U+0001 sorts below the blank, whereas a comma sorts above it and would put "calendar
    // colours" before "calendar,reminders".
    return HelpFile::normalizedKeyword(keyword).replace(QLatin1Char(','), QChar(1));
}
} // namespace

bool HelpFile::load(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() > kMaxFileSize) {
        if (error)
            *error = QStringLiteral("the help file is too large");
        return false;
    }
    return parse(file.readAll(), error);
}

bool HelpFile::parse(const QByteArray& text, QString* error)
{
    m_topics.clear();
    m_index.clear();
    const QString all = QString::fromUtf8(text);
    // "\r\n" comes first in the pattern, or one Windows line end would count as two breaks.
    const QStringList lines = all.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    Topic* current = nullptr;
    QStringList body;
    auto finish = [&] {
        if (current)
            current->html = body.join(QLatin1Char('\n')).trimmed();
        body.clear();
    };
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("@topic"))
            && (line.size() == 6 || line.at(6).isSpace())) {
            // Must run before the append, which may move the topics and leave current pointing at
            // freed memory.
            finish();
            m_topics.append({line.mid(6).trimmed(), {}, {}});
            current = &m_topics.last();
            if (current->title.isEmpty())
                current->title = QStringLiteral("Untitled");
            continue;
        }
        if (!current)
            continue; // comments and anything else before the first topic
        if (line.startsWith(QLatin1String("@keywords")) && (line.size() == 9 || line.at(9).isSpace())) {
            for (const QString& k : line.mid(9).split(QLatin1Char(';'))) {
                const QString kw = k.simplified();
                if (!normalizedKeyword(kw).isEmpty())
                    current->keywords << kw;
            }
            continue;
        }
        body << line;
    }
    finish();
    if (m_topics.isEmpty()) {
        if (error)
            *error = QStringLiteral("the help file holds no topics");
        return false;
    }

    for (int t = 0; t < m_topics.size(); ++t) {
        QStringList seen;
        // The title goes first, so its spelling wins over a keyword that differs only in case or
        // blanks. seen starts afresh for each topic, so a shared keyword keeps one entry per
        // topic.
        for (const QString& k : QStringList{m_topics[t].title} + m_topics[t].keywords) {
            const QString n = normalizedKeyword(k);
            if (n.isEmpty() || seen.contains(n))
                continue;
            seen << n;
            m_index.append({k, t});
        }
    }
    std::stable_sort(m_index.begin(), m_index.end(), [this](const IndexEntry& a, const IndexEntry& b) {
        const int c = sortKey(a.keyword).compare(sortKey(b.keyword));
        if (c != 0)
            return c < 0;
        return m_topics[a.topic].title.compare(m_topics[b.topic].title, Qt::CaseInsensitive) < 0;
    });
    return true;
}

QList<int> HelpFile::lookup(const QString& keyword) const
{
    const QString n = normalizedKeyword(keyword);
    QList<int> found;
    if (n.isEmpty())
        return found;
    for (const IndexEntry& e : m_index) {
        if (normalizedKeyword(e.keyword) == n && !found.contains(e.topic))
            found << e.topic;
    }
    return found;
}

// An empty keyword gives row 0; -1 comes back only for an empty index.
int HelpFile::indexPosition(const QString& keyword) const
{
    if (m_index.isEmpty())
        return -1;
    const QString n = sortKey(keyword);
    for (int i = 0; i < m_index.size(); ++i) {
        if (sortKey(m_index[i].keyword) >= n)
            return i;
    }
    return m_index.size() - 1;
}
