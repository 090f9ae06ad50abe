// iCalendar export of the whole calendar: what an export holds, read back by
// an independent parser (python3-icalendar); the round trip through an import.
#include "ICalendarFixtures.h"

#include "calendar/ICalendar.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/FilePermissions.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <ctime>

using namespace icalfixtures;

namespace {

// Exports a small stored calendar and checks the result from outside the program: describe() has a
// Python script turn the file into JSON, and eventsByUid() indexes that by UID for comparison with
// a table of expected values. Other tests look at the raw bytes for folding, escaping and stamps,
// or import the export again and compare the stored trees. The UIDs depend on an id read from the
// "iCalendar Id" setting, so several tests reopen or replace the store between two exports. The
// remaining tests make an export fail and check that the file already there keeps its content.
QJsonObject describe(const QString& file)
{
    QProcess python;
    // The distribution's interpreter, which has the distribution's python3-icalendar.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CHRONVALE_TEST_DATA "/ical/describe.py"), file});
    // waitForFinished() is also false when the interpreter could not be started or is still
    // running after 60 seconds. The empty object returned then makes the caller's isEmpty() check
    // fail, with the script's error output in the log.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A UID that occurs twice takes a single place in the hash, so the caller's check for six entries
// also shows that no two events share a UID.
QHash<QString, QJsonObject> eventsByUid(const QJsonObject& described)
{
    QHash<QString, QJsonObject> events;
    for (const QJsonValue& v : described.value("events").toArray())
        events.insert(v.toObject().value("uid").toString(), v.toObject());
    return events;
}

} // namespace

class TestICalendarExport : public QObject
{
    Q_OBJECT

private slots:
    // Local times are Berlin's, an hour ahead of UTC in January: the test clock's 10:00 appears as
    // 09:00Z in the export's stamps.
    void initTestCase() { useBerlinTime(); }
    // uidsAreUniqueToTheCalendar() calls this a second time within one test to get another
    // calendar, so it must work without leaning on the state of an earlier environment.
    void init() { m_services = &m_env.emplace(QDateTime(kToday, QTime(10, 0))).services(); }
    void cleanup() { m_env.reset(); }

    // The store writes its date and time keys in the regional format, while an export must not
    // depend on it: the expected table is the same for the four locales.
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
        const QString file = m_env->path() + "/calendar.ics";
        ICalendar::ExportSummary summary;
        QString error;
        QVERIFY2(ICalendar::exportFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(summary.events, 5);
        QCOMPARE(summary.holidays, 1);
        QCOMPARE(summary.skipped, 0);

        const QJsonObject d = describe(file);
        QVERIFY(!d.isEmpty());
        QCOMPARE(d.value("errors").toArray(), QJsonArray());
        QCOMPARE(d.value("version").toString(), "2.0");
        QCOMPARE(d.value("zones").toArray(), QJsonArray{"Europe/Berlin"});
        const auto events = eventsByUid(d);
        QCOMPARE(events.size(), 6);
        // The id is read after the export, so it is the one the store kept. The length check is 1
        // for the dash, 16 for the id and 10 for "@chronvale"; an empty id would give 11.
        const QString ownPart = "-" + ReadSetting("Preferences", "iCalendar Id") + "@chronvale";
        QCOMPARE(ownPart.size(), 27);

        // Times are compared as ISO text with their offset, and utcOffset is in seconds, so 3600
        // is Berlin's winter time.
        struct Expected
        {
            QString uid, start, rrule, summary, description, location, icon;
            QJsonArray alarms;
            int utcOffset;
        };
        // Repeating events are stored by weekday, day of month or day of year, without a first
        // date, so the export starts them at the first match in 2000: the first Tuesday is 4
        // January. 2000 is a leap year, which gives 29 February a start too. A text of several
        // lines has its first line as the summary and the whole as the description. The reminder
        // flags become alarms of 1, 7, 14 and 30 days.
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
            // The table holds UIDs without the calendar's id, which differs from run to run, so it
            // is put in front of the @ here.
            const QString uid = QString(e.uid).replace("@chronvale", ownPart);
            QVERIFY2(events.contains(uid), qPrintable(uid));
            const QJsonObject ev = events.value(uid);
            QCOMPARE(ev.value("start").toString(), e.start);
            QCOMPARE(ev.value("tz").toString(), "Europe/Berlin");
            QCOMPARE(ev.value("utcoffset").toInt(), e.utcOffset);
            QCOMPARE(ev.value("rrule").toString(), e.rrule);
            QCOMPARE(ev.value("summary").toString(), e.summary);
            QCOMPARE(ev.value("description").toString(), e.description);
            QCOMPARE(ev.value("location").toString(), e.location);
            QCOMPARE(ev.value("icon").toString(), e.icon);
            QCOMPARE(ev.value("alarms").toArray(), e.alarms);
            // The stamp comes from the test clock, kToday at 10:00 in Berlin, and not from the
            // computer's time.
            QCOMPARE(ev.value("stamp").toString(), "20030114T090000Z");
        }
        // A holiday is a bare date without time or zone. Its category is what the import goes by
        // to store it as a holiday again.
        const QJsonObject holiday = events.value("holiday-20031225" + ownPart);
        QCOMPARE(holiday.value("start").toString(), "2003-12-25");
        QCOMPARE(holiday.value("summary").toString(), "Christmas Day");
        QCOMPARE(holiday.value("categories").toString(), "Holidays");
    }

