// iCalendar files of the whole calendar: what an export holds, read back by
// an independent parser (python3-icalendar); the round trip; other programs'
// files; files that must be refused.
#include "CalendarFixtures.h"

#include "calendar/ICalendar.h"
#include "common/Clock.h"
#include "common/AppPaths.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/FilePermissions.h"
#include "support/FullDisk.h"
#include "support/TestHome.h"
#include "support/TestServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTreeWidget>
#include <QtTest>

#include <ctime>

#include <sys/stat.h>

using namespace fixtures;

namespace {

// The fixed today of these tests, a Tuesday. init() makes the clock say 10:00 on it, so stamps in
// an export read 20030114T090000Z (Berlin is an hour ahead of UTC in January), the weekly sample
// event falls on TU, and "next occurrence" means the first one from that moment on.
const QDate kToday(2003, 1, 14);

// Gives a time in the regional format in force at the moment of the call, "9:05 AM" under en_US
// for instance. Stored keys and expected rows both go through it, so setFormats() has to come
// before either is built.
QString timeName(int hour, int minute)
{
    return DateFormats::format(QStringLiteral("t"), QDateTime(kToday, QTime(hour, minute)));
}

// An event as the editor writes it, with its location and reminder flags
// (day, week, two weeks, month).
EventRow storedEvent(const QDate& date, KeyForm form, QTime time, const QString& text, const QString& location,
                     const QString& reminders, int icon = 0)
{
    // The row starts from the fixture's eventRow(), which gets the date, the key form and the time
    // as text. The location and the reminders are filled in here afterwards.
    EventRow r = eventRow(date, timeName(time.hour(), time.minute()), text, keyFormText(form), icon);
    r.location = location;
    // The order of these pointers is the order of the flags in the string: "1001" sets dayBefore
    // and monthBefore to "Yes" and leaves the other two empty. The string needs at least four
    // characters, as each position from 0 to 3 is read.
    QString* flags[] = {&r.dayBefore, &r.weekBefore, &r.twoWeeksBefore, &r.monthBefore};
    for (int i = 0; i < 4; ++i)
        *flags[i] = reminders.at(i) == QLatin1Char('1') ? QStringLiteral("Yes") : QString();
    return r;
}

// Every key form, reminders, separators in locations, several lines and
// text beyond ASCII.
QList<EventRow> sampleEvents()
{
    // Built anew on each call, because the time keys depend on the formats then in force. The
    // first three rows share 14 January 2003 as their date and differ in key form: that day alone,
    // each Tuesday, and the 14th of each month. 29 February is there for a yearly date that most
    // years lack.
    return {
        storedEvent(kToday, KeyForm::Day, QTime(9, 5), "Dentist", "Room 1, Floor 2; North", "1001", 3),
        storedEvent(kToday, KeyForm::Weekly, QTime(18, 30), "Choir\nBring the score: Händel\n\nand \\ tea",
                    "Hall; back door, left", "0000"),
        storedEvent(kToday, KeyForm::Monthly, QTime(0, 0), "Rent ☺ €", "", "0100"),
        storedEvent(QDate(2003, 3, 14), KeyForm::Yearly, QTime(8, 0), "Birthday Ølaf", "", "0010"),
        storedEvent(QDate(2004, 2, 29), KeyForm::Yearly, QTime(7, 15), "Leap day", "", "1111"),
    };
}

void storeSample()
{
    // A failed QVERIFY returns from this helper only. The test is then marked as failed, but its
    // own body still runs on after the call.
    for (const EventRow& row : sampleEvents())
        QVERIFY(EventStore::writeNewEvent(row));
    setHoliday(QDate(2003, 12, 25), "Christmas Day");
}

// Runs describe.py on the file and returns the JSON object it prints. When the script cannot
// start, takes longer than 60 seconds or exits with an error, its error output goes to the test
// log and an empty object comes back, so callers must check for that before comparing values.
QJsonObject describe(const QString& file)
{
    QProcess python;
    // The distribution's interpreter, which has the distribution's python3-icalendar.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CHRONVALE_TEST_DATA "/ical/describe.py"), file});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Indexes the parsed events by UID. An event whose UID was already seen replaces the earlier one,
// so the number of entries also tells whether the UIDs are distinct: two events under one UID
// would make the result smaller than expected.
QHash<QString, QJsonObject> eventsByUid(const QJsonObject& described)
{
    QHash<QString, QJsonObject> events;
    for (const QJsonValue& v : described.value("events").toArray())
        events.insert(v.toObject().value("uid").toString(), v.toObject());
    return events;
}

// A file that cannot be opened gives the same empty array as an empty file. Where that difference
// matters, a test has to check for content that must be there.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the formats that dates and times are written and read in from here on. As the store's keys
// are such texts, call it before the first event is stored. "C" is mapped by hand to QLocale::c();
// other names go to QLocale as they are.
void setFormats(const QString& localeName)
{
    DateFormats::setCurrent(FormatSettings::fromLocale(localeName == "C" ? QLocale::c() : QLocale(localeName)));
}

// Every event of the store as "day key|time|text|location|reminders|icon",
// sorted; reminders as four 0/1 flags (day, week, two weeks, month).
QStringList storedEvents()
{
    // Two steps, since an event's location, reminders and icon lie under other keys than its text.
    // The first gathers each value by its full path and notes which values are events; the second
    // looks up the details belonging to each event. Paths are case-folded on both sides, so a
    // difference in case does not hide a detail.
    QHash<QString, QString> values;
    QList<QPair<QString, QString>> events;
    for (const auto& k : SettingsStore::instance().readTree(kStoreRoot + "Events")) {
        for (const auto& [name, text] : k.values) {
            values.insert((k.relativePath + "\\" + name).toCaseFolded(), text);
            // An event is a value directly under a day's Events key. For "1/20/2003\Events" with a
            // value named "8:30 AM", the day is the part before the backslash and the value's name
            // is the time. Having exactly one backslash keeps out deeper keys, such as those of
            // the reminders.
            if (k.relativePath.count('\\') == 1 && k.relativePath.endsWith("\\Events", Qt::CaseInsensitive))
                events << qMakePair(k.relativePath.section('\\', 0, 0), name);
        }
    }
    QStringList out;
    for (const auto& [day, time] : events) {
        // A path with no value gives an empty string, so an event without a location or icon shows
        // as an empty column. The details are looked up under the event's own day and time.
        auto v = [&](const QString& sub) { return values.value((day + "\\" + sub + "\\" + time).toCaseFolded()); };
        QString flags;
        // A flag is "1" just when the stored value is "Yes"; a missing value and any other text
        // both count as "0".
        for (const QString& kind : EventStore::reminderKinds())
            flags += v("Reminders\\" + kind) == "Yes" ? "1" : "0";
        out << QStringList{day, time, v("Events"), v("Locations"), flags, v("Icons")}.join('|');
    }
    // The order is that of the text, not of the clock: "10:00 AM" comes before "12:00 AM", and
    // "1/14/2003" before "1/21/2003". Expected lists in the tests are written in this order or
    // sorted the same way.
    out.sort();
    return out;
}

// A whole subtree of the store, key by key, values in order.
QStringList storedTree(const QString& key)
{
    // Each key gives a line with its path in brackets, followed by its values as name=text. A
    // key's unnamed value therefore begins with "=", as in "=Christmas Day". Unlike
    // storedEvents(), this shows keys left behind without values too, so it can prove that a tree
    // came back exactly or is gone.
    QStringList out;
    for (const auto& k : SettingsStore::instance().readTree(kStoreRoot + key)) {
        out << "[" + k.relativePath + "]";
        for (const auto& [name, text] : k.values)
            out << name + "=" + text;
    }
    return out;
}

// Puts the header and the end of a calendar around the given components. The body must end with CR
// LF, or be empty, because END:VCALENDAR is joined straight onto it.
QByteArray calendarOf(const QByteArray& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//Example Client//EN\r\n" + body
        + "END:VCALENDAR\r\n";
}

// Replaces whatever the file held before, so a test can use one file name for several imports in
// turn. False means that the file could not be opened or that not all of the bytes were accepted.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// RFC 5545's zone for New York.
const QByteArray kNewYork = "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
                            "BEGIN:STANDARD\r\nDTSTART:19671029T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
                            "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\n"
                            "BEGIN:DAYLIGHT\r\nDTSTART:19870405T020000\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=4\r\n"
                            "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// Makes one event from its property lines, which may include whole VALARM components and must end
// with CR LF. The UID is a hash of those lines: events that should count as different need
// different text, which is why loops in the tests put a number or a date into each.
QByteArray vevent(const QByteArray& lines)
{
    return "BEGIN:VEVENT\r\nUID:" + QByteArray::number(qHash(lines)) + "@example.com\r\nDTSTAMP:19970901T130000Z\r\n"
        + lines + "END:VEVENT\r\n";
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of its _data function where it has
// one. init() and cleanup() go around every such run, so each row starts with a fresh home, an
// empty store and the clock at kToday. Tests that need certain key formats set them first, then
// store events, then export or import.
class TestICalendar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Local times below are Berlin's, whatever the machine's zone.
        qputenv("TZ", "Europe/Berlin");
        // qputenv() changes only the environment. tzset() makes the C library take the zone from
        // it, so that local times are Berlin's from the first test on: 10:00 on 14 January is
        // 09:00 UTC, and in summer the difference is two hours.
        tzset();
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_services = TestServices::install();
        // The clock stands still, so two exports in one test carry the same stamp and can be
        // compared byte for byte. Tests that need another moment set their own source, and
        // cleanup() removes it again.
        Clock::setSource([] { return QDateTime(kToday, QTime(10, 0)); });
    }
    void cleanup()
    {
        // Read before the services are taken away: m_services is a plain pointer that does not own
        // them, so it must not be used once setInstance() has replaced the instance.
        const int unexpectedQuestions = m_services->unexpectedQuestions;
        AppServices::setInstance({});
        Clock::setSource({});
        m_home.reset();
        // Checked after everything is restored, so the next test starts clean.
        QCOMPARE(unexpectedQuestions, 0);
    }

    // The four locales write the store's keys differently: 14 January is 1/14/2003 in en_US and
    // 14.01.2003 in de_DE. The expected values in the test are the same for all rows, because
    // nothing of the regional format may reach the file.
    void exportIsReadByAnotherParser_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("en_GB") << "en_GB";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("C") << "C";
    }
    void exportIsReadByAnotherParser()
    {
        QFETCH(QString, locale);
        setFormats(locale);
        storeSample();
        const QString file = m_home->path() + "/calendar.ics";
        ICalendar::ExportSummary summary;
        QString error;
        QVERIFY2(ICalendar::exportFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.events, 5);
        QCOMPARE(summary.holidays, 1);
        QCOMPARE(summary.skipped, 0);

        // From here on the file is judged by a parser that shares no code with the program.
        // Reading it with the program's own import would not notice a mistake made the same way in
        // both directions.
        const QJsonObject d = describe(file);
        QVERIFY(!d.isEmpty());
        QCOMPARE(d.value("errors").toArray(), QJsonArray());
        QCOMPARE(d.value("version").toString(), "2.0");
        QCOMPARE(d.value("zones").toArray(), QJsonArray{"Europe/Berlin"});
        const auto events = eventsByUid(d);
        // Five sample events and one holiday. As the map is keyed by UID, this also shows that the
        // six UIDs differ.
        QCOMPARE(events.size(), 6);
        // The part that makes UIDs this calendar's own is read after the export, when the store
        // holds it. The length of 27 is a hyphen, 16 characters of the part and the 10 of
        // "@chronvale".
        const QString ownPart = "-" + ReadSetting("Preferences", "iCalendar Id") + "@chronvale";
        QCOMPARE(ownPart.size(), 27);

        struct Expected
        {
            QString uid, start, rrule, summary, description, location, icon;
            QJsonArray alarms;
            int utcOffset;
        };
        // Repeating events carry no first date in the store, so their start is the first fitting
        // day of 2000: Tuesday 4 January for the weekly one, 14 January for the monthly one. 2000
        // is a leap year, which gives the leap day event a real date to start on. All starts lie
        // before the clocks go forward at the end of March, hence 3600 seconds for each.
        const Expected expected[] = {
            {"20030114T0905@chronvale", "2003-01-14T09:05:00+01:00", "", "Dentist", "", "Room 1, Floor 2; North", "3",
             {"-P1D", "-P30D"}, 3600},
            {"weekly-TU-1830@chronvale", "2000-01-04T18:30:00+01:00", "FREQ=WEEKLY;BYDAY=TU", "Choir",
             "Choir\nBring the score: Händel\n\nand \\ tea", "Hall; back door, left", "", {}, 3600},
            {"monthly-14-0000@chronvale", "2000-01-14T00:00:00+01:00", "FREQ=MONTHLY;BYMONTHDAY=14", "Rent ☺ €", "",
             "", "", {"-P7D"}, 3600},
            {"yearly-0314-0800@chronvale", "2000-03-14T08:00:00+01:00", "FREQ=YEARLY;BYMONTHDAY=14;BYMONTH=3",
             "Birthday Ølaf", "", "", "", {"-P14D"}, 3600},
            {"yearly-0229-0715@chronvale", "2000-02-29T07:15:00+01:00", "FREQ=YEARLY;BYMONTHDAY=29;BYMONTH=2",
             "Leap day", "", "", "", {"-P1D", "-P7D", "-P14D", "-P30D"}, 3600},
        };
        for (const Expected& e : expected) {
            // The table holds UIDs without the calendar's own part, which differs from one store
            // to the next. It is put in here, between the event's part and "@chronvale".
            const QString uid = QString(e.uid).replace("@chronvale", ownPart);
            QVERIFY2(events.contains(uid), qPrintable(uid));
            const QJsonObject ev = events.value(uid);
            QCOMPARE(ev.value("start").toString(), e.start);
            QCOMPARE(ev.value("tz").toString(), "Europe/Berlin");
            QCOMPARE(ev.value("utcoffset").toInt(), e.utcOffset);
            QCOMPARE(ev.value("rrule").toString(), e.rrule);
            QCOMPARE(ev.value("summary").toString(), e.summary);
            // Text of one line is exported as the summary alone and leaves the description empty.
            // Text of several lines puts its first line into the summary and the whole text into
            // the description: "Choir" is in both.
            QCOMPARE(ev.value("description").toString(), e.description);
            QCOMPARE(ev.value("location").toString(), e.location);
            QCOMPARE(ev.value("icon").toString(), e.icon);
            // Reminders come out as alarms of 1, 7, 14 and 30 days before the start, in that
            // order. The dentist's flags "1001" give -P1D and -P30D.
            QCOMPARE(ev.value("alarms").toArray(), e.alarms);
            QCOMPARE(ev.value("stamp").toString(), "20030114T090000Z");
        }
        // A holiday is written as a whole day, so its start is a date without time or zone. The
        // category Holidays is what tells it from an all-day event when a file is imported.
        const QJsonObject holiday = events.value("holiday-20031225" + ownPart);
        QCOMPARE(holiday.value("start").toString(), "2003-12-25");
        QCOMPARE(holiday.value("summary").toString(), "Christmas Day");
        QCOMPARE(holiday.value("categories").toString(), "Holidays");
    }

