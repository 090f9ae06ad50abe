/*
 * Works on the raw bytes of a calendar file as text lines, before any component is parsed. Folded
 * lines are joined, bad input is refused with a reason, properties the import has no use for are
 * dropped, and a big calendar is cut into smaller ones that each stand alone. The later passes
 * take each line as a whole content line, so unfolding has to come first. They share no state:
 * each one tracks component nesting for itself and leaves its input unchanged.
 */
#include "calendar/ICalendarBytes.h"

#include "calendar/ICalendar.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ICalendarBytes {

namespace {

void fail(QString* error, const QString& text)
{
    // A caller that wants no reason may pass null.
    if (error)
        *error = text;
}

// The properties of events and alarms that the import reads; the library
// is spared the rest (stamps, UIDs, attendees and the like), which a
// calendar file mostly consists of.
enum class Around { Other, Event, Alarm };

// An alarm keeps its TRIGGER only, an event the names listed here. Outside both, everything is
// kept, so calendar properties and zone rules pass through whole.
bool isReadProperty(Around component, QByteArrayView name)
{
    static const char* const eventProperties[] = {"DTSTART",       "RRULE",  "RDATE",   "EXDATE",
                                                  "RECURRENCE-ID", "STATUS", "SUMMARY", "DESCRIPTION",
                                                  "LOCATION",      "CATEGORIES", kIconProperty,
                                                  "DTEND",         "DURATION"};
    auto is = [&name](const char* p) {
        return name.size() == qsizetype(qstrlen(p)) && name.compare(p, Qt::CaseInsensitive) == 0;
    };
    switch (component) {
    case Around::Alarm:
        return is("TRIGGER");
    case Around::Event:
        return std::any_of(std::begin(eventProperties), std::end(eventProperties), is);
    case Around::Other:
        break;
    }
    return true;
}

bool startsWithTag(QByteArrayView line, const char* tag)
{
    const qsizetype n = qsizetype(qstrlen(tag));
    // The length is tested first because first(n) must not reach past the end of the line.
    return line.size() >= n && line.first(n).compare(tag, Qt::CaseInsensitive) == 0;
}

} // namespace

// Content lines joined again: a line break followed by a space or a tab goes.
QByteArray unfold(const QByteArray& input)
{
    // Bytes are only left out, never added, so a buffer of the input's size is enough and is cut
    // to length at the end.
    QByteArray out(input.size(), Qt::Uninitialized);
    const char* from = input.constData();
    const char* const end = from + input.size();
    char* to = out.data();
    while (from < end) {
        const char* nl = static_cast<const char*>(memchr(from, '\n', size_t(end - from)));
        if (!nl)
            nl = end;
        // The CR is held back until it is known whether this break is a fold: a fold drops it with
        // the LF, a real line end gets it back.
        const bool crlf = nl > from && nl[-1] == '\r';
        const char* lineEnd = crlf ? nl - 1 : nl;
        memcpy(to, from, size_t(lineEnd - from));
        to += lineEnd - from;
        if (nl == end)
            break;
        // Just one space or tab goes with the break; further ones belong to the text.
        // "SUMMARY:Lun", CR LF, " ch" becomes "SUMMARY:Lunch".
        if (nl + 1 < end && (nl[1] == ' ' || nl[1] == '\t')) {
            from = nl + 2;
            continue;
        }
        if (crlf)
            *to++ = '\r';
        *to++ = '\n';
        from = nl + 1;
    }
    out.truncate(to - out.constData());
    return out;
}

// Goes through the lines once, stopping at the first fault, then compares the first and last lines
// that are not blank. Empty input has no first line and fails at the BEGIN:VCALENDAR test.
bool checkLines(const QByteArray& bytes, QString* error)
{
    QByteArrayView first;
    QByteArrayView last;
    int depth = 0;
    const char* const data = bytes.constData();
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line(data + start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // The cast to uchar lets bytes from 0x80 up through, as in UTF-8 text; as signed char they
        // would be negative and count as control characters.
        for (char c : line) {
            if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f) {
                fail(error, QStringLiteral("it holds binary data, not text."));
                return false;
            }
        }
        if (line.size() > ICalendar::kMaxLineLength) {
            fail(error, QStringLiteral("it has a line longer than %1 characters.").arg(ICalendar::kMaxLineLength));
            return false;
        }
        // Looks for the end of the name within the first 8 bytes, enough for BEGIN and END.
        // "BEGIN:VEVENT" stops at 5; "DESCRIPTION:" reaches 8 and is passed over.
        qsizetype nameEnd = 0;
        while (nameEnd < line.size() && nameEnd < 8 && line[nameEnd] != ':' && line[nameEnd] != ';')
            ++nameEnd;
        if (nameEnd < line.size() && nameEnd < 8) {
            const QByteArrayView name = line.first(nameEnd).trimmed();
            if (name.compare("BEGIN", Qt::CaseInsensitive) == 0) {
                if (++depth > ICalendar::kMaxNesting) {
                    fail(error, QStringLiteral("it nests components more than %1 deep.").arg(ICalendar::kMaxNesting));
                    return false;
                }
            } else if (depth > 0 && name.compare("END", Qt::CaseInsensitive) == 0) {
                --depth;
            }
        }
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (first.isEmpty())
            first = line;
        last = line;
    }
    if (first.compare("BEGIN:VCALENDAR", Qt::CaseInsensitive) != 0) {
        fail(error, QStringLiteral("it does not begin with BEGIN:VCALENDAR."));
        return false;
    }
    if (last.compare("END:VCALENDAR", Qt::CaseInsensitive) != 0) {
        fail(error, QStringLiteral("it ends before the calendar does (END:VCALENDAR is missing)."));
        return false;
    }
    return true;
}

