// One event as one iCalendar object, as a calendar server keeps it: made as
// the export makes it, read as the import reads it, and edited so that what
// the calendar does not model stays byte for byte.
#include "ICalendarFixtures.h"

#include "calendar/ICalendar.h"
#include "calendar/ICalendarResource.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace icalfixtures;
using ICalendarResource::ReadEvent;

namespace {

// The fields the server sees, in one line.
QString shown(const EventRow& r)
{
    // Reminders are joined by commas inside the bar-separated fields, in the order day, week, two
    // weeks, month. A US row reads "ddddd|1/20/2003|3:00 PM|Team call||Yes,,,|0": empty location,
    // only the day reminder set, icon 0. The result holds a bar whatever the fields are, and
    // readsAsTheImport() relies on that to tell an expected row from an expected error.
    return QStringList{r.keyForm, r.dayKey, r.timeName, r.description, r.location,
                       r.dayBefore + "," + r.weekBefore + "," + r.twoWeeksBefore + "," + r.monthBefore,
                       QString::number(r.iconIndex)}
        .join('|');
}

// Content lines with their folding and line breaks, as they stand in the bytes.
QList<QByteArray> rawLines(const QByteArray& bytes)
{
    // Splitting at the line feed leaves the carriage return on each piece, so adding '\n' back
    // restores the original bytes. The final line feed yields an empty last piece, which is
    // skipped.
    QList<QByteArray> lines;
    for (const QByteArray& piece : bytes.split('\n')) {
        if (piece.isEmpty())
            continue;
        // A piece that starts with a space or tab continues the line before it. Keeping both
        // together makes a folded property one entry, so a change of its folding alone shows up as
        // a difference.
        if (!lines.isEmpty() && (piece.startsWith(' ') || piece.startsWith('\t')))
            lines.last() += piece + '\n';
        else
            lines << piece + '\n';
    }
    return lines;
}

// The lines of one that the other lacks, counted.
QList<QByteArray> minus(QList<QByteArray> from, const QList<QByteArray>& less)
{
    // removeOne() takes out one equal entry per line, so repeats count: three END:VALARM lines
    // minus two leave one. The remaining lines keep their order, which some callers compare.
    for (const QByteArray& line : less)
        from.removeOne(line);
    return from;
}

QList<QByteArray> sorted(QList<QByteArray> lines)
{
    // For comparisons where the place of a line in the object does not matter.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The VEVENT blocks of an object.
QList<QByteArray> events(const QByteArray& bytes)
{
    QList<QByteArray> found;
    for (qsizetype at = bytes.indexOf("BEGIN:VEVENT\r\n"); at >= 0; at = bytes.indexOf("BEGIN:VEVENT\r\n", at + 1)) {
        // The search for the end starts at this block's own beginning, so each begin is paired
        // with the next end. The 12 is the length of "END:VEVENT" plus its two line break bytes,
        // which keeps the closing line in the result.
        const qsizetype end = bytes.indexOf("END:VEVENT\r\n", at);
        found << bytes.mid(at, end + 12 - at);
    }
    return found;
}

// Applies one change written as "field=value" to a copy of the row, so that data rows can name an
// edit in a short string. An empty value clears the field, as in "day="; a field name not listed
// here leaves the row as it was.
EventRow changed(EventRow row, const QString& change)
{
    const QString field = change.section('=', 0, 0);
    // Section 1 to the end takes what follows the first '=', so a value may itself hold that sign.
    // The two characters backslash and n become a real line feed, as in "text=Dentist\nRoom 5".
    const QString value = change.section('=', 1).replace("\\n", "\n");
    if (field == "text")
        row.description = value;
    else if (field == "location")
        row.location = value;
    else if (field == "icon")
        row.iconIndex = value.toInt();
    else if (field == "day")
        row.dayBefore = value;
    else if (field == "week")
        row.weekBefore = value;
    else if (field == "month")
        row.monthBefore = value;
    return row;
}

// A team call of another program: attendees, a repeat with a count, an
// exception, its own alarms and properties, and a long folded line.
const QByteArray kTeamCall = calendarOf(
    kNewYork
    + "BEGIN:VEVENT\r\n"
      "UID:team-123@example.com\r\n"
      "DTSTAMP:20021201T120000Z\r\n"
      "SEQUENCE:3\r\n"
      "DTSTART;TZID=America/New_York:20030120T090000\r\n"
      "DTEND;TZID=America/New_York:20030120T100000\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=10;INTERVAL=1\r\n"
      "EXDATE;TZID=America/New_York:20030127T090000\r\n"
      "SUMMARY:Team call\r\n"
      "ORGANIZER;CN=\"Boss, The\":mailto:boss@example.com\r\n"
      "ATTENDEE;CN=\"Ann Example\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=TRUE:mai\r\n"
      " lto:ann@example.com\r\n"
      "ATTENDEE;CN=Bob;PARTSTAT=NEEDS-ACTION:mailto:bob@example.com\r\n"
      "CATEGORIES:Work,Calls\r\n"
      "URL:https://example.com/calls/123\r\n"
      "X-EXAMPLE-COLOR:teal\r\n"
      "BEGIN:VALARM\r\n"
      "ACTION:EMAIL\r\n"
      "TRIGGER:-P1D\r\n"
      "SUMMARY:Tomorrow\r\n"
      "DESCRIPTION:The team call is tomorrow\r\n"
      "ATTENDEE:mailto:ann@example.com\r\n"
      "END:VALARM\r\n"
      "BEGIN:VALARM\r\n"
      "ACTION:DISPLAY\r\n"
      "TRIGGER:-PT15M\r\n"
      "DESCRIPTION:Soon\r\n"
      "END:VALARM\r\n"
      "END:VEVENT\r\n");

// A half-hour event at 09:00 Berlin time with the given lines put in after its summary. It has no
// SEQUENCE, so edits of it are expected to change the stamp but to add no sequence line.
QByteArray dentist(const QByteArray& lines)
{
    return calendarOf("BEGIN:VEVENT\r\nUID:dentist@example.com\r\nDTSTAMP:20021201T120000Z\r\n"
                      "DTSTART;TZID=Europe/Berlin:20030120T090000\r\nDTEND;TZID=Europe/Berlin:20030120T093000\r\n"
                      "SUMMARY:Dentist\r\n"
                      + lines + "END:VEVENT\r\n");
}

// Reads an object that is expected to be readable. On failure it logs the reason with the bytes
// and returns a default ReadEvent, so the caller's next comparison fails instead of the test
// stopping on an empty optional.
ReadEvent readOk(const QByteArray& bytes)
{
    QString error;
    const auto read = ICalendarResource::read(bytes, &error);
    if (!read)
        qWarning().noquote() << error << "\n" << bytes;
    return read.value_or(ReadEvent());
}

} // namespace

// Tests reading, making and editing of single-event objects. The expected bytes and texts depend
// on a fixed clock and zone: 10:00 in Berlin on 14 January 2003 is the 20030114T090000Z that
// edited stamps carry, and "next occurrence" is counted from that day too.
class TestICalendarResource : public QObject
{
    Q_OBJECT

private slots:
    // Set once for the whole run, since expected times are local: 09:00 in New York must show as
    // 3:00 PM.
    void initTestCase() { useBerlinTime(); }
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so an
    // event stored by one row is gone before the next one exports.
    void init() { m_env.emplace(QDateTime(kToday, QTime(10, 0))); }
    void cleanup() { m_env.reset(); }