    // Lines end with CR LF and fold at 75 octets without splitting a character.
    void linesAreFoldedAndTextEscaped()
    {
        // Each é takes two octets in UTF-8, so the 60 of them make 120 and the SUMMARY line has to
        // be folded. The comma and the semicolon at the end are there to be escaped.
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Day, QTime(9, 5), QString(60, QChar(0x00e9)) + ", x; y",
                                                      "", "0000")));
        const QByteArray bytes = ICalendar::exportText(nullptr);
        QVERIFY(bytes.startsWith("BEGIN:VCALENDAR\r\n"));
        QVERIFY(bytes.endsWith("END:VCALENDAR\r\n"));
        QList<QByteArray> lines = bytes.split('\n');
        // The text ends with a line feed, so splitting leaves an empty last piece. Taking it off
        // checks that nothing follows the last line and keeps it out of the loop, which would fail
        // on it.
        QCOMPARE(lines.takeLast(), QByteArray());
        for (const QByteArray& line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            // The limit of 75 leaves out the line break. The line feed went with the split, and
            // the 1 taken off is the CR.
            QVERIFY2(line.size() - 1 <= 75, line.constData());
            // A fold in the middle of a character would leave a lone byte at the end of one line
            // and another at the start of the next. Decoding turns such bytes into replacement
            // characters, so the text encoded again would no longer equal the line.
            QVERIFY2(QString::fromUtf8(line).toUtf8() == line, line.constData());
        }
        QByteArray unfolded = bytes;
        // Unfolding takes out the line break and exactly one space. A space that belongs to the
        // text would follow as a second one and stay.
        unfolded.replace("\r\n ", "");
        QVERIFY(unfolded.contains("SUMMARY:" + QString(60, QChar(0x00e9)).toUtf8() + "\\, x\\; y\r\n"));
    }

    void uidsStayTheSameAcrossExports()
    {
        storeSample();
        const QByteArray first = ICalendar::exportText(nullptr);
        Clock::setSource([] { return QDateTime(kToday.addDays(3), QTime(11, 0)); });
        QByteArray second = ICalendar::exportText(nullptr);
        // The second export is made at 11:00 on 17 January, which is 10:00 UTC. With its stamps
        // set back to those of the first, the two must be equal byte for byte: apart from the
        // stamps, nothing in the file depends on when it is written.
        second.replace("20030117T100000Z", "20030114T090000Z");
        QCOMPARE(second, first);
    }

    // "9:05 on Christmas Eve" is an event in many calendars: each calendar's
    // UIDs carry a part of its own, kept from one export to the next.
    void uidsAreUniqueToTheCalendar()
    {
        storeSample();
        const QByteArray first = ICalendar::exportText(nullptr);
        const QString part = ReadSetting("Preferences", "iCalendar Id");
        QVERIFY2(first.contains("UID:20030114T0905-" + part.toLatin1() + "@chronvale\r\n"), first.constData());
        QVERIFY(first.contains("UID:holiday-20031225-" + part.toLatin1() + "@chronvale\r\n"));
        // Opening the store again shows that the part was kept in the store and not just in
        // memory. A new one made at this point would change every UID in the file.
        m_home->reopenStore();
        QCOMPARE(ICalendar::exportText(nullptr), first);

        // Reset first, then made anew: with the assignment alone, the second home would be set up
        // while the first still stood, and the first would be torn down after it.
        m_home.reset();
        m_home = std::make_unique<TestHome>(); // someone else's calendar
        storeSample();
        const QByteArray other = ICalendar::exportText(nullptr);
        const QString otherPart = ReadSetting("Preferences", "iCalendar Id");
        QCOMPARE(otherPart.size(), 16);
        QVERIFY(otherPart != part);
        QVERIFY(other.contains("UID:20030114T0905-" + otherPart.toLatin1() + "@chronvale\r\n"));
    }

    // A store that cannot be written keeps no part of its own: one is made
    // from the machine and the store, the same in every export.
    void uidsOfAStoreThatCannotKeepTheirPart()
    {
        storeSample();
        const QString store = SettingsStore::instance().fileName();
        // The store is closed before its file is made read-only, so that the next opening, in
        // reopen(), is the one that meets the missing right to write.
        SettingsStore::resetInstance();
        QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner));
        // The permission guard lives only as long as the store takes to open. It is inactive when
        // file permissions cannot be made to count for this user, and then the test has nothing to
        // show and is skipped.
        auto reopen = [&] {
            HonouredFilePermissions honoured;
            if (!honoured.active())
                return false;
            SettingsStore::resetInstance(std::make_unique<SettingsStore>(store));
            return true;
        };
        if (!reopen())
            QSKIP("this user writes into read-only files");
        QVERIFY(SettingsStore::instance().isReadOnly());
        const QByteArray first = ICalendar::exportText(nullptr);
        // Nothing was saved: the setting is still empty after an export, so the part found in the
        // UIDs below was worked out during the export.
        QCOMPARE(ReadSetting("Preferences", "iCalendar Id"), QString());
        const QRegularExpressionMatch uid =
            QRegularExpression("UID:20030114T0905-([0-9a-f]{16})@chronvale\r\n").match(QString::fromUtf8(first));
        QVERIFY2(uid.hasMatch(), first.constData());
        // Opening the store a second time rules out a part that was made up at random and
        // remembered for the run. An equal export means that the same part was worked out again.
        QVERIFY(reopen());
        QCOMPARE(ICalendar::exportText(nullptr), first);
        SettingsStore::resetInstance();
        QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Keys written under other regional settings are counted, not guessed.
    void unreadableKeysAreCounted()
    {
        storeSample();
        // Two kinds of unreadable key: "Someday" is no date, though its time is fine, and "quarter
        // past" is no time, though it stands under today's valid key. Each counts as one skipped
        // event, and the five sample events are still exported.
        WriteSetting("Events\\Someday\\Events", timeName(9, 0), "Lost");
        WriteSetting(EventStore::dayKeyPath(EventStore::dayKey(kToday, KeyForm::Day)) + "\\Events", "quarter past",
                     "Lost too");
        ICalendar::ExportSummary summary;
        ICalendar::exportText(&summary);
        QCOMPARE(summary.events, 5);
        QCOMPARE(summary.skipped, 2);
        QCOMPARE(summary.text("x.ics"),
                 "Exported 5 events and 1 holiday to x.ics. Left out 2 events: the date or time is not written in the "
                 "current regional settings.");
    }

    void exportFromTheMenu()
    {
        storeSample();
        auto* w = new Tfrm_Events;
        w->show();
        const QString file = m_home->path() + "/mine.ics";
        // Creates an empty file for the export to find. The QFile is a temporary that is closed
        // again at the end of the statement.
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        // The chosen name has no ending, and the export adds ".ics". The question about
        // overwriting must be asked for the completed name, mine.ics, which is the file that
        // exists. Answers are used up in order: No for the first trigger, Yes for the second.
        m_services->fileAnswers << m_home->path() + "/mine" << m_home->path() + "/mine";
        m_services->answers << MsgButton::No << MsgButton::Yes;
        QAction* item = w->findChild<QAction*>("mnu_ExportIcs");
        QVERIFY(item);
        QCOMPARE(item->text(), "Export &to iCalendar...");
        item->trigger(); // "No" keeps the file there
        QCOMPARE(m_services->lastMessage(), file + " already exists. Do you want to overwrite it?");
        QCOMPARE(readBytes(file), QByteArray());
        item->trigger();
        QVERIFY(readBytes(file).startsWith("BEGIN:VCALENDAR\r\n"));
        QCOMPARE(m_services->lastMessage(), "Exported 5 events and 1 holiday to " + file + ".");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);

        // No answer is queued along with this name, because no question may come: there is no such
        // file to overwrite. An unexpected question would be counted and make cleanup() fail.
        m_services->fileAnswers << m_home->path() + "/no such folder/x.ics";
        item->trigger();
        QCOMPARE(m_services->lastMessage(), "An error occurred while trying to write to " + m_home->path()
                                                + "/no such folder/x.ics. Make sure the disk is not full or write protected.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        delete w;
    }

    // A small export fits the write buffer, whose failed flush went unseen.
    void exportOnAFullDiskKeepsTheOldFile()
    {
        storeSample();
        const QString file = m_home->path() + "/backup.ics";
        {
            // The block closes the file, so "old" is on the disk before the disk becomes full.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QString error;
        {
            // The disk is full only within this block. It has room again when the old file is read
            // back below.
            FullDisk full(10);
            QVERIFY(!ICalendar::exportFile(file, nullptr, &error));
        }
        QVERIFY2(error.contains(file + " could not be written: the disk is full"), qPrintable(error));
        QCOMPARE(readBytes(file), QByteArray("old"));
    }

    void roundTripGivesTheSameStore_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("C") << "C";
    }
    void roundTripGivesTheSameStore()
    {
        QFETCH(QString, locale);
        setFormats(locale);
        storeSample();
        // The raw trees are compared, not the events made readable: keys, names and values all
        // have to come back the same, reminders and icons included.
        const QStringList events = storedTree("Events");
        const QStringList holidays = storedTree("Holidays");
        const QString file = m_home->path() + "/calendar.ics";
        QVERIFY(ICalendar::exportFile(file, nullptr, nullptr));
        // Both trees are removed, so whatever the comparison finds below can come only from the
        // file.
        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Events"));
        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Holidays"));

        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(storedTree("Events"), events);
        QCOMPARE(storedTree("Holidays"), holidays);
        QCOMPARE(summary.text("F"), "Imported 5 events and 1 holiday from F.");

        // Importing the same file over its own result replaces the five events and adds none. The
        // summary counts them both as imported and as replaced; the holiday is not among the
        // replaced.
        QVERIFY(ICalendar::importFile(file, &summary, &error));
        QCOMPARE(summary.text("F"), "Imported 5 events and 1 holiday from F; 5 replaced events at the same date and time.");
        QCOMPARE(storedTree("Events"), events);
    }

    // Each part of a large file keeps its zones apart: New York's evenings are
    // the next mornings here, Berlin's times stay as they are.
    void largeFileWithTwoZones()
    {
        setFormats("en_US");
        // An export of the still empty store is used for its description of Berlin's zone, so that
        // the file holds the zone just as the program writes it.
        const QByteArray exported = ICalendar::exportText(nullptr);
        const qsizetype from = exported.indexOf("BEGIN:VTIMEZONE");
        const qsizetype to = exported.indexOf("END:VTIMEZONE\r\n");
        QVERIFY(from >= 0 && to > from);
        // The 15 is the length of "END:VTIMEZONE" with its CR LF, so the copied part ends with a
        // whole line and New York's zone can follow directly.
        QByteArray body = exported.mid(from, to + 15 - from) + kNewYork;
        QStringList expected;
        int n = 0;
        // January and February, when neither zone keeps summer time.
        for (int year = 2003; body.size() < 3 * 1024 * 1024; ++year) {
            // Whole pairs of months are added until the file has passed 3 MiB. Each day gets four
            // events, two in each zone, so that both zones are needed all through the file.
            for (QDate date(year, 1, 1); date.month() <= 2; date = date.addDays(1)) {
                const QByteArray day = date.toString("yyyyMMdd").toLatin1();
                for (int hour : {20, 21}) {
                    const QByteArray call = "Call " + QByteArray::number(n++);
                    body += vevent("DTSTART;TZID=America/New_York:" + day + "T" + QByteArray::number(hour) + "0000\r\nSUMMARY:" + call + "\r\n");
                    // New York is six hours behind Berlin in these months: 20:00 there is 2:00 on
                    // the next day here, hence the following date and hour - 18. For the 21:00
                    // call it is 3:00.
                    expected << QString("%1|%2|%3||0000|")
                                    .arg(EventStore::dayKey(date.addDays(1), KeyForm::Day),
                                         timeName(hour - 18, 0), QString::fromLatin1(call));
                    const QByteArray meeting = "Meeting " + QByteArray::number(n++);
                    // Berlin's meetings are at 9:00 and 10:00, away from the calls at 2:00 and
                    // 3:00, so no two events meet at one minute and none has to be moved. The hour
                    // is filled up to two digits, as the file's format requires: "09".
                    body += vevent("DTSTART;TZID=Europe/Berlin:" + day + "T" + QByteArray::number(hour - 11).rightJustified(2, '0')
                                   + "0000\r\nSUMMARY:" + meeting + "\r\n");
                    expected << QString("%1|%2|%3||0000|")
                                    .arg(EventStore::dayKey(date, KeyForm::Day), timeName(hour - 11, 0),
                                         QString::fromLatin1(meeting));
                }
            }
        }
        const QString file = m_home->path() + "/zones.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.imported, n);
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
        const QString file = m_home->path() + "/calendar.ics";
        // The export comes before the changes, so the file holds the older state that the import
        // has to bring back.
        QVERIFY(ICalendar::exportFile(file, nullptr, nullptr));
        // The dentist loses its reminders and gets another place and icon; the
        // choir gains every reminder and loses its place; a new event joins.
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Day, QTime(9, 5), "Dentist moved", "Elsewhere",
                                                      "0000", 7)));
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Weekly, QTime(18, 30), "Choir", "", "1111")));
        const EventRow lunch = storedEvent(kToday, KeyForm::Day, QTime(12, 0), "Lunch", "Canteen", "0100");
        QVERIFY(EventStore::writeNewEvent(lunch));
        const QStringList withLunch = storedEvents();

        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        // Each of the file's five events finds one at its own date and time, changed or not, and
        // all five count as replaced.
        QCOMPARE(summary.replaced, 5);
        // What is expected is the calendar as it was exported, plus the lunch, which the file does
        // not have. This covers details that must go as well as come: the choir's four reminders
        // are cleared again, since the file has none for it.
        QStringList expected = exported;
        for (const QString& row : withLunch) {
            if (row.contains("|Lunch|"))
                expected << row;
        }
        expected.sort();
        QCOMPARE(storedEvents(), expected);
    }

    // A file of some megabytes is read a part at a time: it gives the same
    // calendar, and damage in its last part still changes nothing.
    void largeFileReadInParts()
    {
        setFormats("en_US");
        {
            // One transaction around all 20,000 events saves a commit for each. Nothing is kept
            // unless commit() is reached.
            SettingsStore::Transaction tx(SettingsStore::instance());
            for (int i = 0; i < 20000; ++i) {
                // Twelve events a day, at the hours from 8 to 19, so that no two share a day and
                // time: i = 13 falls on 15 January at 9:13. Every fiftieth is yearly, and the
                // location, reminder and icon vary in steps of 3, 4 and 5, so a mix-up between
                // neighbours would show.
                const QDate date = kToday.addDays(i / 12);
                const KeyForm form = i % 50 == 0 ? KeyForm::Yearly : KeyForm::Day;
                QVERIFY(EventStore::writeNewEvent(storedEvent(date, form, QTime(8 + i % 12, i % 60),
                                                              QString("Event %1").arg(i), i % 3 ? "Room" : "",
                                                              i % 4 ? "0000" : "1000", i % 5)));
            }
            QVERIFY(tx.commit());
        }
        const QStringList events = storedEvents();
        const QString file = m_home->path() + "/large.ics";
        ICalendar::ExportSummary exported;
        QVERIFY(ICalendar::exportFile(file, &exported, nullptr));
        QCOMPARE(exported.events, 20000);
        QByteArray bytes = readBytes(file);
        // Guards the test itself: should the export become more compact one day, the file might
        // fit into one part and the test would no longer show what it is for.
        QVERIFY2(bytes.size() > 3 * 1024 * 1024, "the file must be large enough to be read in parts");
        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Events"));

        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.imported, 20000);
        QCOMPARE(storedEvents(), events);

        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Events"));
        // The damaged event goes in just before the end of the calendar, after 20,000 sound ones.
        // An import that stored each part as it was read would have events in the store by the
        // time it got here; the empty tree below shows that it has none.
        bytes.insert(bytes.lastIndexOf("END:VCALENDAR"), vevent("DTSTART:20031345T250000\r\nSUMMARY:Bad\r\n"));
        QVERIFY(writeBytes(file, bytes));
        QVERIFY(!ICalendar::importFile(file, &summary, &error));
        QCOMPARE(error, file + " was not imported: the event \"Bad\" has a date that is not valid: 20031345T250000. "
                               "Nothing was changed.");
        QCOMPARE(storedTree("Events"), QStringList());
    }

    // Files as other programs write them, after RFC 5545's examples.
    void otherProgramsFiles_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("holidays");
        QTest::addColumn<QString>("summary");

        // 9:00 in New York is 15:00 in Berlin. The calendar repeats an event on one weekday, so a
        // rule for two weekdays becomes two events with the same details. The alarm 15 minutes
        // before fits no reminder and is counted once, not once for each of the two.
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
        // 6 January 2003 is a Monday, and 20:00 in New York is 2:00 on Tuesday in Berlin. The
        // weekday therefore has to be taken after the time is converted.
        QTest::newRow("late evening in New York is the next morning here")
            << kNewYork + vevent("DTSTART;TZID=America/New_York:20030106T200000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Call\r\n")
            << QStringList{"Tue|2:00 AM|Call||0000|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // An all-day event is stored at midnight, and a yearly one under month and day without the
        // year. -P2W is 14 days, the third flag.
        QTest::newRow("yearly anniversary, all day")
            << vevent("DTSTART;VALUE=DATE:19971102\r\nSUMMARY:Our Blissful Anniversary\r\nTRANSP:TRANSPARENT\r\n"
                     "CLASS:CONFIDENTIAL\r\nCATEGORIES:ANNIVERSARY,PERSONAL,SPECIAL OCCASION\r\nRRULE:FREQ=YEARLY\r\n"
                     "BEGIN:VALARM\r\nTRIGGER:-P2W\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")
            << QStringList{"11/2|12:00 AM|Our Blissful Anniversary||0010|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // The calendar holds an event on a single day, so one that lasts several days is stored on
        // its first. The end is dropped without a note in the summary.
        QTest::newRow("several days, all day")
            << vevent("DTSTART;VALUE=DATE:20070628\r\nDTEND;VALUE=DATE:20070709\r\n"
                     "SUMMARY:Festival International de Jazz de Montreal\r\nTRANSP:TRANSPARENT\r\n")
            << QStringList{"6/28/2007|12:00 AM|Festival International de Jazz de Montreal||0000|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // The first fold lies between the two bytes of the é, so lines have to be joined as bytes
        // before they are decoded. In the last fold only the first of the two spaces belongs to
        // the folding; the other separates "description" from "that". The description follows the
        // summary on a line of its own.
        QTest::newRow("folded lines")
            << vevent("DTSTART:20030120T083000\r\nSUMMARY:Folded caf\xc3\r\n \xa9\r\nDESCRIPTION:This is a lo\r\n"
                     " ng description\r\n  that exists on a long line.\r\n")
            << QStringList{"1/20/2003|8:30 AM|Folded café\nThis is a long description that exists on a long line.||0000|"}
            << QStringList{} << "Imported 1 event and 0 holidays from F.";
        // The bytes E9 and 80 as they stand here are not valid UTF-8. Read as Windows-1252 they
        // are é and the euro sign.
        QTest::newRow("Windows-1252 text")
            << vevent("DTSTART:20030120T083000\r\nSUMMARY:Caf\xe9 \x80 5\r\n")
            << QStringList{"1/20/2003|8:30 AM|Café € 5||0000|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // 17:00 UTC is 18:00 in Berlin. Europe/London has no VTIMEZONE in this file, yet its name
        // is known: 12:00 there is 13:00 here, and no note about an unknown zone appears.
        QTest::newRow("UTC, and a zone the file does not describe")
            << vevent("DTSTART:20030115T170000Z\r\nSUMMARY:Flight\r\n")
                   + vevent("DTSTART;TZID=Europe/London:20030116T120000\r\nSUMMARY:Lunch\r\n")
            << QStringList{"1/15/2003|6:00 PM|Flight||0000|", "1/16/2003|1:00 PM|Lunch||0000|"} << QStringList{}
            << "Imported 2 events and 0 holidays from F.";
        // A monthly rule without a day takes the day of its start, the 5th. Four weeks, 28 days,
        // are accepted as the reminder a month before, although the export writes 30 days.
        QTest::newRow("monthly and weekly by the start, month reminder")
            << vevent("DTSTART:19970905T090000\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Pay day\r\n"
                     "BEGIN:VALARM\r\nTRIGGER:-P4W\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nEND:VALARM\r\n")
            << QStringList{"5|9:00 AM|Pay day||0001|"} << QStringList{}
            << "Imported 1 event and 0 holidays from F.";
        // Each rule becomes its next occurrence from 10:00 on 14 January. The course at 9:00 is
        // over for that day, so it is the 15th. The gym's 14th is an exception, so it is the 21st.
        // The review falls at exactly 10:00 on the 14th and still counts. January's first Friday
        // is past, so it is 7 February. The last rule ended in 2002.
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
        // One entry of each kind that is not an ordinary event. Only the holiday is stored, and
        // under Holidays instead of Events; the other four are left out, each with its own reason
        // in the summary.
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
        // A yearly rule with a day of the month but no month means that day in every month, so it
        // is stored under "9". With BYMONTH=5 it is once a year on 9 May, although the start is in
        // January: the rule decides, not the start.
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
        // Windows names are matched to real zones: noon Eastern time is 18:00 here, while W.
        // Europe is Berlin's own time. For unknown zones the hour is kept as written. The note
        // counts the three events but names each zone once, although Mars/Olympus is used twice.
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
    void otherProgramsFiles()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, events);
        QFETCH(QStringList, holidays);
        QFETCH(QString, summary);
        const QString file = m_home->path() + "/other.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary imported;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &imported, &error), qPrintable(error));
        QCOMPARE(storedEvents(), events);
        // The first two lines of the tree are passed over, so that a row lists only the key of the
        // holiday's day and its text. For a store without holidays the result is an empty list.
        QCOMPARE(storedTree("Holidays").mid(2), holidays);
        QCOMPARE(imported.text("F"), summary);
    }

    // Two events of the file at one date and time both come in: the second
    // at the next minute that holds neither an event of the file nor another
    // stored event. Importing the file again changes nothing.
    void eventsAtTheSameTimeAreKept()
    {
        setFormats("en_US");
        // This event takes the minute after midnight, the one that the second all-day event of the
        // file would otherwise move to. It must be neither overwritten nor moved.
        QVERIFY(EventStore::writeNewEvent(storedEvent(QDate(2003, 1, 20), KeyForm::Day, QTime(0, 1), "Kept", "", "0000")));
        const QString file = m_home->path() + "/same.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART;VALUE=DATE:20030120\r\nSUMMARY:Fair\r\n")
                                            + vevent("DTSTART;VALUE=DATE:20030120\r\nSUMMARY:Market\r\n")
                                            + vevent("DTSTART:20030120T100000\r\nSUMMARY:Call\r\n")
                                            + vevent("DTSTART:20030120T100000\r\nSUMMARY:Walk\r\n"))));
        // Fair has midnight. Market finds 12:01 taken by the stored event and goes on to 12:02.
        // Walk moves one minute from 10:00 to 10:01, where nothing is in the way.
        const QStringList expected{"1/20/2003|10:00 AM|Call||0000|", "1/20/2003|10:01 AM|Walk||0000|",
                                   "1/20/2003|12:00 AM|Fair||0000|", "1/20/2003|12:01 AM|Kept||0000|",
                                   "1/20/2003|12:02 AM|Market||0000|"};
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(storedEvents(), expected);
        QCOMPARE(summary.replaced, 0);
        QCOMPARE(summary.text("F"), "Imported 4 events and 0 holidays from F. 2 events were moved to the next free "
                                    "minute of the day: another event of the file had the same date and time.");

        // The moved events must find their places of the first import again: Market at 12:02, not
        // at 12:03 because its own earlier copy is there. All four events of the file count as
        // replaced.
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
        // One event more than a day has minutes: 1,441 for 1,440.
        for (int i = 0; i <= 24 * 60; ++i)
            body += vevent("DTSTART:20030120T100000\r\nSUMMARY:Call " + QByteArray::number(i) + "\r\n");
        const QString file = m_home->path() + "/full.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        const QStringList stored = storedEvents();
        QCOMPARE(stored.size(), 24 * 60);
        // The search for a free minute goes on past midnight to the start of the same day. Call 0
        // stays at 10:00, call 839 gets 11:59 PM, call 840 gets 12:00 AM, and call 1439 gets the
        // last free minute, 9:59 AM. Call 1440 is left out.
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
        // Nearly 37 years after the start of both rules. 20,000 days from 1990 reach into the
        // 2040s, so the first rule still has occurrences; 3,000 days end in 1998. 9:00 on the 16th
        // is past by 10:00, which makes the next one the 17th.
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 16), QTime(10, 0)); });
        const QString file = m_home->path() + "/count.ics";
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
        QByteArray body;
        // The four events differ only in their titles. Each would have to be followed over some
        // 160,000 days to reach 2026.
        for (int i = 1; i <= 4; ++i)
            body += vevent(centuries + "SUMMARY:Day " + QByteArray::number(i) + "\r\n");
        QVERIFY(writeBytes(file, calendarOf(body)));
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.nextOccurrence, 3);
        // Day 1 is stored at 9:00 on the 17th, where the import before this one had put the pills:
        // an event from an earlier file gives way, while events of the same file are kept apart.
        QVERIFY(storedEvents().contains("12/17/2026|9:00 AM|Day 1||0000|"));
        QCOMPARE(summary.leftOut, (QMap<QString, int>{
                                      {"repeating events with too many occurrences before today to follow", 1}}));
    }

    void byteOrderMarkIsSkipped()
    {
        setFormats("en_US");
        const QString file = m_home->path() + "/bom.ics";
        // The three bytes are UTF-8's byte order mark. They stand before BEGIN:VCALENDAR, so the
        // check of how the file begins has to pass over them, and they must not spoil the reading
        // of the é either.
        QVERIFY(writeBytes(file, "\xEF\xBB\xBF" + calendarOf(vevent("DTSTART:20030120T083000\r\nSUMMARY:Caf\xc3\xa9\r\n"))));
        QString error;
        QVERIFY2(ICalendar::importFile(file, nullptr, &error), qPrintable(error));
        QCOMPARE(storedEvents(), QStringList{"1/20/2003|8:30 AM|Café||0000|"});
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
        // An empty DESCRIPTION adds no blank line to the text, and an empty LOCATION stores no
        // location. The birthday is yearly, so its key has no year.
        QCOMPARE(storedEvents(), (QStringList{"1/20/2003|3:00 PM|Team call||0000|",
                                              "1/25|12:00 AM|Grandma's birthday||0000|",
                                              "1/30/2003|6:00 PM|Flight home\nGate B\nSeat 14C|Airport|0000|"}));
        QCOMPARE(summary.text("F"), "Imported 3 events and 0 holidays from F.");
    }

    // A file that is not sound iCalendar is refused whole, with its reason.
    void oddInputChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // A sound event that stands before the damage in many of the rows. It must not be stored
        // either, which shows that a file is refused as a whole.
        const QByteArray good = vevent("DTSTART:20030120T090000\r\nSUMMARY:Fine\r\n");
        QTest::newRow("plain text") << QByteArray("Dentist at nine\r\n") << "it does not begin with BEGIN:VCALENDAR.";
        QTest::newRow("empty") << QByteArray() << "it does not begin with BEGIN:VCALENDAR.";
        // The header takes 75 of the 120 bytes, so the cut falls inside the event.
        QTest::newRow("cut short") << calendarOf(good).left(120)
                                   << "it ends before the calendar does (END:VCALENDAR is missing).";
        // The length is given because the bytes include a zero, at which a plain string literal
        // would end.
        QTest::newRow("binary") << calendarOf(good).replace("Fine", QByteArray("F\0\x01\x02", 4))
                                << "it holds binary data, not text.";
        QTest::newRow("huge line") << calendarOf(good + "X-NOTE:" + QByteArray(2 * 1024 * 1024, 'a') + "\r\n")
                                   << "it has a line longer than 1048576 characters.";
        // Each line of this file is only a few characters long. Every "a" becomes three with a
        // fold between them, so the unfolded line has 1.8 million characters. The limit thus has
        // to be applied to the joined line, not to the lines as they stand in the file.
        QTest::newRow("huge folded line")
            << calendarOf(vevent("DTSTART:20030120T090000\r\nSUMMARY:x" + QByteArray(600000, 'a').replace("a", "aa\r\n a")
                                + "\r\n"))
            << "it has a line longer than 1048576 characters.";
        QTest::newRow("bad date") << calendarOf(good + vevent("DTSTART:20031345T250000\r\nSUMMARY:Bad\r\n"))
                                  << "the event \"Bad\" has a date that is not valid: 20031345T250000.";
        QTest::newRow("day 30 of February")
            << calendarOf(good + vevent("DTSTART;VALUE=DATE:20030230\r\nSUMMARY:Bad\r\n"))
            << "the event \"Bad\" has a date that is not valid: 20030230.";
        // The second half of the reason is the iCalendar library's own message, passed on as it
        // is. Another release of the library may word it differently.
        QTest::newRow("bad rule") << calendarOf(good + vevent("DTSTART:20030120T090000\r\nRRULE:FREQ=SOMETIMES\r\n"
                                                             "SUMMARY:Bad\r\n"))
                                  << "it is damaged: Can't parse as RECUR value in RRULE property. Removing entire "
                                     "property: FREQ=SOMETIMES.";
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
        // Property names are not case sensitive and may carry parameters, so a count of the
        // nesting that looked only for "BEGIN:" would miss these lines.
        QTest::newRow("nested events, not ended")
            << calendarOf(QByteArray("begin;x=y:vevent\r\n").repeated(300000)) << deep;
        // Zones whose changes would take the library minutes to work out.
        const QByteArray zoneUse = vevent("DTSTART;TZID=Hostile:20030120T090000\r\nSUMMARY:Meeting\r\n");
        // Not all of these are frequent. 30 February and a ninth Sunday in March never come, so a
        // search for the next change would not end early. BYHOUR=1,2 gives two changes a day, and
        // BYDAY=SU without a month means every Sunday. All are refused with the same reason.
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
        // 547 events, from the year 6710 to 9986, each six years after the one before, so that
        // each asks for a later year than any already worked out.
        for (int year = 6710; year < 9990; year += 6)
            again += vevent("DTSTART;TZID=Busy:" + QByteArray::number(year) + "0120T090000\r\nSUMMARY:Far\r\n");
        QTest::newRow("zone worked out again and again") << calendarOf(again)
                                                         << "its time zones take too long to work out.";
    }
    void oddInputChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // The event stored here must still be there afterwards with its reminder. Comparing the
        // whole tree also shows that nothing was added.
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Day, QTime(9, 5), "Dentist", "", "1000")));
        const QStringList before = storedTree("Events");
        const QString file = m_home->path() + "/odd.ics";
        QVERIFY(writeBytes(file, bytes));
        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY(!ICalendar::importFile(file, &summary, &error));
        QCOMPARE(error, file + " was not imported: " + reason + " Nothing was changed.");
        QCOMPARE(storedTree("Events"), before);
        QCOMPARE(storedTree("Holidays"), QStringList());
    }

    // Repeats on days that never come are left out without the library's
    // search for them, which takes a second or more each.
    void repeatsOnDaysThatNeverComeAreLeftOutQuickly()
    {
        // 30 and 31 February, 31 April and a sixth Sunday in a month: each part of a rule is valid
        // by itself, but together they fit no day.
        const char* rules[] = {"FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=31",
                               "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=31", "FREQ=MONTHLY;BYDAY=6SU"};
        QByteArray body;
        for (int i = 0; i < 40; ++i)
            body += vevent("DTSTART:20020120T090000\r\nRRULE:" + QByteArray(rules[i % 4]) + "\r\nSUMMARY:Never "
                           + QByteArray::number(i) + "\r\n");
        const QString file = m_home->path() + "/never.ics";
        QVERIFY(writeBytes(file, calendarOf(body)));
        ICalendar::ImportSummary summary;
        QString error;
        QElapsedTimer timer;
        timer.start();
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        // At a second or more for each of the 40 rules, searching would take 40 seconds at least.
        // The limit of 5 is far below that and still leaves room for a slow machine.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(summary.imported, 0);
        // All 40 are counted under a single reason, so the map has one entry with the value 40.
        QCOMPARE(summary.leftOut.size(), 1);
        QCOMPARE(summary.leftOut.first(), 40);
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
        QString path = kind == "device" ? "/dev/zero" : m_home->path();
        if (kind == "pipe") {
            path += "/calendar.ics";
            // A pipe without a writer makes the opening for reading wait for one. The kind of file
            // therefore has to be checked before it is opened, or this row would hang instead of
            // failing.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        QString error;
        QVERIFY(!ICalendar::importFile(path, nullptr, &error));
        QCOMPARE(error, path + " was not imported: it is not a file but a folder, a device or a pipe. Nothing was "
                               "changed.");
    }

    // The file is read before the store is locked for writing, so that
    // another program's write while a file is read need not wait.
    void otherWritersGoOnWhileAFileIsRead()
    {
        const QString file = m_home->path() + "/in.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART:20030114T190000\r\nSUMMARY:Concert\r\n"))));
        SettingsStore other(SettingsStore::instance().fileName());
        // Without a waiting time, a write that meets a lock fails at once. Any lock held by the
        // import then shows up as false in the list instead of as a short delay.
        other.setBusyTimeout(0);
        QList<bool> written;
        // The reading asks for the time: another writer comes in then.
        Clock::setSource([&] {
            written << other.writeValue(other.openKey(kStoreRoot + "Alarms\\1", true), "Saved", "Yes");
            return QDateTime(kToday, QTime(10, 0));
        });
        QString error;
        QVERIFY2(ICalendar::importFile(file, nullptr, &error), qPrintable(error));
        // Proves that the import asked for the time at all. Without a call to the clock there
        // would be no writes, and the check that none failed would mean nothing.
        QVERIFY(!written.isEmpty());
        QVERIFY(!written.contains(false));
        QCOMPARE(storedEvents().size(), 1);
    }

    // A store folder that cannot be written leaves the program a store in
    // memory: an import into it would be lost, so none is made.
    void importIntoAStoreThatKeepsNothingIsRefused()
    {
        const QString file = m_home->path() + "/in.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART:20030114T190000\r\nSUMMARY:Concert\r\n"))));
        const QString folder = m_home->path() + "/locked";
        QVERIFY(QDir().mkpath(folder));
        // The folder may be read and entered but not written, so no store file can be created in
        // it.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        {
            HonouredFilePermissions honoured;
            if (!honoured.active())
                QSKIP("this user writes into read-only folders");
            SettingsStore::resetInstance(std::make_unique<SettingsStore>(folder + "/settings.db"));
        }
        // The right to write is given back as soon as the store has been opened, so that the home
        // can be removed at the end. The store in use stays the one in memory.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(SettingsStore::instance().fileName(), ":memory:");
        const QString refused = file + " was not imported: the settings store " + AppPaths::storeFile()
            + " cannot be written, so nothing imported would be kept.";
        QString error;
        QVERIFY(!ICalendar::importFile(file, nullptr, &error));
        QCOMPARE(error, refused);

        auto* w = new Tfrm_Events;
        w->show();
        m_services->fileAnswers << file;
        // The menu must show the same reason as the call above, as a warning and without any other
        // question.
        w->findChild<QAction*>("mnu_ImportIcs")->trigger();
        QCOMPARE(m_services->lastMessage(), refused);
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        delete w;
    }

    // Damage found while the calendar is read for an export gives no
    // export: an earlier good copy (last night's backup) stays as it was.
    void damageFoundDuringAnExportWritesNothing()
    {
        setFormats("en_US");
        {
            SettingsStore::Transaction tx(SettingsStore::instance());
            // Enough events to make the store larger than its first page, which is the only one
            // left whole below.
            for (int i = 0; i < 300; ++i)
                QVERIFY(EventStore::writeNewEvent(storedEvent(kToday.addDays(i), KeyForm::Day, QTime(9, 0),
                                                              QString("Event %1").arg(i), "", "0000")));
            QVERIFY(tx.commit());
        }
        // The window is opened while the store is still sound, so that the damage is first met
        // through the export and not while the window is built.
        auto* w = new Tfrm_Events;
        w->show();
        const QString file = m_home->path() + "/backup.ics";
        QVERIFY(ICalendar::exportFile(file, nullptr, nullptr));
        const QByteArray good = readBytes(file);
        QVERIFY(good.contains("SUMMARY:Event 299\r\n"));

        const QString store = SettingsStore::instance().fileName();
        // Closing the store writes everything into its main file. The check that no write-ahead
        // log is left matters, because good pages in it could stand in for the damaged ones.
        SettingsStore::resetInstance();
        QVERIFY(!QFile::exists(store + "-wal"));
        {
            QFile f(store);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 4096);
            f.seek(4096); // the schema on the first page stays readable
            f.write(QByteArray(f.size() - 4096, '\x5a'));
        }
        m_services->fileAnswers << file;
        // The user agrees to overwrite the backup, and still it must survive: the question is
        // asked before the store is read, and the file may be replaced only once the whole export
        // has been made.
        m_services->answers << MsgButton::Yes; // over the backup
        w->findChild<QAction*>("mnu_ExportIcs")->trigger();
        QCOMPARE(m_services->lastMessage(), file + " was not written: the settings store could not be read whole (it "
                                                   "is damaged). A file of that name is left as it was.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        QCOMPARE(readBytes(file), good);
        delete w;
    }

    void importFromTheMenu()
    {
        const QString file = m_home->path() + "/in.ics";
        QVERIFY(writeBytes(file, calendarOf(vevent("DTSTART:20030114T190000\r\nSUMMARY:Concert\r\n"))));
        auto* w = new Tfrm_Events;
        w->show();
        QAction* item = w->findChild<QAction*>("mnu_ImportIcs");
        QVERIFY(item);
        QCOMPARE(item->text(), "Import &from iCalendar...");
        m_services->fileAnswers << file;
        item->trigger();
        QCOMPARE(m_services->lastMessage(), "Imported 1 event and 0 holidays from " + file + ".");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        auto* list = w->findChild<QTreeWidget*>("lsv_Events");
        QVERIFY(list);
        // The concert is on the current day, and the window was open before the import. One row in
        // the list shows that the window took in the new event without being opened again.
        QCOMPARE(list->topLevelItemCount(), 1);

        QVERIFY(writeBytes(file, "not a calendar"));
        m_services->fileAnswers << file;
        item->trigger();
        QCOMPARE(m_services->lastMessage(), file + " was not imported: it does not begin with BEGIN:VCALENDAR. "
                                                   "Nothing was changed.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        QCOMPARE(list->topLevelItemCount(), 1);
        // An empty name is what a cancelled file dialog gives. The count of two messages, one for
        // the import and one for the refusal, shows that cancelling added none.
        m_services->fileAnswers << QString(); // cancelled: nothing shown
        item->trigger();
        QCOMPARE(m_services->messages.size(), 2);
        delete w;
    }

private:
    // The store's folder for one test, made by init() and removed by cleanup(). A test may replace
    // it to stand for another user's calendar.
    std::unique_ptr<TestHome> m_home;
    // Set by init() and not owned here. It must not be used after cleanup() has taken the services
    // out of AppServices.
    TestServices* m_services = nullptr;
};

// Makes the main function with a QApplication, which the tests that open Tfrm_Events need before
// any window is created.
QTEST_MAIN(TestICalendar)
#include "tst_icalendar.moc"
