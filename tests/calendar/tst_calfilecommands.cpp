// The Events Calendar's "&Calendar" commands on the whole event store: save,
// import and delete all, with their dialogs, questions and messages.
#include "CalendarFixtures.h"

#include "common/SettingsStore.h"
#include "holidays/HolidayStore.h"
#include "support/FileBytes.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>

using namespace fixtures;

namespace {

// A Tuesday. The 20th and 27th used below are Mondays, so weekly events stored on the 20th don't
// show on this day.
const QDate kToday(2003, 1, 14);

// Also notes each file dialog's caption and filter, and whether the busy
// cursor was up while a message was shown.
class RecordingServices : public TestServices
{
public:
    // One entry per dialog as "open|caption|filter" or "save|caption|filter", in call order. The
    // folder is left out.
    QStringList dialogs;
    // One entry per message, in the same order as messages.
    QList<bool> busyDuringMessage;

    MsgButton showMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons) override
    {
        // Noted before passing on, so it is the state at the moment the message appears.
        // overrideCursor() is null when no cursor is set.
        busyDuringMessage << (QApplication::overrideCursor() != nullptr);
        return TestServices::showMessage(parent, text, icon, buttons);
    }
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        dialogs << "open|" + caption + "|" + filter;
        return TestServices::getOpenFileName(parent, caption, dir, filter);
    }
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        dialogs << "save|" + caption + "|" + filter;
        return TestServices::getSaveFileName(parent, caption, dir, filter);
    }
};

// Compared exactly, including line breaks written as \n\r, in that order.
const QString kImportQuestion = "This will overwrite any matching Calendar events.\n\r\n\r"
                                "To continue, click Yes below, and select the Calendar file you wish to import.";
const QString kDeleteQuestion = "Delete all Calendar Events? Click Yes to confirm.";

} // namespace

