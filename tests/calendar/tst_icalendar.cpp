// iCalendar files of the whole calendar: what an export holds, read back by
// an independent parser (python3-icalendar).
#include "CalendarFixtures.h"

#include "calendar/ICalendar.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "support/TestHome.h"
#include "support/TestServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <ctime>

using namespace fixtures;

namespace {

const QDate kToday(2003, 1, 14);

QString timeName(int hour, int minute)
{
    return DateFormats::format(QStringLiteral("t"), QDateTime(kToday, QTime(hour, minute)));
}

// An event as the editor writes it, with its location and reminder flags
// (day, week, two weeks, month).
EventRow storedEvent(const QDate& date, KeyForm form, QTime time, const QString& text, const QString& location,
                     const QString& reminders, int icon = 0)
{
    EventRow r = eventRow(date, timeName(time.hour(), time.minute()), text, keyFormText(form), icon);
    r.location = location;
    QString* flags[] = {&r.dayBefore, &r.weekBefore, &r.twoWeeksBefore, &r.monthBefore};
    for (int i = 0; i < 4; ++i)
        *flags[i] = reminders.at(i) == QLatin1Char('1') ? QStringLiteral("Yes") : QString();
    return r;
}

// Every key form, reminders, separators in locations, several lines and
// text beyond ASCII.
QList<EventRow> sampleEvents()
{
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
    for (const EventRow& row : sampleEvents())
        QVERIFY(EventStore::writeNewEvent(row));
    setHoliday(QDate(2003, 12, 25), "Christmas Day");
}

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

QHash<QString, QJsonObject> eventsByUid(const QJsonObject& described)
{
    QHash<QString, QJsonObject> events;
    for (const QJsonValue& v : described.value("events").toArray())
        events.insert(v.toObject().value("uid").toString(), v.toObject());
    return events;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setFormats(const QString& localeName)
{
    DateFormats::setCurrent(FormatSettings::fromLocale(localeName == "C" ? QLocale::c() : QLocale(localeName)));
}

} // namespace

class TestICalendar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Local times below are Berlin's, whatever the machine's zone.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_services = TestServices::install();
        Clock::setSource([] { return QDateTime(kToday, QTime(10, 0)); });
    }
    void cleanup()
    {
        QCOMPARE(m_services->unexpectedQuestions, 0);
        AppServices::setInstance({});
        Clock::setSource({});
        m_home.reset();
    }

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

        const QJsonObject d = describe(file);
        QVERIFY(!d.isEmpty());
        QCOMPARE(d.value("errors").toArray(), QJsonArray());
        QCOMPARE(d.value("version").toString(), "2.0");
        QCOMPARE(d.value("zones").toArray(), QJsonArray{"Europe/Berlin"});
        const auto events = eventsByUid(d);
        QCOMPARE(events.size(), 6);

        struct Expected
        {
            QString uid, start, rrule, summary, description, location, icon;
            QJsonArray alarms;
            int utcOffset;
        };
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
            QVERIFY2(events.contains(e.uid), qPrintable(e.uid));
            const QJsonObject ev = events.value(e.uid);
            QCOMPARE(ev.value("start").toString(), e.start);
            QCOMPARE(ev.value("tz").toString(), "Europe/Berlin");
            QCOMPARE(ev.value("utcoffset").toInt(), e.utcOffset);
            QCOMPARE(ev.value("rrule").toString(), e.rrule);
            QCOMPARE(ev.value("summary").toString(), e.summary);
            QCOMPARE(ev.value("description").toString(), e.description);
            QCOMPARE(ev.value("location").toString(), e.location);
            QCOMPARE(ev.value("icon").toString(), e.icon);
            QCOMPARE(ev.value("alarms").toArray(), e.alarms);
            QCOMPARE(ev.value("stamp").toString(), "20030114T090000Z");
        }
        const QJsonObject holiday = events.value("holiday-20031225@chronvale");
        QCOMPARE(holiday.value("start").toString(), "2003-12-25");
        QCOMPARE(holiday.value("summary").toString(), "Christmas Day");
        QCOMPARE(holiday.value("categories").toString(), "Holidays");
    }

    // Lines end with CR LF and fold at 75 octets without splitting a character.
    void linesAreFoldedAndTextEscaped()
    {
        QVERIFY(EventStore::writeNewEvent(storedEvent(kToday, KeyForm::Day, QTime(9, 5), QString(60, QChar(0x00e9)) + ", x; y",
                                                      "", "0000")));
        const QByteArray bytes = ICalendar::exportText(nullptr);
        QVERIFY(bytes.startsWith("BEGIN:VCALENDAR\r\n"));
        QVERIFY(bytes.endsWith("END:VCALENDAR\r\n"));
        QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        for (const QByteArray& line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            QVERIFY2(line.size() - 1 <= 75, line.constData());
            QVERIFY2(QString::fromUtf8(line).toUtf8() == line, line.constData());
        }
        QByteArray unfolded = bytes;
        unfolded.replace("\r\n ", "");
        QVERIFY(unfolded.contains("SUMMARY:" + QString(60, QChar(0x00e9)).toUtf8() + "\\, x\\; y\r\n"));
    }

    void uidsStayTheSameAcrossExports()
    {
        storeSample();
        const QByteArray first = ICalendar::exportText(nullptr);
        Clock::setSource([] { return QDateTime(kToday.addDays(3), QTime(11, 0)); });
        QByteArray second = ICalendar::exportText(nullptr);
        second.replace("20030117T100000Z", "20030114T090000Z");
        QCOMPARE(second, first);
    }

    // Keys written under other regional settings are counted, not guessed.
    void unreadableKeysAreCounted()
    {
        storeSample();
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
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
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

        m_services->fileAnswers << m_home->path() + "/no such folder/x.ics";
        item->trigger();
        QCOMPARE(m_services->lastMessage(), "An error occurred while trying to write to " + m_home->path()
                                                + "/no such folder/x.ics. Make sure the disk is not full or write protected.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        delete w;
    }

private:
    std::unique_ptr<TestHome> m_home;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestICalendar)
#include "tst_icalendar.moc"