    // An event of each key form becomes the export's VEVENT, reads back the
    // same, and a move of its day and time reads back as moved.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("form");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("movedTo");
        for (const char* locale : {"en_US", "de_DE"}) {
            QTest::addRow("%s day", locale) << locale << int(KeyForm::Day) << kToday << kToday.addDays(3);
            QTest::addRow("%s weekly", locale) << locale << int(KeyForm::Weekly) << kToday << kToday.addDays(1);
            // The 31st is a day that some months lack, and the move goes to a day that each month
            // has.
            QTest::addRow("%s monthly", locale) << locale << int(KeyForm::Monthly) << QDate(2003, 1, 31)
                                                << QDate(2003, 1, 15);
            // 29 February exists only in leap years, so the yearly form is tested on a date most
            // years do not have; the move then leaves both that day and that year.
            QTest::addRow("%s yearly", locale) << locale << int(KeyForm::Yearly) << QDate(2004, 2, 29)
                                               << QDate(2003, 3, 15);
        }
    }
    void roundTrip()
    {
        QFETCH(QString, locale);
        QFETCH(int, form);
        QFETCH(QDate, date);
        QFETCH(QDate, movedTo);
        // Comes before the row is built, so that building, exporting and reading share one set of
        // date and time formats.
        setFormats(locale);
        // The text holds a comma, a semicolon and a line feed, which iCalendar text must escape,
        // and a letter outside ASCII that takes two bytes in UTF-8.
        const EventRow row = storedEvent(date, KeyForm(form), QTime(9, 5), "Choir, Händel\nBring the score; tea",
                                         "Hall; back door", "1011", 4);
        QVERIFY(EventStore::writeNewEvent(row));
        const QList<QByteArray> exported = events(ICalendar::exportText(nullptr));
        QCOMPARE(exported.size(), 1);
        // The UID is the second line of the block. Splitting at the carriage return leaves a line
        // feed at the start of that piece, so 5 characters go: the line feed and "UID:".
        const QByteArray uid = exported.first().split('\r').at(1).mid(5);
        QVERIFY(uid.endsWith("@chronvale"));

        const QByteArray object = ICalendarResource::fromRow(row, QString::fromLatin1(uid));
        QVERIFY(object.startsWith("BEGIN:VCALENDAR\r\nPRODID:-//Keldmark//Chronvale//EN\r\nVERSION:2.0\r\n"));
        QVERIFY(object.contains("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"));
        QVERIFY(object.endsWith("END:VEVENT\r\nEND:VCALENDAR\r\n"));
        // With the export's UID passed in, the single object must hold the very same VEVENT bytes
        // as the full export, so the two ways of writing an event cannot drift apart.
        QCOMPARE(events(object), exported);
        // The piece after the last line feed is empty and is cut off by taking as many pieces as
        // there are line feeds. Each piece still ends in its carriage return, so 76 here means the
        // 75 bytes iCalendar allows for a line.
        for (const QByteArray& line : object.split('\n').mid(0, object.count('\n')))
            QVERIFY2(line.endsWith('\r') && line.size() <= 76, line.constData());

        const ReadEvent read = readOk(object);
        QCOMPARE(read.uid, QString::fromLatin1(uid));
        QCOMPARE(shown(read.row), shown(row));
        QVERIFY(!read.partial);
        QVERIFY(!read.holiday);

        // Same form, text, location, reminders and icon; the date and the time are what differs.
        const EventRow moved = storedEvent(movedTo, KeyForm(form), QTime(19, 45), row.description, row.location,
                                           "1011", 4);
        const QByteArray edited = ICalendarResource::applyEdit(object, read, moved);
        QCOMPARE(shown(readOk(edited).row), shown(moved));
        // Applying an edit that is already in the object must return the same bytes, so saving
        // twice does not make a new version of it.
        QCOMPARE(ICalendarResource::applyEdit(edited, readOk(edited), moved), edited);
    }