    // Lines end with CR LF and fold at 75 octets without splitting a character.
    void linesAreFoldedAndTextEscaped()
    {
        // Each é takes two octets, so the title cannot fit one line. After the eight octets of
        // "SUMMARY:" there is room for 33 of them, 74 octets in all; a cut at exactly 75 would
        // fall inside the 34th.
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Day, QTime(9, 5), QString(60, QChar(0x00e9)) + ", x; y",
                                                      "", "0000")));
        const QByteArray bytes = ICalendar::exportText(nullptr);
        QVERIFY(bytes.startsWith("BEGIN:VCALENDAR\r\n"));
        QVERIFY(bytes.endsWith("END:VCALENDAR\r\n"));
        QList<QByteArray> lines = bytes.split('\n');
        // The text ends with a line feed, so split() gives one empty piece at the end. It is taken
        // off because it has no CR to check.
        QCOMPARE(lines.takeLast(), QByteArray());
        for (const QByteArray& line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            // Splitting at LF leaves the CR on the line; it is not counted in the 75 octets.
            QVERIFY2(line.size() - 1 <= 75, line.constData());
            // Half a character decodes to the replacement character, which encodes to other bytes,
            // so a line cut inside an é does not come back the same.
            QVERIFY2(QString::fromUtf8(line).toUtf8() == line, line.constData());
        }
        QByteArray unfolded = bytes;
        // Unfolding takes away the line break and exactly one space, then the comma and the
        // semicolon must each show their backslash.
        unfolded.replace("\r\n ", "");
        QVERIFY(unfolded.contains("SUMMARY:" + QString(60, QChar(0x00e9)).toUtf8() + "\\, x\\; y\r\n"));
    }

    void uidsStayTheSameAcrossExports()
    {
        storeSample();
        const QByteArray first = ICalendar::exportText(nullptr);
        // Three days later at 11:00 in Berlin is 20030117T100000Z. With that stamp put back to the
        // first one, the two exports must agree byte for byte.
        m_env->setNow(QDateTime(kToday.addDays(3), QTime(11, 0)));
        QByteArray second = ICalendar::exportText(nullptr);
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
        // Reopening makes the second export use the id from the stored file and not one remembered
        // in memory.
        m_env->home().reopenStore();
        QCOMPARE(ICalendar::exportText(nullptr), first);

        // The old environment has to go before init() builds the next, whose store starts without
        // an id. cleanup() then ends this second one.
        m_env.reset();
        init(); // someone else's calendar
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
        // No export has run yet, so the store holds no id when it is made read-only.
        storeSample();
        const QString store = SettingsStore::instance().fileName();
        SettingsStore::resetInstance();
        QVERIFY(QFile::setPermissions(store, QFileDevice::ReadOwner));
        // Opens the same file as a read-only store while permissions are honoured; the guard lives
        // just for the opening. It returns false where the user can write past the permission
        // bits, as root can, and then no read-only store could be had.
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
        QCOMPARE(ReadSetting("Preferences", "iCalendar Id"), QString());
        // The id still has the shape of a kept one, 16 hexadecimal digits, though the setting
        // above is empty.
        const QRegularExpressionMatch uid =
            QRegularExpression("UID:20030114T0905-([0-9a-f]{16})@chronvale\r\n").match(QString::fromUtf8(first));
        QVERIFY2(uid.hasMatch(), first.constData());
        // With nothing saved, a second opening has to arrive at the same id by itself; a random
        // one would change the bytes.
        QVERIFY(reopen());
        QCOMPARE(ICalendar::exportText(nullptr), first);
        // The store is let go and the file made writable again before cleanup() ends the
        // environment.
        SettingsStore::resetInstance();
        QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Keys written under other regional settings are counted, not guessed.
    void unreadableKeysAreCounted()
    {
        storeSample();
        // Two ways to be unreadable: "Someday" is no date though its time is good, and "quarter
        // past" is no time though its day is. Each counts as one skipped event, and the five
        // readable ones are still exported.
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
        const QString file = m_env->path() + "/mine.ics";
        // Opening for writing creates the file, empty, and the temporary closes it at once. Its
        // presence is what brings up the question about overwriting.
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        // Two rounds are queued, each taking one file name and one button. The names lack an
        // ending: the question that follows must speak of mine.ics, so the ending is added before
        // the program looks for an existing file.
        m_services->fileAnswers << m_env->path() + "/mine" << m_env->path() + "/mine";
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

        // Nothing exists at this path, so no overwrite question comes and no button answer is
        // queued.
        m_services->fileAnswers << m_env->path() + "/no such folder/x.ics";
        item->trigger();
        QCOMPARE(m_services->lastMessage(), "An error occurred while trying to write to " + m_env->path()
                                                + "/no such folder/x.ics. Make sure the disk is not full or write protected.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        delete w;
    }

    // A small export fits the write buffer, whose failed flush went unseen.
    void exportOnAFullDiskKeepsTheOldFile()
    {
        storeSample();
        const QString file = m_env->path() + "/backup.ics";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QString error;
        {
            // The disk is full only within this block; the old content is read back after it. The
            // export must not empty the file before the new text is known to be written.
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
        // Whole stored trees are compared, keys and values alike, so a key written in another
        // regional form would show even if the event looked the same.
        const QStringList events = storedTree("Events");
        const QStringList holidays = storedTree("Holidays");
        const QString file = m_env->path() + "/calendar.ics";
        QVERIFY(ICalendar::exportFile(file, nullptr, nullptr));
        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Events"));
        QVERIFY(SettingsStore::instance().removeKeyTree(kStoreRoot + "Holidays"));

        ICalendar::ImportSummary summary;
        QString error;
        QVERIFY2(ICalendar::importFile(file, &summary, &error), qPrintable(error));
        QCOMPARE(storedTree("Events"), events);
        QCOMPARE(storedTree("Holidays"), holidays);
        QCOMPARE(summary.text("F"), "Imported 5 events and 1 holiday from F.");

        // The same file now meets its own events, so all five count as replaced while the tree
        // stays the same. The holiday is not counted among the replaced.
        QVERIFY(ICalendar::importFile(file, &summary, &error));
        QCOMPARE(summary.text("F"), "Imported 5 events and 1 holiday from F; 5 replaced events at the same date and time.");
        QCOMPARE(storedTree("Events"), events);
    }

    // Damage found while the calendar is read for an export gives no
    // export: an earlier good copy (last night's backup) stays as it was.
    void damageFoundDuringAnExportWritesNothing()
    {
        setFormats("en_US");
        {
            SettingsStore::Transaction tx(SettingsStore::instance());
            // 300 events make the store larger than its first page, which the damage below needs.
            for (int i = 0; i < 300; ++i)
                QVERIFY(EventStore::writeNewEvent(storedEvent(kToday.addDays(i), KeyForm::Day, QTime(9, 0),
                                                              QString("Event %1").arg(i), "", "0000")));
            QVERIFY(tx.commit());
        }
        // The window is opened while the store is still sound, so the damage is first met after
        // that.
        auto* w = new Tfrm_Events;
        w->show();
        const QString file = m_env->path() + "/backup.ics";
        QVERIFY(ICalendar::exportFile(file, nullptr, nullptr));
        const QByteArray good = readBytes(file);
        QVERIFY(good.contains("SUMMARY:Event 299\r\n"));

        const QString store = SettingsStore::instance().fileName();
        SettingsStore::resetInstance();
        // The write-ahead log must be gone: SQLite reads pages found there in place of those in
        // the main file, and the damage could then go unnoticed.
        QVERIFY(!QFile::exists(store + "-wal"));
        {
            QFile f(store);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 4096);
            f.seek(4096); // the schema on the first page stays readable
            // Everything after the first 4,096 bytes is overwritten and the size stays the same.
            // The store can still be opened, and the damage shows when the events are read.
            f.write(QByteArray(f.size() - 4096, '\x5a'));
        }
        m_services->fileAnswers << file;
        m_services->answers << MsgButton::Yes; // over the backup
        w->findChild<QAction*>("mnu_ExportIcs")->trigger();
        QCOMPARE(m_services->lastMessage(), file + " was not written: the settings store could not be read whole (it "
                                                   "is damaged). A file of that name is left as it was.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        // The answer to overwriting was yes, and the backup must still be untouched, so the
        // reading has to finish before the file is replaced.
        QCOMPARE(readBytes(file), good);
        delete w;
    }

private:
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestICalendarExport)
#include "tst_icalendar_export.moc"
