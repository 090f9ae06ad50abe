#pragma once

// iCalendar text as bytes, before the library sees it: content lines
// unfolded and checked, properties the import does not read dropped, and a
// large calendar cut into parts that each read as a calendar of their own.
#include <QByteArray>
#include <QList>
#include <QString>

namespace ICalendarBytes {

// The property that carries an event's icon.
constexpr char kIconProperty[] = "X-CHRONVALE-ICON";

// A large calendar is read a part at a time, each part a calendar of its
// own: the head (the lines before the first component other than a
// VTIMEZONE) and a run of whole components, so that it reads as the whole file
// would for those components. Files of any other shape are one part.
#ifdef CHRONVALE_ICAL_PART_SIZE
constexpr qsizetype kPartSize = CHRONVALE_ICAL_PART_SIZE;
#else
constexpr qsizetype kPartSize = 1024 * 1024;
#endif

// Content lines joined again: a line break followed by a space or a tab goes.
QByteArray unfold(const QByteArray& input);

// The unfolded content lines' shape: no binary data, no endless line, no
// deep nesting (the library parses and frees components by recursion), a
// calendar from its first line to its last. False, with a reason, otherwise.
bool checkLines(const QByteArray& bytes, QString* error);

// The text without the properties of events and alarms that the import does
// not read (stamps, UIDs, attendees and the like), which a calendar file
// mostly consists of.
QByteArray dropUnreadProperties(const QByteArray& bytes);

// The parts of about partSize bytes each, or the whole text as one part.
QList<QByteArray> cutIntoParts(const QByteArray& bytes, qsizetype partSize);

} // namespace ICalendarBytes
