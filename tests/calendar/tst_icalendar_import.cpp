// iCalendar import: other programs' files, their zones and repeats, events at
// the same time, and the import from the menu.
#include "ICalendarFixtures.h"

#include "calendar/ICalendar.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/FilePermissions.h"
#include "support/TestEnvironment.h"

#include <QTreeWidget>
#include <QtTest>

#include <ctime>

using namespace icalfixtures;

// Imports calendar text in the forms other programs write and compares the stored events, the
// holidays and the summary shown to the user. Most tests build a body with vevent(), wrap it with
// calendarOf(), write it into the environment's folder and call importFile(); the data rows of
// otherProgramsFiles share one such body. Stored events are compared as text rows of key, time,
// title, place, reminders and icon. The clock set in init() matters for the results, since repeats
// that cannot be held are reduced to their next occurrence from that moment. The last tests look
// at the store's locking, a store that keeps nothing, and the menu.
class TestICalendarImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useBerlinTime(); }
    void init() { m_services = &m_env.emplace(QDateTime(kToday, QTime(10, 0))).services(); }
    void cleanup() { m_env.reset(); }

    // Each part of a large file keeps its zones apart: New York's evenings are
    // the next mornings here, Berlin's times stay as they are.
    void largeFileWithTwoZones()
    {
        setFormats("en_US");
        // Nothing is stored yet, but the export still carries Berlin's zone description, which is
        // cut out here to serve as the file's second zone.
        const QByteArray exported = ICalendar::exportText(nullptr);
        const qsizetype from = exported.indexOf("BEGIN:VTIMEZONE");
        const qsizetype to = exported.indexOf("END:VTIMEZONE\r\n");
        QVERIFY(from >= 0 && to > from);
        // "END:VTIMEZONE" and its CR LF are 15 characters; adding them to the end position takes
        // the closing line into the cut.
        QByteArray body = exported.mid(from, to + 15 - from) + kNewYork;
        QStringList expected;
        int n = 0;
        // January and February, when neither zone keeps summer time.
        for (int year = 2003; body.size() < 3 * 1024 * 1024; ++year) {
            for (QDate date(year, 1, 1); date.month() <= 2; date = date.addDays(1)) {
                const QByteArray day = date.toString("yyyyMMdd").toLatin1();
                // In winter New York is six hours behind Berlin, so 20:00 and 21:00 become 2:00
                // and 3:00 on the next day (hour + 6 - 24 is hour - 18). The Berlin meetings are
                // at 9:00 and 10:00. The four never share a minute, so no event is moved or
                // replaced.
                for (int hour : {20, 21}) {
                    const QByteArray call = "Call " + QByteArray::number(n++);
                    body += vevent("DTSTART;TZID=America/New_York:" + day + "T" + QByteArray::number(hour) + "0000\r\nSUMMARY:" + call + "\r\n");
                    expected << QString("%1|%2|%3||0000|")
                                    .arg(EventStore::dayKey(date.addDays(1), KeyForm::Day),
                                         timeName(hour - 18, 0), QString::fromLatin1(call));
                    const QByteArray meeting = "Meeting " + QByteArray::number(n++);
                    // 20 - 11 is 9, which needs a leading zero to make the six digits of T090000.
                    body += vevent("DTSTART;TZID=Europe/Berlin:" + day + "T" + QByteArray::number(hour - 11).rightJustified(2, '0')
                                   + "0000\r\nSUMMARY:" + meeting + "\r\n");
                    expected << QString("%1|%2|%3||0000|")
                                    .arg(EventStore::dayKey(date, KeyForm::Day), timeName(hour - 11, 0),
                                         QString::fromLatin1(meeting));
                }
            }
        }
        const QString file = m_env->path() + "/zones.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.imported, n);
        // The rows were gathered in the order of the file, while storedEvents() is compared here
        // in sorted order.
        expected.sort();
        QCOMPARE(storedEvents(), expected);
    }

    // Importing over the calendar puts the file's details back on events
    // changed since, and leaves other events alone.
    void importOverChangedEventsTakesTheFilesDetails()
    {
        setFormats("en_US");
        storeSample();
        const QStringList exported = storedEvents();
        const QString file = m_env->path() + "/calendar.ics";
        QVERIFY(ICalendar::exportFile(file, nullptr, nullptr));
        // The dentist loses its reminders and gets another place and icon; the
        // choir gains every reminder and loses its place; a new event joins.
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Day, QTime(9, 5), "Dentist moved", "Elsewhere",
                                                      "0000", 7)));
        // kToday is a Tuesday, so this weekly event lands on the key of the sample's choir and
        // overwrites it.
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Weekly, QTime(18, 30), "Choir", "", "1111")));
        // Noon is a time the exported file does not use, so the import has no reason to touch this
        // event.
        const EventRow lunch = storedEvent(kToday, KeyForm::Day, QTime(12, 0), "Lunch", "Canteen", "0100");
        QVERIFY(EventStore::writeNewEvent(lunch));
        const QStringList withLunch = storedEvents();

        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        // Replaced means that an event was already at that date and time, whether or not it
        // differed: the three events left unchanged count along with the dentist and the choir.
        QCOMPARE(summary.replaced, 5);
        // Expected are the five rows as they were exported and the lunch as it was stored later.
        QStringList expected = exported;
        for (const QString& row : withLunch) {
            if (row.contains("|Lunch|"))
                expected << row;
        }
        expected.sort();
        QCOMPARE(storedEvents(), expected);
    }

    // Files as other programs write them, after RFC 5545's examples.
    void otherProgramsFiles_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("holidays");
        QTest::addColumn<QString>("summary");

        // The calendar repeats weekly on one day, so BYDAY=TU,TH becomes two events. 9:00 in New
        // York in September is 13:00 UTC and 15:00 in Berlin, both in summer time. The alarm one
        // day before sets the first reminder flag on both events. The one 15 minutes before has no
        // flag and is counted once, though it belongs to two stored events.
        QTest::newRow("weekly by day, New York time")
            << kNewYork + vevent("DTSTART;TZID=America/New_York:19970902T090000\r\nRRULE:FREQ=WEEKLY;BYDAY=TU,TH\r\n"
                                "SUMMARY:Weekly meeting\r\nLOCATION:Conference Room - F123\\, Bldg. 002\r\n"
                                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n"
                                "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n")
            << QStringList{"Thu|3:00 PM|Weekly meeting|Conference Room - F123, Bldg. 002|1000|",
                           "Tue|3:00 PM|Weekly meeting|Conference Room - F123, Bldg. 002|1000|"}
            << QStringList{}
            << "Imported 2 events and 0 holidays from F. Left out: 1 reminder at another time than a day, a week, "
               "two weeks or a month before.";
        // 6 January 2003 is a Monday. 20:00 in New York is 2:00 on Tuesday in Berlin, so the
        // weekday of the repeat has to move along with the time.
        QTest::newRow("late evening in New York is the next morning here")
            << kNewYork + vevent("DTSTART;TZID=America/New_York:20030106T200000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Call\r\n")
            << QStringList{"Tue|2:00 AM|Call||0000|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // An event without a time is stored at midnight. A yearly key holds month and day but no
        // year, so 1997 is not kept. Two weeks before is the third reminder flag.
        QTest::newRow("yearly anniversary, all day")
            << vevent("DTSTART;VALUE=DATE:19971102\r\nSUMMARY:Our Blissful Anniversary\r\nTRANSP:TRANSPARENT\r\n"
                     "CLASS:CONFIDENTIAL\r\nCATEGORIES:ANNIVERSARY,PERSONAL,SPECIAL OCCASION\r\nRRULE:FREQ=YEARLY\r\n"
                     "BEGIN:VALARM\r\nTRIGGER:-P2W\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")
            << QStringList{"11/2|12:00 AM|Our Blissful Anniversary||0010|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // Only the first day is stored; the end of a stay of several days has no place in the
        // calendar.
        QTest::newRow("several days, all day")
            << vevent("DTSTART;VALUE=DATE:20070628\r\nDTEND;VALUE=DATE:20070709\r\n"
                     "SUMMARY:Festival International de Jazz de Montreal\r\nTRANSP:TRANSPARENT\r\n")
            << QStringList{"6/28/2007|12:00 AM|Festival International de Jazz de Montreal||0000|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // The first fold falls between the two bytes of é, so lines must be joined as bytes before
        // they are decoded. Unfolding removes one space: "lo" and "ng" meet as "long", while the
        // two spaces before "that" leave one. A description that says something else than the
        // title is added below it.
        QTest::newRow("folded lines")
            << vevent("DTSTART:20030120T083000\r\nSUMMARY:Folded caf\xc3\r\n \xa9\r\nDESCRIPTION:This is a lo\r\n"
                     " ng description\r\n  that exists on a long line.\r\n")
            << QStringList{"1/20/2003|8:30 AM|Folded café\nThis is a long description that exists on a long line.||0000|"}
            << QStringList{} << "Imported 1 event and 0 holidays from F.";
        // E9 followed by a space is not valid UTF-8, so the bytes are read as Windows-1252, where
        // E9 is é and 80 is the euro sign.
        QTest::newRow("Windows-1252 text")
            << vevent("DTSTART:20030120T083000\r\nSUMMARY:Caf\xe9 \x80 5\r\n")
            << QStringList{"1/20/2003|8:30 AM|Café € 5||0000|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // 17:00 UTC is 18:00 in Berlin. The file has no description of Europe/London, yet noon
        // there must become 13:00, so the zone is known by its name.
        QTest::newRow("UTC, and a zone the file does not describe")
            << vevent("DTSTART:20030115T170000Z\r\nSUMMARY:Flight\r\n")
                   + vevent("DTSTART;TZID=Europe/London:20030116T120000\r\nSUMMARY:Lunch\r\n")
            << QStringList{"1/15/2003|6:00 PM|Flight||0000|", "1/16/2003|1:00 PM|Lunch||0000|"} << QStringList{}
            << "Imported 2 events and 0 holidays from F.";
        // The rule names no day, so the day of the start, the 5th, is used. Four weeks before
        // counts as the month's reminder, which an export writes as 30 days.
        QTest::newRow("monthly and weekly by the start, month reminder")
            << vevent("DTSTART:19970905T090000\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Pay day\r\n"
                     "BEGIN:VALARM\r\nTRIGGER:-P4W\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")
            << QStringList{"5|9:00 AM|Pay day||0001|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // The clock stands at 14 January 2003, 10:00. The course at 9:00 has passed for today, so
        // the 15th is next. The gym would be on the 14th at 11:00, but that day is excepted, which
        // leaves the 21st. The review, every second week from 31 December, falls on this very
        // minute and still counts. The first Friday of January is over, so 7 February is next. The
        // last event ended in June 2002 and has nothing to come.
        QTest::newRow("repeats the calendar cannot hold")
            << vevent("DTSTART:20030110T090000\r\nRRULE:FREQ=DAILY;COUNT=10\r\nSUMMARY:Course\r\n")
                   + vevent("DTSTART:20030107T110000\r\nRRULE:FREQ=WEEKLY\r\nEXDATE:20030114T110000\r\nSUMMARY:Gym\r\n")
                   + vevent("DTSTART:20021231T100000\r\nRRULE:FREQ=WEEKLY;INTERVAL=2\r\nSUMMARY:Review\r\n")
                   + vevent("DTSTART:19970902T090000\r\nRRULE:FREQ=MONTHLY;BYDAY=1FR\r\nSUMMARY:First Friday\r\n")
                   + vevent("DTSTART:20020101T090000\r\nRRULE:FREQ=WEEKLY;UNTIL=20020601T000000Z\r\nSUMMARY:Over\r\n")
            << QStringList{"1/14/2003|10:00 AM|Review||0000|", "1/15/2003|9:00 AM|Course||0000|",
                           "1/21/2003|11:00 AM|Gym||0000|", "2/7/2003|9:00 AM|First Friday||0000|"}
            << QStringList{}
            << "Imported 4 events and 0 holidays from F. 4 repeating events were imported as the next occurrence "
               "only (\"Course\", \"Gym\", \"Review\", \"First Friday\"): the calendar repeats events only every "
               "week, month or year, without an end, a count or exceptions. Left out: 1 repeating event with no "
               "occurrence from today on.";
        // What the calendar does not keep is not read, so it cannot spoil the rest.
        QTest::newRow("attendees and stamps the calendar does not keep")
            << vevent("DTSTART:20030120T090000\r\nSUMMARY:Planning\r\nCREATED:not a date\r\n"
                     "ORGANIZER;CN=\"Doe: John\":mailto:john@example.com\r\n"
                     "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=TENTATIVE;CN=Henry Cabot:mailto:hcabot@example.com\r\n"
                     "BEGIN:VALARM\r\nTRIGGER:-P1D\r\nACTION:DISPLAY\r\nREPEAT:often\r\nEND:VALARM\r\n")
            << QStringList{"1/20/2003|9:00 AM|Planning||1000|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // The category makes the first entry a holiday, stored under its year and day. The other
        // four are each left out for a reason of their own, and each reason gets its own count in
        // the summary. Leaving entries out does not make the import fail.
        QTest::newRow("holiday, to-do, cancelled, changed occurrence, no title")
            << vevent("DTSTART;VALUE=DATE:20031225\r\nSUMMARY:Christmas Day\r\nCATEGORIES:Holidays\r\n")
                   + "BEGIN:VTODO\r\nUID:t1\r\nDTSTAMP:19970901T130000Z\r\nSUMMARY:Taxes\r\nEND:VTODO\r\n"
                   + vevent("DTSTART:20030120T090000\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\n")
                   + vevent("DTSTART:20030121T090000\r\nRECURRENCE-ID:20030120T090000\r\nSUMMARY:Moved\r\n")
                   + vevent("DTSTART:20030122T090000\r\n")
            << QStringList{} << QStringList{"[2003\\12/25]", "=Christmas Day"}
            << "Imported 0 events and 1 holiday from F. Left out: 1 cancelled event; 1 changed single occurrence "
               "of a repeating event; 1 entry that is not an event (a to-do or a journal entry); 1 event without a "
               "title.";
        // In RFC 5545 a yearly rule with a day of the month but no month means that day in each
        // month, so it can be held as a monthly event. With BYMONTH=5 the rule decides over the
        // start: the event is stored on 9 May although it starts in January.
        QTest::newRow("yearly on a day of the month is monthly")
            << vevent("DTSTART:20030109T090000\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=9\r\nSUMMARY:Meter reading\r\n")
                   + vevent("DTSTART:20030109T100000\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=9;BYMONTH=5\r\nSUMMARY:Tax\r\n")
            << QStringList{"5/9|10:00 AM|Tax||0000|", "9|9:00 AM|Meter reading||0000|"} << QStringList{}
            << "Imported 2 events and 0 holidays from F.";
        // Alarms from the end: a day after a day's event is its start, a week
        // after a week's course ends is a fortnight before it begins.
        QTest::newRow("alarms related to the end")
            << vevent("DTSTART;VALUE=DATE:20030120\r\nDTEND;VALUE=DATE:20030121\r\nSUMMARY:Trip\r\n"
                     "BEGIN:VALARM\r\nTRIGGER;RELATED=END:-P2D\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")
                   + vevent("DTSTART:20030127T090000\r\nDURATION:P7D\r\nSUMMARY:Course\r\n"
                            "BEGIN:VALARM\r\nTRIGGER;RELATED=END:-P21D\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")
                   + vevent("DTSTART:20030128T090000\r\nDTEND:20030128T100000\r\nSUMMARY:Talk\r\n"
                            "BEGIN:VALARM\r\nTRIGGER;RELATED=END:-P1D\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")
                   + vevent("DTSTART:20030129T130000\r\nDTEND:soon\r\nSUMMARY:Nap\r\n")
            << QStringList{"1/20/2003|12:00 AM|Trip||1000|", "1/27/2003|9:00 AM|Course||0010|",
                           "1/28/2003|9:00 AM|Talk||0000|", "1/29/2003|1:00 PM|Nap||0000|"}
            << QStringList{}
            << "Imported 4 events and 0 holidays from F. Left out: 1 reminder at another time than a day, a week, "
               "two weeks or a month before.";
        // The Windows names stand for New York's and Berlin's time: noon becomes 18:00 in the
        // first and stays noon in the second. Times in an unknown zone are kept as they are
        // written. The summary counts three such events but names Mars/Olympus once, though two
        // events use it.
        QTest::newRow("Windows zone names, and a zone nobody knows")
            << vevent("DTSTART;TZID=Eastern Standard Time:20030115T120000\r\nSUMMARY:Call\r\n")
                   + vevent("DTSTART;TZID=W. Europe Standard Time:20030116T120000\r\nSUMMARY:Lunch\r\n")
                   + vevent("DTSTART;TZID=Mars/Olympus:20030117T120000\r\nSUMMARY:Landing\r\n")
                   + vevent("DTSTART;TZID=Mars/Olympus:20030118T120000\r\nSUMMARY:Take-off\r\n")
                   + vevent("DTSTART;TZID=Venus/Maxwell:20030119T120000\r\nSUMMARY:Descent\r\n")
            << QStringList{"1/15/2003|6:00 PM|Call||0000|", "1/16/2003|12:00 PM|Lunch||0000|",
                           "1/17/2003|12:00 PM|Landing||0000|", "1/18/2003|12:00 PM|Take-off||0000|",
                           "1/19/2003|12:00 PM|Descent||0000|"}
            << QStringList{}
            << "Imported 5 events and 0 holidays from F. 3 events were read in local time: the time zones "
               "(Mars/Olympus, Venus/Maxwell) are not known.";
        // New York's 1:30 AM comes twice as its clocks go back: first in
        // summer time, 5:30 UTC, which is 6:30 AM here.
        QTest::newRow("a time that comes twice is the first")
            << kNewYork + vevent("DTSTART;TZID=America/New_York:20031026T013000\r\nSUMMARY:Early train\r\n")
                   + vevent("DTSTART;TZID=America/New_York:20031026T023000\r\nSUMMARY:Later train\r\n")
            << QStringList{"10/26/2003|6:30 AM|Early train||0000|", "10/26/2003|8:30 AM|Later train||0000|"}
            << QStringList{} << "Imported 2 events and 0 holidays from F.";
    }
    // Runs one row: the body is imported into a calendar without events, then the events, the
    // holidays and the wording of the summary are compared.
    void otherProgramsFiles()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, events);
        QFETCH(QStringList, holidays);
        QFETCH(QString, summary);
        const QString file = m_env->path() + "/other.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary imported;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &imported, &error), qPrintable(error));
        QCOMPARE(storedEvents(), events);
        // The first two lines of the holiday tree are not compared. mid() past the end gives an
        // empty list, so rows without holidays pass with an empty tree.
        QCOMPARE(storedTree("Holidays").mid(2), holidays);
        // text() takes the name to show, so a fixed "F" keeps the folder of the run out of the
        // expected text.
        QCOMPARE(imported.text("F"), summary);
    }

    // Two events of the file at one date and time both come in: the second
    // at the next minute that holds neither an event of the file nor another
    // stored event. Importing the file again changes nothing.
    void eventsAtTheSameTimeAreKept()
    {
        setFormats("en_US");
        // This event is not in the file and sits on the very minute that "Market" would be moved
        // to.
        QVERIFY(EventStore::writeNewEvent(storedEvent(QDate(2003, 1, 20), KeyForm::Day, QTime(0, 1), "Kept", "", "0000")));
        const QString file = m_env->path() + "/same.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART;VALUE=DATE:20030120\r\nSUMMARY:Fair\r\n")
                                            + vevent("DTSTART;VALUE=DATE:20030120\r\nSUMMARY:Market\r\n")
                                            + vevent("DTSTART:20030120T100000\r\nSUMMARY:Call\r\n")
                                            + vevent("DTSTART:20030120T100000\r\nSUMMARY:Walk\r\n"))));
        // "Market" finds midnight taken by "Fair" and 12:01 by "Kept", so it goes to 12:02, while
        // "Walk" needs one step to 10:01. The rows sort as text, which puts 10:00 AM before 12:00
        // AM.
        const QStringList expected{"1/20/2003|10:00 AM|Call||0000|", "1/20/2003|10:01 AM|Walk||0000|",
                                   "1/20/2003|12:00 AM|Fair||0000|", "1/20/2003|12:01 AM|Kept||0000|",
                                   "1/20/2003|12:02 AM|Market||0000|"};
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(storedEvents(), expected);
        // Moving an event must not cost a stored one its place, so nothing counts as replaced in
        // the first import.
        QCOMPARE(summary.replaced, 0);
        QCOMPARE(summary.text("F"), "Imported 4 events and 0 holidays from F. 2 events were moved to the next free "
                                    "minute of the day: another event of the file had the same date and time.");

        // The second time the file's events meet their own earlier copies. "Market" must end at
        // 12:02 again and not move on to 12:03 because its own copy is there; that is why four
        // count as replaced and two as moved.
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(storedEvents(), expected);
        QCOMPARE(summary.text("F"), "Imported 4 events and 0 holidays from F; 4 replaced events at the same date and "
                                    "time. 2 events were moved to the next free minute of the day: another event of "
                                    "the file had the same date and time.");
    }

    // A day holds an event in each of its 1,440 minutes at most.
    void aDayWithNoFreeMinuteLeft()
    {
        setFormats("en_US");
        QByteArray body;
        // The loop includes its limit, so there are 1,441 events for 1,440 minutes: the first
        // stays at 10:00, 1,439 are moved and one finds no room.
        for (int i = 0; i <= 24 * 60; ++i)
            body += vevent("DTSTART:20030120T100000\r\nSUMMARY:Call " + QByteArray::number(i) + "\r\n");
        const QString file = m_env->path() + "/full.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        const QStringList stored = storedEvents();
        QCOMPARE(stored.size(), 24 * 60);
        // The search goes on from midnight at the start of the same day: "Call 840" would be at
        // 24:00 and takes 12:00 AM, and "Call 1439" gets the last free minute, 9:59 AM.
        QVERIFY(stored.contains("1/20/2003|9:59 AM|Call 1439||0000|"));
        QCOMPARE(summary.text("F"), "Imported 1440 events and 0 holidays from F. 1439 events were moved to the next "
                                    "free minute of the day: another event of the file had the same date and time. "
                                    "Left out: 1 event on a day with no free minute left.");
    }

    // A repeat with a long count is followed from its start to today; one
    // whose count ran out long ago has no occurrence left.
    void countedRepeatsFarFromTheirStart()
    {
        setFormats("en_US");
        // The later clock puts nearly 37 years between the start of the repeats and today.
        m_env->setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        const QString file = m_env->path() + "/count.ics";
        // 20,000 days from 1990 reach into 2044, so "Pills" is still running; today's 9:00 has
        // passed at 10:00, which makes 17 December the next. 3,000 days end in 1998, so "Old
        // course" has nothing left.
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART:19900101T090000\r\nRRULE:FREQ=DAILY;COUNT=20000\r\n"
                                                   "SUMMARY:Pills\r\n")
                                            + vevent("DTSTART:19900101T080000\r\nRRULE:FREQ=DAILY;COUNT=3000\r\n"
                                                     "SUMMARY:Old course\r\n"))));
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(storedEvents(), QStringList{"12/17/2026|9:00 AM|Pills||0000|"});
        QCOMPARE(summary.text("F"), "Imported 1 event and 0 holidays from F. 1 repeating event was imported as the "
                                    "next occurrence only (\"Pills\"): the calendar repeats events only every week, "
                                    "month or year, without an end, a count or exceptions. Left out: 1 repeating "
                                    "event with no occurrence from today on.");

        // Four and a half centuries of days each: three are followed, and the
        // file's walking is spent before the fourth is.
        const QByteArray centuries = "DTSTART:15830101T090000\r\nRRULE:FREQ=DAILY;COUNT=2000000\r\n";
        // From 1583 to 2026 there are about 162,000 days to step through for each event, and a
        // count of two million does not run out before today. The limit on this work is shared by
        // the events of one file, since each of them alone is followed without trouble.
        QByteArray body;
        for (int i = 1; i <= 4; ++i)
            body += vevent(centuries + "SUMMARY:Day " + QByteArray::number(i) + "\r\n");
        QVERIFY(writeBytes(file, calendarOf(body)));
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.nextOccurrence, 3);
        // "Day 1" falls on the date and time of "Pills" from the import before and takes its
        // place.
        QVERIFY(storedEvents().contains("12/17/2026|9:00 AM|Day 1||0000|"));
        // leftOut maps each reason to the number of entries left out for it. Comparing the whole
        // map shows that nothing else was dropped.
        QCOMPARE(summary.leftOut, (QMap<QString, int>{
                                      {"repeating events with too many occurrences before today to follow", 1}}));
    }

    // A web calendar's export: calendar-level names, a zone whose TZNAMEs are
    // empty, events with an empty LOCATION and DESCRIPTION.
    void webCalendarWithEmptyValues()
    {
        setFormats("en_US");
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(CHRONVALE_TEST_DATA "/ical/webcalendar.ics", &summary, &error),
                 qPrintable(error));
        // The two events without a place show an empty field and no stray text from their empty
        // properties. The birthday has no year because it is stored as yearly, and the flight's
        // description of two lines stands below its title.
        QCOMPARE(storedEvents(), (QStringList{"1/20/2003|3:00 PM|Team call||0000|",
                                              "1/25|12:00 AM|Grandma's birthday||0000|",
                                              "1/30/2003|6:00 PM|Flight home\nGate B\nSeat 14C|Airport|0000|"}));
        QCOMPARE(summary.text("F"), "Imported 3 events and 0 holidays from F.");
    }

    // Repeats on days that never come are left out without the library's
    // search for them, which takes a second or more each.
    void repeatsOnDaysThatNeverComeAreLeftOutQuickly()
    {
        // 30 and 31 February, 31 April and a sixth Sunday in a month do not exist. Each rule is
        // used ten times below.
        const char* rules[] = {"FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=31",
                               "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=31", "FREQ=MONTHLY;BYDAY=6SU"};
        QByteArray body;
        for (int i = 0; i < 40; ++i)
            body += vevent("DTSTART:20020120T090000\r\nRRULE:" + QByteArray(rules[i % 4]) + "\r\nSUMMARY:Never "
                           + QByteArray::number(i) + "\r\n");
        const QString file = m_env->path() + "/never.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary summary;
        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        // Forty searches of a second or more would take at least 40 seconds, so a limit of five
        // tells the two ways apart with room for a slow machine. The timer covers the import
        // alone.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(summary.imported, 0);
        // One reason for all forty shows that the four rules are recognised alike.
        QCOMPARE(summary.leftOut.size(), 1);
        QCOMPARE(summary.leftOut.first(), 40);
    }

    // The file is read before the store is locked for writing, so that
    // another program's write while a file is read need not wait.
    void otherWritersGoOnWhileAFileIsRead()
    {
        const QString file = m_env->path() + "/in.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART:20030114T190000\r\nSUMMARY:Concert\r\n"))));
        // A second store on the same file stands for the other program. With a busy timeout of 0
        // its write fails at once when it meets a lock, so a lock held during the reading shows as
        // a false in the list instead of a delay.
        SettingsStore other(SettingsStore::instance().fileName());
        other.setBusyTimeout(0);
        QList<bool> written;
        // The reading asks for the time: another writer comes in then.
        Clock::setSource([&] {
            // The write happens inside the importer's own call for the time, on the same thread,
            // so the moment is certain. It goes to another branch than the events and leaves their
            // number alone.
            written << other.writeValue(other.openKey(kStoreRoot + "Alarms\\1", true), "Saved", "Yes");
            return QDateTime(kToday, QTime(10, 0));
        });
        QString error;
        QVERIFY2(ICalendar::importFile(file, nullptr, &error), qPrintable(error));
        // Without this check the test would pass if the importer never asked for the time and no
        // other write was tried.
        QVERIFY(!written.isEmpty());
        QVERIFY(!written.contains(false));
        QCOMPARE(storedEvents().size(), 1);
    }

    // A store folder that cannot be written leaves the program a store in
    // memory: an import into it would be lost, so none is made.
    void importIntoAStoreThatKeepsNothingIsRefused()
    {
        const QString file = m_env->path() + "/in.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART:20030114T190000\r\nSUMMARY:Concert\r\n"))));
        const QString folder = m_env->path() + "/locked";
        QVERIFY(QDir().mkpath(folder));
        // The folder can be entered and listed, but no file can be created in it, so the settings
        // store below cannot be made there.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        {
            // The guard is needed just while the store is opened, when the choice between file and
            // memory is made. The block ends it before the folder's permissions are put back.
            HonouredFilePermissions honoured;
            if (!honoured.active())
                QSKIP("this user writes into read-only folders");
            SettingsStore::resetInstance(std::make_unique<SettingsStore>(folder + "/settings.db"));
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // This is SQLite's name for a database in memory. It makes sure that the situation to be
        // tested has come about.
        QCOMPARE(SettingsStore::instance().fileName(), ":memory:");
        // The message names the file where the settings should be kept, since ":memory:" would
        // tell the user nothing.
        const QString refused = file + " was not imported: the settings store " + AppPaths::storeFile()
            + " cannot be written, so nothing imported would be kept.";
        QString error;
        QVERIFY(!ICalendar::importFile(file, nullptr, &error));
        QCOMPARE(error, refused);

        auto* w = new Tfrm_Events;
        w->show();
        // The same refusal must come through the menu as a warning, word for word as the direct
        // call gave it.
        m_services->fileAnswers << file;
        w->findChild<QAction*>("mnu_ImportIcs")->trigger();
        QCOMPARE(m_services->lastMessage(), refused);
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        delete w;
    }

    void importFromTheMenu()
    {
        const QString file = m_env->path() + "/in.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART:20030114T190000\r\nSUMMARY:Concert\r\n"))));
        auto* w = new Tfrm_Events;
        w->show();
        QAction* item = w->findChild<QAction*>("mnu_ImportIcs");
        QVERIFY(item);
        QCOMPARE(item->text(), "Import &from iCalendar...");
        // The answer is queued before the trigger, because the menu item asks for the file name
        // while it runs.
        m_services->fileAnswers << file;
        item->trigger();
        QCOMPARE(m_services->lastMessage(), "Imported 1 event and 0 holidays from " + file + ".");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        auto* list = w->findChild<QTreeWidget*>("lsv_Events");
        QVERIFY(list);
        // The window was open before the import, so its list has to be filled again for the event
        // to appear.
        QCOMPARE(list->topLevelItemCount(), 1);

        QVERIFY(writeBytes(file, "not a calendar"));
        m_services->fileAnswers << file;
        item->trigger();
        QCOMPARE(m_services->lastMessage(), file + " was not imported: it does not begin with BEGIN:VCALENDAR. "
                                                   "Nothing was changed.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        // The refused file leaves the list as it was, with the concert still in it.
        QCOMPARE(list->topLevelItemCount(), 1);
        // An empty name is what a cancelled file dialog gives. The count of two messages covers
        // the import and the refusal before it, so cancelling added none.
        m_services->fileAnswers << QString(); // cancelled: nothing shown
        item->trigger();
        QCOMPARE(m_services->messages.size(), 2);
        delete w;
    }

private:
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestICalendarImport)
#include "tst_icalendar_import.moc"