    // Covers two ways a key can fail: text that is no date at all, and a key made for the day form
    // but labelled as yearly. Both must give an empty array instead of an object with a wrong
    // date.
    void fromRowOfAnUnreadableKeyIsEmpty()
    {
        EventRow row = storedEvent(kToday, KeyForm::Day, QTime(9, 0), "Lost", "", "0000");
        row.dayKey = "Someday";
        QCOMPARE(ICalendarResource::fromRow(row, "x@example.com"), QByteArray());
        row = storedEvent(kToday, KeyForm::Day, QTime(9, 0), "Lost", "", "0000");
        row.keyForm = keyFormText(KeyForm::Yearly);
        QCOMPARE(ICalendarResource::fromRow(row, "x@example.com"), QByteArray());
    }

    void readsAsTheImport_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("expected"); // shown(row), or the reason's start
        QTest::addColumn<bool>("partial");
        QTest::addColumn<bool>("holiday");
        // 09:00 in New York on 20 January is 15:00 in Berlin. The e-mail alarm one day ahead fills
        // the day reminder, while the alarm 15 minutes ahead has no field in the row. The count
        // makes the event partial.
        QTest::newRow("repeat with a count: its next occurrence, here")
            << kTeamCall << "ddddd|1/20/2003|3:00 PM|Team call||Yes,,,|0" << true << false;
        // 6 January 2003 is a Monday. Seen from Tuesday the 14th, the next of Monday and Wednesday
        // is the 15th. One row cannot hold two weekdays, so it becomes a dated row marked partial.
        QTest::newRow("weekly on two days: its next occurrence")
            << calendarOf(vevent("DTSTART:20030106T080000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\nSUMMARY:Gym\r\n"))
            << "ddddd|1/15/2003|8:00 AM|Gym||,,,|0" << true << false;
        // One weekday without an end fits the weekly key form, so the row holds "Mon" in place of
        // a date and nothing is lost.
        QTest::newRow("plain weekly")
            << calendarOf(vevent("DTSTART:20030106T080000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Gym\r\n"))
            << "ddd|Mon|8:00 AM|Gym||,,,|0" << false << false;
        // A date without a time reads as midnight, and the space at the end of the summary is
        // trimmed.
        QTest::newRow("holiday")
            << calendarOf(vevent("DTSTART;VALUE=DATE:20030501\r\nSUMMARY:May Day \r\nCATEGORIES:Holidays\r\n"))
            << "ddddd|5/1/2003|12:00 AM|May Day||,,,|0" << false << true;
        // The second block replaces the first of three daily occurrences. 11:00 in New York gives
        // 5:00 PM in Berlin, and the text comes from the replacement too.
        QTest::newRow("changed occurrence shown as changed")
            << calendarOf(kNewYork
                          + "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;TZID=America/New_York:20030120T090000\r\n"
                            "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Call\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nUID:a@x\r\nRECURRENCE-ID;TZID=America/New_York:20030120T090000\r\n"
                            "DTSTART;TZID=America/New_York:20030120T110000\r\nSUMMARY:Call moved\r\nEND:VEVENT\r\n")
            << "ddddd|1/20/2003|5:00 PM|Call moved||,,,|0" << true << false;
        QTest::newRow("no UID") << calendarOf("BEGIN:VEVENT\r\nDTSTART:20030120T090000\r\nSUMMARY:x\r\nEND:VEVENT\r\n")
                                << "it holds an event without a UID" << false << false;
        QTest::newRow("two events") << calendarOf(vevent("DTSTART:20030120T090000\r\nSUMMARY:a\r\n")
                                                  + vevent("DTSTART:20030121T090000\r\nSUMMARY:b\r\n"))
                                    << "it holds 2 different events" << false << false;
        // Both blocks share a UID and neither has a RECURRENCE-ID, so neither can be taken as a
        // changed occurrence of the other.
        QTest::newRow("the event twice")
            << calendarOf("BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20030120T090000\r\nSUMMARY:a\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20030121T090000\r\nSUMMARY:a\r\nEND:VEVENT\r\n")
            << "it holds the event twice" << false << false;
        QTest::newRow("only a changed occurrence")
            << calendarOf(vevent("RECURRENCE-ID:20030120T090000\r\nDTSTART:20030120T100000\r\nSUMMARY:a\r\n"))
            << "it holds only changed occurrences" << false << false;
        QTest::newRow("a to-do") << calendarOf("BEGIN:VTODO\r\nUID:t@x\r\nSUMMARY:Milk\r\nEND:VTODO\r\n")
                                 << "it holds no event" << false << false;
        QTest::newRow("cancelled")
            << calendarOf(vevent("DTSTART:20030120T090000\r\nSUMMARY:a\r\nSTATUS:CANCELLED\r\n"))
            << "it holds no event the calendar can show (cancelled event)" << false << false;
        // Month 13 and day 45. The reason names the event by its summary.
        QTest::newRow("bad date") << calendarOf(vevent("DTSTART:20031345T090000\r\nSUMMARY:a\r\n"))
                                  << "the event \"a\" has a date that is not valid" << false << false;
        QTest::newRow("cut short") << kTeamCall.left(kTeamCall.size() / 2) << "it ends before the calendar does"
                                   << false << false;
        // The length is given outright: 17 bytes for the first line, 4 for the control bytes with
        // their line break and 15 for the last line make 36.
        QTest::newRow("binary") << QByteArray("BEGIN:VCALENDAR\r\n\x01\x02\r\nEND:VCALENDAR\r\n", 36)
                                << "it holds binary data" << false << false;
        QTest::newRow("empty") << QByteArray() << "it does not begin with BEGIN:VCALENDAR" << false << false;
        // The alarm is still open when the event ends. Only the start of the reason is compared,
        // which leaves its wording open.
        QTest::newRow("unbalanced") << calendarOf("BEGIN:VEVENT\r\nUID:a@x\r\nBEGIN:VALARM\r\nEND:VEVENT\r\n")
                                    << "it " << false << false;
    }
    void readsAsTheImport()
    {
        QFETCH(QByteArray, object);
        QFETCH(QString, expected);
        QFETCH(bool, partial);
        QFETCH(bool, holiday);
        QString error;
        const auto read = ICalendarResource::read(object, &error);
        // A row from shown() holds bars and the expected reasons hold none, so the bar decides
        // which half of the test applies.
        if (!expected.contains('|')) {
            QVERIFY(!read);
            QVERIFY2(error.startsWith(expected), qPrintable(error));
            // An edit of what does not read changes nothing.
            ReadEvent before;
            before.row = storedEvent(kToday, KeyForm::Day, QTime(9, 0), "x", "", "0000");
            // The row passed in does carry a change, so the empty result comes from the unreadable
            // object and not from an edit with nothing to do.
            QCOMPARE(ICalendarResource::applyEdit(object, before, changed(before.row, "text=y")), QByteArray());
            return;
        }
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(shown(read->row), expected);
        QCOMPARE(read->partial, partial);
        QCOMPARE(read->holiday, holiday);
    }

    // A summary edit changes the summary, the sequence and the stamp: every
    // other byte of the object, folding included, stays.
    void summaryEditKeepsEverythingElse()
    {
        const ReadEvent before = readOk(kTeamCall);
        QVERIFY(before.partial);
        // The occurrence is kept as the start in the series' own zone, 09:00 in New York, not as
        // the local time shown in the row.
        QCOMPARE(before.occurrence, QDateTime(QDate(2003, 1, 20), QTime(9, 0), QTimeZone("America/New_York")));
        QCOMPARE(before.row.dayBefore, "Yes"); // the e-mail a day before, as the import reads it
        const QByteArray edited =
            ICalendarResource::applyEdit(kTeamCall, before, changed(before.row, "text=Team sync"));
        // Each replaced text is a whole line that stands once in the object. The alarm's own
        // SUMMARY:Tomorrow does not match, so the comparison also proves that the edit leaves it
        // alone.
        QByteArray expected = kTeamCall;
        expected.replace("SUMMARY:Team call\r\n", "SUMMARY:Team sync\r\n");
        expected.replace("SEQUENCE:3\r\n", "SEQUENCE:4\r\n");
        expected.replace("DTSTAMP:20021201T120000Z\r\n", "DTSTAMP:20030114T090000Z\r\n");
        QCOMPARE(edited, expected);
        QCOMPARE(readOk(edited).row.description, "Team sync");
    }

    // Each row gives lines to put into the dentist event, one change, and the raw lines that must
    // go and come. The stamp changes in each case and is added by the test itself.
    void textLocationIconAndReminderEdits_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArrayList>("removed");
        QTest::addColumn<QByteArrayList>("added");
        const QByteArray quarter =
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n";
        const QByteArray email = "BEGIN:VALARM\r\nACTION:EMAIL\r\nTRIGGER:-P2D\r\nSUMMARY:x\r\nDESCRIPTION:y\r\n"
                                 "ATTENDEE:mailto:a@example.com\r\nEND:VALARM\r\n";
        // The comma in the value must be written escaped.
        QTest::newRow("location added") << QByteArray() << "location=Room 2, Floor 3" << QByteArrayList{}
                                        << QByteArrayList{"LOCATION:Room 2\\, Floor 3\r\n"};
        QTest::newRow("location changed, its language kept")
            << QByteArray("LOCATION;LANGUAGE=de:Raum 1\r\n") << "location=Raum 2"
            << QByteArrayList{"LOCATION;LANGUAGE=de:Raum 1\r\n"} << QByteArrayList{"LOCATION;LANGUAGE=de:Raum 2\r\n"};
        // An emptied location takes its line away; a LOCATION without a value is not left behind.
        QTest::newRow("location removed") << QByteArray("LOCATION:Raum 1\r\n") << "location="
                                          << QByteArrayList{"LOCATION:Raum 1\r\n"} << QByteArrayList{};
        // Neither 15 minutes nor two days is a reminder the row knows, so both alarms stay and a
        // new one is added. Differences are counted, so the new BEGIN and END lines show up
        // although the object already holds equal ones.
        QTest::newRow("week reminder added beside other alarms")
            << quarter + email << "week=Yes" << QByteArrayList{}
            << QByteArrayList{"BEGIN:VALARM\r\n", "ACTION:DISPLAY\r\n", "TRIGGER:-P1W\r\n", "DESCRIPTION:Dentist\r\n",
                              "END:VALARM\r\n"};
        // 24 hours reads as the day reminder just as one day would, and clearing the field removes
        // that alarm whole.
        QTest::newRow("day reminder removed, other alarms kept")
            << quarter + "BEGIN:VALARM\r\nTRIGGER:-PT24H\r\nACTION:DISPLAY\r\nDESCRIPTION:Dentist\r\nEND:VALARM\r\n"
                   + email
            << "day=" << QByteArrayList{"BEGIN:VALARM\r\n", "TRIGGER:-PT24H\r\n", "ACTION:DISPLAY\r\n",
                                        "DESCRIPTION:Dentist\r\n", "END:VALARM\r\n"}
            << QByteArrayList{};
        // Four weeks count as the month reminder, so a trigger written that way must be found
        // again when the field is cleared.
        QTest::newRow("month reminder of four weeks removed")
            << "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P4W\r\nDESCRIPTION:Dentist\r\nEND:VALARM\r\n" + quarter
            << "month=" << QByteArrayList{"BEGIN:VALARM\r\n", "ACTION:DISPLAY\r\n", "TRIGGER:-P4W\r\n",
                                          "DESCRIPTION:Dentist\r\n", "END:VALARM\r\n"}
            << QByteArrayList{};
        QTest::newRow("icon") << QByteArray("X-CHRONVALE-ICON:2\r\n") << "icon=7"
                              << QByteArrayList{"X-CHRONVALE-ICON:2\r\n"} << QByteArrayList{"X-CHRONVALE-ICON:7\r\n"};
        // Here the summary and the description are separate parts of the row's text. The first
        // line of the new text goes back to SUMMARY and the rest to DESCRIPTION, with the comma
        // escaped.
        QTest::newRow("text in the object's own split")
            << QByteArray("DESCRIPTION:Bring the card\r\n") << "text=Dentist at 9\\nBring the card, cash"
            << QByteArrayList{"SUMMARY:Dentist\r\n", "DESCRIPTION:Bring the card\r\n"}
            << QByteArrayList{"SUMMARY:Dentist at 9\r\n", "DESCRIPTION:Bring the card\\, cash\r\n"};
        // Here the description already begins with the summary and holds the full text. The first
        // line of the text is unchanged, so only DESCRIPTION is rewritten.
        QTest::newRow("text as the export writes it: the summary stays")
            << QByteArray("DESCRIPTION:Dentist\\nRoom 4\r\n") << "text=Dentist\\nRoom 5"
            << QByteArrayList{"DESCRIPTION:Dentist\\nRoom 4\r\n"} << QByteArrayList{"DESCRIPTION:Dentist\\nRoom 5\r\n"};
        // Each letter takes two bytes: "SUMMARY:" and 33 letters make 8 + 66 = 74 bytes, and one
        // more would pass 75. The fold must fall between letters, not inside one, which leaves 7
        // for the continuation line.
        QTest::newRow("long text folded")
            << QByteArray() << "text=" + QString(40, QChar(0x00e9))
            << QByteArrayList{"SUMMARY:Dentist\r\n"}
            << QByteArrayList{"SUMMARY:" + QString(33, QChar(0x00e9)).toUtf8() + "\r\n "
                              + QString(7, QChar(0x00e9)).toUtf8() + "\r\n"};
    }
    void textLocationIconAndReminderEdits()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, change);
        QFETCH(QByteArrayList, removed);
        QFETCH(QByteArrayList, added);
        const QByteArray object = dentist(lines);
        const ReadEvent before = readOk(object);
        const EventRow after = changed(before.row, change);
        const QByteArray edited = ICalendarResource::applyEdit(object, before, after);
        const QByteArrayList stamp{"DTSTAMP:20021201T120000Z\r\n"};
        // Comparing both ways catches lines lost as well as lines added. Sorting leaves open where
        // a new line is placed.
        QCOMPARE(sorted(minus(rawLines(object), rawLines(edited))), sorted(stamp + removed));
        QCOMPARE(sorted(minus(rawLines(edited), rawLines(object))),
                 sorted(QByteArrayList{"DTSTAMP:20030114T090000Z\r\n"} + added));
        QCOMPARE(shown(readOk(edited).row), shown(after));
    }

    // A start moves in the object's own terms, its end with it.
    void startEditMovesStartAndEnd_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QDateTime>("to"); // local
        QTest::addColumn<QByteArray>("expected");
        // 16:30 in Berlin is 10:30 in New York. The hour between start and end is kept, so the end
        // becomes 11:30.
        QTest::newRow("in the object's zone")
            << "en_US"
            << QByteArray(
                   "DTSTART;TZID=America/New_York:20030120T090000\r\nDTEND;TZID=America/New_York:20030120T100000\r\n")
            << QDateTime(QDate(2003, 1, 21), QTime(16, 30))
            << QByteArray(
                   "DTSTART;TZID=America/New_York:20030121T103000\r\nDTEND;TZID=America/New_York:20030121T113000\r\n");
        // Both zones are on summer time on 1 July, so 15:00 in Berlin is again 09:00 in New York.
        // Shifting by a fixed offset from UTC taken in January would be an hour off.
        QTest::newRow("into summer time")
            << "de_DE"
            << QByteArray(
                   "DTSTART;TZID=America/New_York:20030120T090000\r\nDTEND;TZID=America/New_York:20030120T100000\r\n")
            << QDateTime(QDate(2003, 7, 1), QTime(15, 0))
            << QByteArray(
                   "DTSTART;TZID=America/New_York:20030701T090000\r\nDTEND;TZID=America/New_York:20030701T100000\r\n");
        // 10:00 in Berlin in January is 09:00 UTC, and the end follows 90 minutes later.
        QTest::newRow("in UTC") << "de_DE" << QByteArray("DTSTART:20030120T080000Z\r\nDTEND:20030120T093000Z\r\n")
                                << QDateTime(QDate(2003, 1, 22), QTime(10, 0))
                                << QByteArray("DTSTART:20030122T090000Z\r\nDTEND:20030122T103000Z\r\n");
        // A floating time has no zone to convert to, so the local time is written as it is. The
        // duration is relative to the start and needs no change.
        QTest::newRow("floating, with a duration")
            << "en_US" << QByteArray("DTSTART:20030120T090000\r\nDURATION:PT1H\r\n")
            << QDateTime(QDate(2003, 1, 20), QTime(11, 30))
            << QByteArray("DTSTART:20030120T113000\r\nDURATION:PT1H\r\n");
        // Midnight keeps the event all day: the values stay plain dates, and the two-day span
        // moves from 20–22 to 25–27 January.
        QTest::newRow("all day") << "en_US"
                                 << QByteArray("DTSTART;VALUE=DATE:20030120\r\nDTEND;VALUE=DATE:20030122\r\n")
                                 << QDateTime(QDate(2003, 1, 25), QTime(0, 0))
                                 << QByteArray("DTSTART;VALUE=DATE:20030125\r\nDTEND;VALUE=DATE:20030127\r\n");
        // A time of day cannot stand in a plain date, so both values become UTC times: 09:00 in
        // Berlin is 08:00 UTC. The end stays two days after the start.
        QTest::newRow("all day given a time")
            << "de_DE" << QByteArray("DTSTART;VALUE=DATE:20030120\r\nDTEND;VALUE=DATE:20030122\r\n")
            << QDateTime(QDate(2003, 1, 25), QTime(9, 0))
            << QByteArray("DTSTART:20030125T080000Z\r\nDTEND:20030127T080000Z\r\n");
    }
    void startEditMovesStartAndEnd()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, lines);
        QFETCH(QDateTime, to);
        QFETCH(QByteArray, expected);
        setFormats(locale);
        const QByteArray object = calendarOf(kNewYork + "BEGIN:VEVENT\r\nUID:m@x\r\n" + lines
                                             + "SUMMARY:Meeting\r\nSEQUENCE:0\r\nEND:VEVENT\r\n");
        const ReadEvent before = readOk(object);
        const EventRow after = storedEvent(to.date(), KeyForm::Day, to.time(), "Meeting", "", "0000");
        const QByteArray edited = ICalendarResource::applyEdit(object, before, after);
        // Lines equal in the old and expected texts, such as the duration, cancel out. The
        // sequence goes from 0 to 1, and no stamp is expected because this object has none.
        QCOMPARE(minus(rawLines(edited), rawLines(object)),
                 minus(rawLines(expected), rawLines(lines)) + QByteArrayList{"SEQUENCE:1\r\n"});
        QCOMPARE(shown(readOk(edited).row), shown(after));
    }

    // A series the calendar shows in part keeps its repeat: a new start is
    // that occurrence's alone, and later edits find it again.
    void startEditOfAPartialEventChangesThatOccurrence()
    {
        const ReadEvent before = readOk(kTeamCall);
        EventRow after = before.row;
        // 17:00 in Berlin is 11:00 in New York, two hours after the series' own start, so the end
        // expected below moves from 10:00 to 12:00.
        after.timeName = timeName(17, 0);
        const QByteArray edited = ICalendarResource::applyEdit(kTeamCall, before, after);
        const QList<QByteArray> series = events(kTeamCall);
        QList<QByteArray> now = events(edited);
        QCOMPARE(now.size(), 2);
        // The series block must stay byte for byte, with its stamp and sequence. The change lives
        // in a second block, placed right before the calendar's end.
        QCOMPARE(now.first(), series.first());
        QCOMPARE(edited, QByteArray(kTeamCall).insert(kTeamCall.indexOf("END:VCALENDAR"), now.last()));
        // Not sorted, so the order of the lines within the new block is checked as well.
        // RECURRENCE-ID carries the original 09:00 start, which ties the block to its place in the
        // series.
        const QByteArrayList expected{
            "DTSTAMP:20030114T090000Z\r\n",
            "DTSTART;TZID=America/New_York:20030120T110000\r\n",
            "RECURRENCE-ID;TZID=America/New_York:20030120T090000\r\n",
            "DTEND;TZID=America/New_York:20030120T120000\r\n",
        };
        QCOMPARE(minus(rawLines(now.last()), rawLines(series.first())), expected);
        // The repeat and its exception belong to the series and must not be copied into the block
        // of a single occurrence. Attendees, alarms and SEQUENCE:3 are absent from both
        // differences, so they are copied unchanged.
        QCOMPARE(minus(rawLines(series.first()), rawLines(now.last())),
                 (QByteArrayList{"DTSTAMP:20021201T120000Z\r\n", "DTSTART;TZID=America/New_York:20030120T090000\r\n",
                                 "DTEND;TZID=America/New_York:20030120T100000\r\n",
                                 "RRULE:FREQ=WEEKLY;COUNT=10;INTERVAL=1\r\n",
                                 "EXDATE;TZID=America/New_York:20030127T090000\r\n"}));
        ReadEvent moved = readOk(edited);
        QVERIFY(moved.partial);
        // The occurrence is still known by its original start although the row now shows 17:00.
        // This is what lets the next edit find the same block.
        QCOMPARE(moved.occurrence, before.occurrence);
        QCOMPARE(shown(moved.row), shown(after));

        // Again: the same occurrence moves on; then a new text goes to the series and the occurrence.
        after.timeName = timeName(18, 0);
        const QByteArray again = ICalendarResource::applyEdit(edited, moved, after);
        now = events(again);
        // Still two blocks: the second move rewrites the existing one instead of adding a third.
        // 18:00 in Berlin gives 12:00 in New York, and this time the block's sequence goes from 3
        // to 4.
        QCOMPARE(now.size(), 2);
        QCOMPARE(now.first(), series.first());
        QVERIFY(now.last().contains("\r\nDTSTART;TZID=America/New_York:20030120T120000\r\n"));
        QVERIFY(now.last().contains("\r\nSEQUENCE:4\r\n"));
        moved = readOk(again);
        QCOMPARE(shown(moved.row), shown(after));
        after.description = "Team sync";
        const QByteArray renamed = ICalendarResource::applyEdit(again, moved, after);
        now = events(renamed);
        QCOMPARE(now.size(), 2);
        // The new text must stand once in each block. If it went to the series alone, the changed
        // occurrence would go on showing the old text.
        QCOMPARE(now.first().count("SUMMARY:Team sync\r\n"), 1);
        QCOMPARE(now.last().count("SUMMARY:Team sync\r\n"), 1);
        QVERIFY(now.first().contains("RRULE:FREQ=WEEKLY;COUNT=10;INTERVAL=1\r\n"));
        QCOMPARE(shown(readOk(renamed).row), shown(after));
    }

private:
    // Optional so that init() can build a new environment for each run and cleanup() can end it,
    // while the test object itself lives on.
    std::optional<TestEnvironment> m_env;
};

// Because the Q_OBJECT class is defined in a source file, its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestICalendarResource)
#include "tst_icalendarresource.moc"