// Keeps a stack of open components, so that after an alarm's END the rules of the event around it
// apply again. Lines without a colon are copied as they are.
QByteArray dropUnreadProperties(const QByteArray& bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    char* to = out.data();
    const char* const data = bytes.constData();
    QList<Around> open; // the components around the line
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArrayView line(data + at, end - at);
        at = end;
        const qsizetype nameEnd = line.indexOf(':');
        // The search for ";" stops at the first ":", so a semicolon in the value is not taken for
        // the start of parameters.
        const qsizetype paramAt = line.first(nameEnd < 0 ? 0 : nameEnd).indexOf(';');
        const QByteArrayView name = nameEnd < 0 ? QByteArrayView() : line.first(paramAt < 0 ? nameEnd : paramAt);
        if (name.compare("BEGIN", Qt::CaseInsensitive) == 0) {
            const QByteArrayView what = line.sliced(nameEnd + 1).trimmed();
            open << (what.compare("VEVENT", Qt::CaseInsensitive) == 0      ? Around::Event
                         : what.compare("VALARM", Qt::CaseInsensitive) == 0 ? Around::Alarm
                                                                            : Around::Other);
        } else if (name.compare("END", Qt::CaseInsensitive) == 0) {
            if (!open.isEmpty())
                open.removeLast();
        } else if (!name.isEmpty() && !open.isEmpty() && !isReadProperty(open.last(), name.trimmed())) {
            continue;
        }
        memcpy(to, line.data(), size_t(line.size()));
        to += line.size();
    }
    out.truncate(to - out.constData());
    return out;
}

// Cuts only between components directly inside the calendar. Each part gets the head, meaning
// everything before the first component that is not a VTIMEZONE. Whenever the structure is not
// plain, the input comes back as one uncut part.
QList<QByteArray> cutIntoParts(const QByteArray& bytes, qsizetype partSize)
{
    if (bytes.size() <= 2 * partSize)
        return {bytes};
    const char* const data = bytes.constData();
    int depth = 0;
    bool ended = false;
    qsizetype headEnd = -1;
    qsizetype lastCut = 0;
    QList<qsizetype> cuts;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = QByteArrayView(data + at, end - at).trimmed();
        const qsizetype lineStart = at;
        at = end + 1;
        if (line.isEmpty())
            continue;
        if (ended)
            return {bytes}; // more than one calendar
        const bool begin = startsWithTag(line, "BEGIN");
        const bool close = !begin && startsWithTag(line, "END");
        if (begin || close) {
            if (!startsWithTag(line, begin ? "BEGIN:" : "END:"))
                return {bytes};
        }
        if (begin) {
            if (depth == 1) {
                if (line.sliced(6).compare("VTIMEZONE", Qt::CaseInsensitive) == 0) {
                    if (headEnd >= 0)
                        return {bytes}; // a zone after the events: every part needs it
                } else if (headEnd < 0) {
                    // The first such component ends the head and starts the first part, so sizes
                    // are measured from here.
                    headEnd = lastCut = lineStart;
                } else if (lineStart - lastCut >= partSize) {
                    // With partSize 100 and components starting at 50, 90, 130 and 170, the cut
                    // falls at 170, the first start at least 100 past 50.
                    cuts << lineStart;
                    lastCut = lineStart;
                }
            }
            ++depth;
        } else if (close) {
            if (--depth < 0)
                return {bytes};
            // Depth back at 0 means the calendar is closed; another line with content after that
            // leaves the input uncut.
            ended = depth == 0;
        }
    }
    // Each part carries the head: a large head is not copied part by part.
    if (!ended || cuts.isEmpty() || headEnd > partSize)
        return {bytes};
    const QByteArrayView head(data, headEnd);
    const QByteArray end("END:VCALENDAR\r\n");
    QList<QByteArray> parts;
    for (qsizetype i = 0; i <= cuts.size(); ++i) {
        const qsizetype from = i == 0 ? headEnd : cuts.at(i - 1);
        const qsizetype to = i == cuts.size() ? bytes.size() : cuts.at(i);
        QByteArray part;
        part.reserve(head.size() + (to - from) + end.size());
        part.append(head).append(QByteArrayView(data + from, to - from));
        // The last part runs to the end of the input and so already has the calendar's own END
        // line.
        if (i < cuts.size())
            part.append(end);
        parts << part;
    }
    return parts;
}

} // namespace ICalendarBytes