// Triggers the window's save, import and delete actions and checks the questions, dialogs and
// messages they cause as well as the store, the file and the window's rows. RecordingServices
// stands between window and user: a test queues file names in fileAnswers and buttons in answers
// before it triggers a command, then reads what was recorded. Records build up over a test, so a
// second command's messages follow the first's. init and cleanup run around each test and data
// row, giving each its own store, folder and queues.
class TestCalFileCommands : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        auto services = std::make_unique<RecordingServices>();
        // Taken before the move, which leaves the unique_ptr empty. The environment owns the
        // services from then on, so the pointer lasts until m_env.reset().
        m_services = services.get();
        m_env.emplace(std::move(services), QDateTime(kToday, QTime(10, 0)));
    }
    void cleanup()
    {
        delete m_window.data();
        // Remembered first and checked last: a failing QVERIFY2 returns at once, and would skip
        // restoring the cursor and resetting the environment, passing the trouble on to the next
        // test.
        const bool cursorGivenBack = !QApplication::overrideCursor();
        // Override cursors form a stack, so one call takes off one cursor; the loop empties it.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        m_env.reset();
        QVERIFY2(cursorGivenBack, "every cursor was given back");
    }

    void saveWritesTheFile()
    {
        addEvent(kToday, "9:05 AM", "Dentist");
        Tfrm_Events* w = open();
        const QString file = m_env->path() + "/backup.cvc";
        m_services->fileAnswers << m_env->path() + "/backup"; // the extension is added
        w->mnu_SaveCal->trigger();
        QCOMPARE(m_services->dialogs,
                 QStringList{"save|Enter name for new Calendar Events File|Calendar File (*.cvc)"});
        // The file is registry text with CRLF line ends, and starts at the Events key itself.
        QVERIFY(readBytes(file).startsWith("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events]\r\n"));
        QVERIFY(readBytes(file).contains("\"9:05 AM\"=\"Dentist\"\r\n"));
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(), "The Calendar Events file " + file + " was created successfully.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        // A single message, shown after the busy cursor was taken off.
        QCOMPARE(m_services->busyDuringMessage, QList<bool>{false});
    }

    void saveOverAnExistingFile_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("No keeps it") << false;
        QTest::newRow("Yes replaces it") << true;
    }
    void saveOverAnExistingFile()
    {
        QFETCH(bool, overwrite);
        addEvent(kToday, "9:05 AM", "Dentist");
        Tfrm_Events* w = open();
        const QString file = m_env->path() + "/backup.cvc";
        QVERIFY(writeBytes(file, "old"));
        m_services->fileAnswers << file;
        m_services->answers << (overwrite ? MsgButton::Yes : MsgButton::No);
        w->mnu_SaveCal->trigger();
        QCOMPARE(m_services->messages.first().text, file + " already exists. Do you want to overwrite it?");
        QCOMPARE(m_services->messages.first().icon, MsgIcon::Question);
        QCOMPARE(m_services->messages.first().buttons, MsgButtons::YesNo);
        // No gives the question alone; Yes gives the question and then the success message.
        QCOMPARE(m_services->messages.size(), overwrite ? 2 : 1);
        // Compares two truths: after No the bytes must still be "old", after Yes they must not be.
        QCOMPARE(readBytes(file) == "old", !overwrite);
    }

    void saveThatFailsWarns()
    {
        addEvent(kToday, "9:05 AM", "Dentist");
        Tfrm_Events* w = open();
        // The folder is never created, so the file can't be opened for writing. The warning has to
        // name the full path.
        const QString file = m_env->path() + "/no such folder/backup.cvc";
        m_services->fileAnswers << file;
        w->mnu_SaveCal->trigger();
        QCOMPARE(m_services->lastMessage(),
                 "An error occurred while trying to write to " + file + ". Make sure the disk is not full or write protected.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
    }

    void importAsksThenReadsTheFile()
    {
        addEvent(kToday, "9:05 AM", "Dentist");
        Tfrm_Events* w = open();
        const QString file = m_env->path() + "/in.cvc";
        // An event for the selected day beside the stored 9:05 one, and a day colour for the 20th:
        // the first tests that import adds to a day, the second that the grid is redrawn.
        QVERIFY(writeBytes(file, "REGEDIT4\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events\\1/14/2003\\Events]\r\n"
                                 "\"10:00 AM\"=\"Bank\"\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Keldmark\\Chronvale\\Events\\1/20/2003]\r\n"
                                 "\"CalColor\"=\"255\"\r\n"));
        // Queued once for both triggers. Answering No ends the first before a file dialog, so the
        // name is still waiting for the second.
        m_services->fileAnswers << file;
        m_services->answers << MsgButton::No;
        w->mnu_ImportCal->trigger();
        QCOMPARE(m_services->lastMessage(), kImportQuestion);
        QVERIFY(m_services->dialogs.isEmpty());
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Events", "10:00 AM"), QString());

        m_services->answers << MsgButton::Yes;
        w->mnu_ImportCal->trigger();
        QCOMPARE(m_services->dialogs, QStringList{"open||Calendar Files (*.cvc)"});
        // The two questions, then one word that it is done, naming the file.
        QCOMPARE(m_services->messages.size(), 3);
        QCOMPARE(m_services->messages.at(1).icon, MsgIcon::Question);
        QCOMPARE(m_services->lastMessage(), "The Calendar Events file " + file + " was imported.");
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        int column = 0, row = 0;
        QVERIFY(findCell(w, QDate(2003, 1, 20), &column, &row));
        // CalColor is stored as text, "255", and reaches the cell as the number 255.
        QCOMPARE(w->cellLookAt(column, row).background, 255);
        // The selected day shows the imported event: a write-back from the old
        // rows would otherwise drop it.
        QCOMPARE(w->dayRows().size(), 2);
    }

    void importOfABadFileTellsSo()
    {
        addEvent(kToday, "9:05 AM", "Dentist");
        Tfrm_Events* w = open();
        const QString file = m_env->path() + "/picture.cvc";
        // The length is given because the data holds zero bytes: without it the array would end
        // after the first eight.
        QVERIFY(writeBytes(file, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)));
        m_services->answers << MsgButton::Yes;
        m_services->fileAnswers << file;
        w->mnu_ImportCal->trigger();
        QCOMPARE(m_services->lastMessage(), QString("An error occurred trying to import the specified file."));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        // Two entries, one for the question and one for the error, so the busy cursor is gone on
        // the failing path as well. The extra parentheses keep the comma from splitting the
        // macro's arguments.
        QCOMPARE(m_services->busyDuringMessage, (QList<bool>{false, false}));
        QCOMPARE(EventStore::gatherDay(kToday).size(), 1);
    }

    void deleteAllKeepsHolidays()
    {
        addEvent(kToday, "9:05 AM", "Dentist");
        // January 20, 2003 is a Monday, so this weekly event is in the store but not among the
        // rows of the selected Tuesday, which has one.
        addEvent(QDate(2003, 1, 20), "8:00 AM", "Every Monday", "ddd");
        WriteSetting("Events\\1/20/2003", "CalColor", "255");
        setHoliday(QDate(2003, 1, 1), "New Year");
        Tfrm_Events* w = open();
        QCOMPARE(w->dayRows().size(), 1);

        m_services->answers << MsgButton::No;
        w->mnu_DeleteCal->trigger();
        QCOMPARE(m_services->lastMessage(), kDeleteQuestion);
        QCOMPARE(w->dayRows().size(), 1);

        m_services->answers << MsgButton::Yes;
        w->mnu_DeleteCal->trigger();
        QCOMPARE(m_services->messages.size(), 2);
        // The Events key itself must be gone, with its day colours and weekly events, not just
        // emptied of the selected day's rows.
        QVERIFY(!SettingsStore::instance().openKey(kStoreRoot + "Events", false).isValid());
        QVERIFY(w->dayRows().isEmpty());
        QCOMPARE(HolidayStore::text(QDate(2003, 1, 1)), QString("New Year"));
        int column = 0, row = 0;
        QVERIFY(findCell(w, QDate(2003, 1, 20), &column, &row));
        // With the stored colour 255 deleted, the Monday cell falls back to the default weekday
        // background.
        QCOMPARE(w->cellLookAt(column, row).background, CalendarPrefs().weekdayBack);
    }

    // Each command first puts a floating window back among the others.
    void commandsLeaveFloating_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("save") << "mnu_SaveCal";
        QTest::newRow("import") << "mnu_ImportCal";
        QTest::newRow("delete all") << "mnu_DeleteCal";
    }
    void commandsLeaveFloating()
    {
        QFETCH(QString, command);
        // Written before open(), so that the window starts out floating.
        WriteSetting("Preferences", "Calendar OnTop", "Yes");
        Tfrm_Events* w = open();
        QVERIFY(w->mnu_OnTop->isChecked());
        // Import and delete begin with a question, which is refused here; save has none to answer
        // first. The window must stop floating even though the command goes no further.
        if (command != "mnu_SaveCal")
            m_services->answers << MsgButton::No;
        w->findChild<QAction*>(command)->trigger();
        QVERIFY(!w->mnu_OnTop->isChecked());
        QCOMPARE(ReadSetting("Preferences", "Calendar OnTop"), QString("No"));
    }

    // As a new user would: save, delete everything, import, and the events
    // are back.
    void saveDeleteImportBringsTheEventsBack()
    {
        addEvent(kToday, "9:05 AM", "Dentist\nbring the card");
        // Quotes, backslashes and the line break above have a meaning of their own in the file's
        // quoted text, so they come back intact just if writing and reading agree on the escaping.
        addEvent(kToday, "2:30 PM", "Call \"Bob\" at C:\\office");
        addEvent(QDate(2003, 1, 20), "8:00 AM", "Team meeting", "ddd");
        // Read from the store before the window exists, while the result below comes from the
        // window's rows. Both lists are sorted before comparing, so order plays no part.
        const QStringList before = [] {
            QStringList all;
            for (const EventRow& r : EventStore::gatherDay(kToday))
                all << r.timeName + " " + r.description;
            return all;
        }();
        Tfrm_Events* w = open();
        const QString file = m_env->path() + "/mine.cvc";
        m_services->fileAnswers << file;
        w->mnu_SaveCal->trigger();
        m_services->answers << MsgButton::Yes;
        w->mnu_DeleteCal->trigger();
        QVERIFY(w->dayRows().isEmpty());
        m_services->answers << MsgButton::Yes;
        // Each file dialog uses up one queued name, so the same file is queued again for the
        // import.
        m_services->fileAnswers << file;
        w->mnu_ImportCal->trigger();
        QStringList after;
        for (const EventRow& r : w->dayRows())
            after << r.timeName + " " + r.description;
        after.sort();
        QStringList expected = before;
        expected.sort();
        QCOMPARE(after, expected);
        // A Monday one week after the event's own date: it must return as a weekly event, not as a
        // single one on the 20th.
        w->setSelectedDate(QDate(2003, 1, 27));
        QCOMPARE(w->dayRows().size(), 1);
        QCOMPARE(w->dayRows().first().description, QString("Team meeting"));
    }

private:
    // The caller gets a plain pointer and must not delete it; cleanup does that through m_window.
    // Events have to be seeded before this call for the window to show them from the start.
    Tfrm_Events* open()
    {
        auto* w = new Tfrm_Events(nullptr);
        m_window = w;
        w->show();
        return w;
    }

    std::optional<TestEnvironment> m_env;
    RecordingServices* m_services = nullptr;
    // Becomes null by itself if the window is destroyed earlier, so cleanup can't delete it twice.
    QPointer<Tfrm_Events> m_window;
};

QTEST_MAIN(TestCalFileCommands)
#include "tst_calfilecommands.moc"
