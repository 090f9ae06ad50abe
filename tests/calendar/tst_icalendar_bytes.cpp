// iCalendar files as bytes: files that must be refused whole, a byte-order
// mark, large files read a part at a time, and only regular files read.
#include "ICalendarFixtures.h"

#include "calendar/ICalendar.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <ctime>

#include <sys/stat.h>

using namespace icalfixtures;

// Writes byte sequences to a file, hands it to ICalendar::importFile and compares the store and
// the error text with what is expected. The refusal tests are driven by data rows: each row
// supplies the bytes and the reason, and one method writes the file, imports it and compares the
// stored trees before and after. init() must run first, because it builds the environment whose
// folder and store the test bodies use. Qt calls init() and cleanup() around each data row too, so
// no row sees another's events.
class TestICalendarBytes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useBerlinTime(); }
    // emplace() destroys an environment still held before it builds the new one, and m_services is
    // taken again from the new one, so the pointer is good until the next reset().
    void init() { m_services = &m_env.emplace(QDateTime(kToday, QTime(10, 0))).services(); }
    void cleanup() { m_env.reset(); }

    // A file of some megabytes is read a part at a time: it gives the same
    // calendar, and damage in its last part still changes nothing.
    void largeFileReadInParts()
    {
        setFormats("en_US");
        {
            // One transaction holds all 20,000 writes, so the store does not have to commit them
            // one by one. The block ends the transaction's life before the export starts reading.
            SettingsStore::Transaction tx(SettingsStore::instance());
            for (int i = 0; i < 20000; ++i) {
                // Twelve events fall on each day, at hours 8 to 19, so none shares its date and
                // time with another: i = 25 lands two days after kToday at 9:25. Every fiftieth is
                // yearly and loses its year, but two of those at one time of day are a multiple of
                // 25 days apart, which no span of one to four years is. A clash would make the
                // count of 20,000 below come out short.
                const QDate date = kToday.addDays(i / 12);
                const KeyForm form = i % 50 == 0 ? KeyForm::Yearly : KeyForm::Day;
                QVERIFY(EventStore::writeNewEvent(storedEvent(date, form, QTime(8 + i % 12, i % 60),
                                                              QString("Event %1").arg(i), i % 3 ? "Room" : "",
                                                              i % 4 ? "0000" : "1000", i % 5)));
            }
            QVERIFY(tx.commit());
        }
        const QStringList events = storedEvents();
        const QString file = m_env->path() + "/large.ics";
        ICalendar::ExportSummary exported;
        QVERIFY(ICalendar::exportFile(file, &exported, nullptr));
        QCOMPARE(exported.events, 20000);
        QByteArray bytes = readBytes(file);
        // Guards the test itself: with a shorter export, a reader that takes the file in one piece
        // would pass as well. 3 MiB over 20,000 events asks for about 157 bytes an event.
        QVERIFY2(bytes.size() > 3 * 1024 * 1024, "the file must be large enough to be read in parts");
        // The store is emptied so that what is compared afterwards can only have come from the
        // file.
        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Events"));

        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.imported, 20000);
        QCOMPARE(storedEvents(), events);

        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Events"));
        // The bad event goes in after the 20,000 good ones, so they are read before month 13, day
        // 45 and hour 25 turn up. The tree must still be empty at the end.
        bytes.insert(bytes.lastIndexOf("END:VCALENDAR"), vevent("DTSTART:20031345T250000\r\nSUMMARY:Bad\r\n"));
        QVERIFY(writeBytes(file, bytes));
        QVERIFY(!ICalendar::importFile(file, &summary, &error));
        QCOMPARE(error, file + " was not imported: the event \"Bad\" has a date that is not valid: 20031345T250000. "
                               "Nothing was changed.");
        QCOMPARE(storedTree("Events"), QStringList());
    }

    void byteOrderMarkIsSkipped()
    {
        setFormats("en_US");
        const QString file = m_env->path() + "/bom.ics";
        // The three bytes of the UTF-8 mark push BEGIN:VCALENDAR away from the start of the file,
        // where a plain comparison would refuse it. The text after the mark is still read as
        // UTF-8: C3 A9 comes back as é.
        QVERIFY(writeBytes(file, "\xEF\xBB\xBF" + calendarOf(vevent("DTSTART:20030120T083000\r\nSUMMARY:Caf\xc3\xa9\r\n"))));
        QString error;
        QVERIFY2(ICalendar::importFile(file, nullptr, &error), qPrintable(error));
        QCOMPARE(storedEvents(), QStringList{"1/20/2003|8:30 AM|Café||0000|"});
    }

    // A file that is not sound iCalendar is refused whole, with its reason.
    void oddInputChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray good = vevent("DTSTART:20030120T090000\r\nSUMMARY:Fine\r\n");
        QTest::newRow("plain text") << QByteArray("Dentist at nine\r\n") << "it does not begin with BEGIN:VCALENDAR.";
        QTest::newRow("empty") << QByteArray() << "it does not begin with BEGIN:VCALENDAR.";
        QTest::newRow("cut short") << calendarOf(good).left(120)
                                   << "it ends before the calendar does (END:VCALENDAR is missing).";
        // The length 4 is given because the bytes hold a NUL; without it the array would end after
        // the F and the row would hold no binary data.
        QTest::newRow("binary") << calendarOf(good).replace("Fine", QByteArray("F\0\x01\x02", 4))
                                << "it holds binary data, not text.";
        // One physical line of 2,097,152 characters and its name, twice the limit.
        QTest::newRow("huge line") << calendarOf(good + "X-NOTE:" + QByteArray(2 * 1024 * 1024, 'a') + "\r\n")
                                   << "it has a line longer than 1048576 characters.";
        // No physical line here is long: each of the 600,000 letters becomes "aa", a line break
        // and a folded "a". Unfolded that is 1,800,000 characters, so the limit has to count the
        // joined line and not the pieces.
        QTest::newRow("huge folded line")
            << calendarOf(vevent("DTSTART:20030120T090000\r\nSUMMARY:x" + QByteArray(600000, 'a').replace("a", "aa\r\n a")
                                + "\r\n"))
            << "it has a line longer than 1048576 characters.";
        // In this row and the next two a sound event stands before the bad one, so a reader that
        // stored events as it met them would leave "Fine" behind.
        QTest::newRow("bad date") << calendarOf(good + vevent("DTSTART:20031345T250000\r\nSUMMARY:Bad\r\n"))
                                  << "the event \"Bad\" has a date that is not valid: 20031345T250000.";
        QTest::newRow("day 30 of February")
            << calendarOf(good + vevent("DTSTART;VALUE=DATE:20030230\r\nSUMMARY:Bad\r\n"))
            << "the event \"Bad\" has a date that is not valid: 20030230.";
        QTest::newRow("bad rule") << calendarOf(good + vevent("DTSTART:20030120T090000\r\nRRULE:FREQ=SOMETIMES\r\n"
                                                             "SUMMARY:Bad\r\n"))
                                  << "it is damaged: Can't parse as RECUR value in RRULE property. Removing entire "
                                     "property: FREQ=SOMETIMES.";
        // The calendar's own end line is there, unlike in the "cut short" row, so the missing
        // END:VEVENT has to be noticed by the parsing itself.
        QTest::newRow("event not ended") << calendarOf(good + "BEGIN:VEVENT\r\nDTSTART:20030120T090000\r\n")
                                         << "it could not be read as iCalendar.";
        // Nesting the library would follow until its stack runs out.
        const QString deep = "it nests components more than 10 deep.";
        QTest::newRow("300,000 nested components")
            << calendarOf(QByteArray("BEGIN:X-A\r\n").repeated(300000) + QByteArray("END:X-A\r\n").repeated(300000))
            << deep;
        QTest::newRow("300,000 nested alarms")
            << calendarOf("BEGIN:VEVENT\r\nDTSTART:20030120T090000\r\nSUMMARY:x\r\n"
                          + QByteArray("BEGIN:VALARM\r\n").repeated(300000) + QByteArray("END:VALARM\r\n").repeated(300000)
                          + "END:VEVENT\r\n")
            << deep;
        // Lower case and a parameter are allowed in a BEGIN line, so a depth count that looked for
        // the exact text "BEGIN:" would miss these.
        QTest::newRow("nested events, not ended")
            << calendarOf(QByteArray("begin;x=y:vevent\r\n").repeated(300000)) << deep;
        // Zones whose changes would take the library minutes to work out.
        const QByteArray zoneUse = vevent("DTSTART;TZID=Hostile:20030120T090000\r\nSUMMARY:Meeting\r\n");
        // The rules change too often (a weekly Sunday from 1601 to 2003 is some 21,000 changes),
        // ask for a day that does not exist (30 February, a ninth Sunday in March) or give two
        // changes in one day. All get the same reason.
        for (const char* rule : {"FREQ=HOURLY", "FREQ=MINUTELY", "FREQ=SECONDLY", "FREQ=DAILY",
                                 "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=YEARLY;BYMONTH=3;BYDAY=9SU",
                                 "FREQ=YEARLY;BYMONTH=3;BYDAY=SU;BYHOUR=1,2", "FREQ=YEARLY;BYDAY=SU"}) {
            const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Hostile\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                                    "RRULE:" + QByteArray(rule) + "\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\n"
                                    "END:STANDARD\r\nEND:VTIMEZONE\r\n";
            QTest::newRow(qPrintable(QString("zone rule ") + rule))
                << calendarOf(zone + zoneUse) << "its time zone \"Hostile\" changes too often to be worked out.";
        }
        // A zone the library works out again from its start for each later year asked for.
        QByteArray again = "BEGIN:VTIMEZONE\r\nTZID:Busy\r\nBEGIN:STANDARD\r\nDTSTART:67000101T000000\r\n"
                           "RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYDAY=SU;BYMONTHDAY=1,2,3,4,5,6,7\r\n"
                           "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
        // The rule picks the first Sunday of each month, twelve changes a year, and is not refused
        // for changing too often. The cost lies in the 547 events, from 6710 to 9986 in steps of
        // six years, so the limit has to cover the file as a whole.
        for (int year = 6710; year < 9990; year += 6)
            again += vevent("DTSTART;TZID=Busy:" + QByteArray::number(year) + "0120T090000\r\nSUMMARY:Far\r\n");
        QTest::newRow("zone worked out again and again") << calendarOf(again)
                                                         << "its time zones take too long to work out.";
    }
    void oddInputChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // An event is stored beforehand so that an import which emptied or replaced part of the
        // calendar would show in the comparison.
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Day, QTime(9, 5), "Dentist", "", "1000")));
        const QStringList before = storedTree("Events");
        const QString file = m_env->path() + "/odd.ics";
        QVERIFY(writeBytes(file, bytes));
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY(!ICalendar::importFile(file, &summary, &error));
        QCOMPARE(error, file + " was not imported: " + reason + " Nothing was changed.");
        QCOMPARE(storedTree("Events"), before);
        QCOMPARE(storedTree("Holidays"), QStringList());
    }

    // A device or a pipe may never end (or never begin): only files are read.
    void onlyFilesAreImported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("device") << "device";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("folder") << "folder";
    }
    void onlyFilesAreImported()
    {
        QFETCH(QString, kind);
        QString path = kind == "device" ? "/dev/zero" : m_env->path();
        if (kind == "pipe") {
            path += "/calendar.ics";
            // A plain open of a pipe for reading waits for a writer, and none ever comes here. The
            // kind of file must be found out before it is opened, or the test would hang.
            // encodeName() gives mkfifo the path in the file system's own bytes.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        QString error;
        QVERIFY(!ICalendar::importFile(path, nullptr, &error));
        QCOMPARE(error, path + " was not imported: it is not a file but a folder, a device or a pipe. Nothing was "
                               "changed.");
    }

private:
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestICalendarBytes)
#include "tst_icalendar_bytes.moc"
