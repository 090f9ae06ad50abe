#pragma once

// A server's object as content lines, for edits that keep every byte they
// do not change, and the occurrence helpers the reader and the edit share.
#include "calendar/ICalendarResource.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <libical/ical.h>

namespace ICalendarResourceLines {

struct Line
{
    qsizetype from = 0; // in the object's bytes: its first folded line
    qsizetype to = 0;   // after the line break of its last
    QByteArray text;    // unfolded, without the line break
    QByteArray name;    // upper case; empty for a blank line
};

struct Component
{
    QByteArray kind; // upper case: VEVENT, VALARM ...
    int begin = 0;   // lines of BEGIN and END
    int end = 0;
    int parent = -1;
    QList<int> children;
};

class ObjectLines
{
public:
    explicit ObjectLines(const QByteArray& bytes);

    // BEGIN and END pair up, and the first component is a VCALENDAR.
    bool ok() const { return m_ok; }
    const QByteArray& bytes() const { return m_bytes; }
    QByteArray raw(int line) const;
    // The object's line break: CR LF unless it uses bare LF.
    QByteArray lineBreak() const;

    QList<Line> lines;
    QList<Component> components;
    QList<int> owner; // by line: the innermost component holding it

    // The events of the calendar, in order.
    QList<int> events() const;
    // The component's own properties (not those of its children).
    QList<int> properties(int component) const;
    int property(int component, const QByteArray& name) const; // the first, or -1
    QByteArray value(int line) const;
    QByteArray parameters(int line) const; // as written, with their leading ';'
    int firstChildLine(int component) const; // the BEGIN of its first child, else its END

private:
    QByteArray m_bytes;
    bool m_ok = false;
};

// The value after the first colon outside quotes; the parameters before it.
qsizetype valueColon(const QByteArray& text);

// A content line folded at 75 octets without splitting a character.
QByteArray fold(const QByteArray& content, const QByteArray& lineBreak);
QByteArray escapeText(const QString& text);
QString unescapeText(const QByteArray& value);

// "yyyyMMdd", "yyyyMMddTHHmmss" or with "Z".
QByteArray spell(const icaltimetype& t);

// Whether a changed occurrence's RECURRENCE-ID names this occurrence.
bool sameOccurrence(icalcomponent* override, const icaltimetype& occurrence);
// The occurrence a ReadEvent carries, back in the terms of the series' start.
icaltimetype occurrenceTime(const QDateTime& occurrence, const icaltimetype& start, const icaltimezone* zone);

// Seconds since the epoch of a local wall-clock time (as LocalTimes carries it).
qint64 localSecs(const QDateTime& wall);
// The time in the zone (none: the local wall clock) of that instant.
icaltimetype inZone(qint64 secs, const icaltimezone* zone, bool utc);
// The instant of a time spelled in the zone (none: local wall clock).
qint64 secsOf(const icaltimetype& t, const icaltimezone* zone);
// Whether the zone is the system's own.
bool isLocalZone(const icaltimezone* zone);

} // namespace ICalendarResourceLines
