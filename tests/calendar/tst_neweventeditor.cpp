/*
 * Drives the event editor through its named controls and checks what it stores, what it asks and
 * when it stays open. For a new event, Save writes to the store. For an edit of a row from a day
 * list, the dialog writes nothing itself and hands back an EventEdit for its caller to apply. Each
 * test gets its own TestEnvironment, whose services give prepared answers to questions and record
 * the messages, so an answer has to be queued before the Save that asks for it. The helpers at the
 * end of the class build the dialogs and track them for cleanup.
 */
#include "CalendarFixtures.h"

#include "calendar/IconPaletteGrid.h"
#include "calendar/IconSet.h"
#include "common/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "widgets/DateEdit.h"
#include "widgets/TimeEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace fixtures;

namespace {
// The tests expect its four day keys: 1/14/2003, Tue, 14 and 1/14.
const QDate kTue(2003, 1, 14);
// Compared as a whole, so a change to the dialog's wording has to be made here too.
const QString kReplace = "You already have an event for this date and time. Do you want to replace it?";

// An editor's control, found by name as a user's tools find it.
template <class T>
T* field(QWidget* dlg, const char* name)
{
    // Both the object name and the type must match, otherwise findChild() returns null.
    return dlg->findChild<T*>(QLatin1String(name));
}

// The tests rely on a missing key giving an empty list, the same as a key without values.
QStringList valueNames(const QString& path)
{
    auto& store = SettingsStore::instance();
    return store.valueNames(store.openKey(kStoreRoot + path, false));
}
} // namespace

class TestNewEventEditor : public QObject
{
    Q_OBJECT

private slots:
    // emplace() replaces the environment, so the services pointer must be taken anew each time;
    // the one from the previous test points into a destroyed object.
    void init() { m_services = &m_env.emplace(QDateTime(kTue, QTime(10, 0))).services(); }
    void cleanup()
    {
        // The QPointer is null once a dialog has been destroyed after closing, so this acts only
        // on one that is still there.
        delete m_dialog.data();
        // Removes a calendar window that a test left open, as editCollisionThroughTheWindow()
        // does. The environment goes last, after the windows that were opened in it.
        delete frm_Events;
        m_env.reset();
    }

    void startsEmptyWithEveryControl()
    {
        Tfrm_NewEvent* dlg = newEditor();
        QCOMPARE(dlg->windowTitle(), QString("Event"));
        QCOMPARE(frm_NewEvent, dlg);
        for (const char* name : {"oph_Date", "oph_Time", "txt_Description", "txt_Location", "RadioGroup1",
                                 "chk_DayBefore", "chk_WeekBefore", "chk_2WeeksBefore", "chk_MonthBefore", "Grid2",
                                 "btn_Help", "btn_Save", "btn_Cancel"}) {
            // The name doubles as the failure message, so a missing control is named in the
            // output.
            QVERIFY2(dlg->findChild<QWidget*>(name), name);
        }
        QCOMPARE(dlg->frequencyIndex(), 0);
        // Cell 0 is the choice for no icon, as paletteCellZeroWritesNoIcon() shows.
        QCOMPARE(field<IconPaletteGrid>(dlg, "Grid2")->currentIndex(), 0);
        const QPushButton* save = field<QPushButton>(dlg, "btn_Save");
        // With neither property set, Enter in another field does not press Save.
        QVERIFY(!save->isDefault() && !save->autoDefault());
        QVERIFY(dlg->width() >= 421 && dlg->height() >= 293);
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
    }

    void dayKeysOfEachFrequency_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("dayKey");
        QTest::newRow("This Day Only") << 0 << "1/14/2003";
        QTest::newRow("Weekly") << 1 << "Tue";
        QTest::newRow("Monthly") << 2 << "14";
        QTest::newRow("Yearly") << 3 << "1/14";
    }
    // The typed date stays the same in every row; only the frequency decides the key. Index 2, for
    // example, stores the event under "14".
    void dayKeysOfEachFrequency()
    {
        QFETCH(int, frequency);
        QFETCH(QString, dayKey);
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "Piano lesson");
        dlg->setFrequencyIndex(frequency);
        field<QCheckBox>(dlg, "chk_WeekBefore")->setChecked(true);
        dlg->btn_SaveClick();
        QCOMPARE(EventStore::eventDescription(dayKey, "9:00 AM"), QString("Piano lesson"));
        // Reminders lie under the event's day key, with the time as the value name. A box left
        // unticked writes no value, which the next check shows for Day Before.
        QCOMPARE(ReadSetting("Events\\" + dayKey + "\\Reminders\\Week Before", "9:00 AM"), QString("Yes"));
        QCOMPARE(valueNames("Events\\" + dayKey + "\\Reminders\\Day Before"), QStringList());
        // Closing does not have to destroy the dialog at once, so the check is repeated while
        // events are processed.
        QTRY_VERIFY(m_dialog.isNull()); // saved and closed
    }

    void noLocationDeletesTheReplacedOne()
    {
        addEvent(kTue, "9:00 AM", "Old");
        // Written straight to the store, under the key and time that the new event is about to
        // take over.
        WriteSetting("Events\\1/14/2003\\Locations", "9:00 AM", "Room 1");
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "New");
        m_services->answers << MsgButton::Yes;
        dlg->btn_SaveClick();
        QCOMPARE(m_services->lastMessage(), kReplace);
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("New"));
        // An empty location field has to remove the stored value. If it were merely skipped, "Room
        // 1" would now belong to the new event.
        QCOMPARE(valueNames("Events\\1/14/2003\\Locations"), QStringList());
    }

    // The replaced event's reminders and icon go with it; the day icon stays.
    void replacingClearsTheOldEventsOwnMarks()
    {
        EventRow old;
        old.timeName = "9:00 AM";
        old.description = "Old";
        old.dayKey = "1/14/2003";
        old.dayBefore = "Yes";
        old.iconIndex = 5;
        // Besides the event's own icon this sets the day's CalIndex to 5, the value that must
        // outlive the replacement.
        QVERIFY(EventStore::writeNewEvent(old));
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "New");
        m_services->answers << MsgButton::Yes;
        dlg->btn_SaveClick();
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("New"));
        // Old and new event share the value name "9:00 AM", so a reminder left behind would be
        // taken for the new event's.
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Reminders\\Day Before", "9:00 AM"), QString());
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Icons", "9:00 AM"), QString());
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("5"));
    }

    // A store that cannot be written keeps the editor open with what was typed.
    void failedSaveKeepsTheEditorOpen()
    {
        // Shortens the wait for a locked store, so that the failing save returns soon.
        SettingsStore::instance().setBusyTimeout(50);
        SettingsStore other(SettingsStore::instance().fileName());
        // A second store object on the same file holds a transaction open, which keeps the
        // editor's write from going through. It is a pointer so that it can end in the middle of
        // the test, and it is declared after the store it uses so that it is destroyed first.
        auto lock = std::make_unique<SettingsStore::Transaction>(other);
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "Piano lesson");
        dlg->btn_SaveClick();
        QCOMPARE(m_services->lastMessage(), EventStore::notSavedMessage());
        QVERIFY(!m_dialog.isNull());
        QCOMPARE(field<QPlainTextEdit>(dlg, "txt_Description")->toPlainText(), QString("Piano lesson"));
        lock.reset();
        // The same dialog must now save without anything being typed again, which shows that the
        // failed attempt left it usable.
        dlg->btn_SaveClick();
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("Piano lesson"));
    }

    void replaceQuestionInNewMode()
    {
        addEvent(kTue, "9:00 AM", "Old");
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "New");
        // Shown because the test goes on to check isVisible(), which is false for a dialog that
        // was never shown.
        dlg->show();
        m_services->answers << MsgButton::No;
        dlg->btn_SaveClick();
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Question);
        QVERIFY(dlg->isVisible()); // left open to change the date or time
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString("Old"));
        // The same time under another key form is another event: no question.
        dlg->setFrequencyIndex(1);
        // The key is now "Tue", which has no 9:00 AM event, so the message count stays at the one
        // question asked before.
        dlg->btn_SaveClick();
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(EventStore::eventDescription("Tue", "9:00 AM"), QString("New"));
    }

    void emptyDescriptionIsRefused()
    {
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "");
        dlg->show();
        dlg->btn_SaveClick();
        QCOMPARE(m_services->lastMessage(), QString("You must enter a description before saving this new event."));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        QVERIFY(dlg->isVisible());
        // Not even the Events key exists, so the refusal comes before anything is written.
        QVERIFY(!SettingsStore::instance().openKey(kStoreRoot + "Events", false).isValid());
    }

    void unreadableDateOrTimeIsRefused_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // Each row has one bad field: a day that February does not have, a date with a single
        // number, and a time whose hour and minute are both out of range.
        QTest::newRow("date") << "2/30/2003" << "9:00 AM";
        QTest::newRow("no day") << "1" << "9:00 AM";
        QTest::newRow("time") << "1/14/2003" << "25:70";
    }
    void unreadableDateOrTimeIsRefused()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        Tfrm_NewEvent* dlg = editorFor(date, time, "Something");
        dlg->show();
        dlg->btn_SaveClick();
        // Exactly one message: a bad field must be reported, but not twice.
        QCOMPARE(m_services->messages.size(), 1);
        QVERIFY(dlg->isVisible());
        QVERIFY(!SettingsStore::instance().openKey(kStoreRoot + "Events", false).isValid());
    }

    // A two-digit year lies within fifty years of the clock's today.
    void twoDigitYearNearToday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dayKey");
        // With a clock in 2026 the range is 1976 to 2075, so 75 becomes 2075 and 76 becomes 1976.
        // In 2080 it is 2030 to 2129, which turns 26 into 2126.
        QTest::newRow("this year") << QDate(2026, 1, 10) << "1/14/26" << "1/14/2026";
        QTest::newRow("49 years on") << QDate(2026, 1, 10) << "1/14/75" << "1/14/2075";
        QTest::newRow("50 years back") << QDate(2026, 1, 10) << "1/14/76" << "1/14/1976";
        QTest::newRow("window moves with the clock") << QDate(2080, 1, 10) << "1/14/26" << "1/14/2126";
    }
    void twoDigitYearNearToday()
    {
        QFETCH(QDate, today);
        QFETCH(QString, typed);
        QFETCH(QString, dayKey);
        // Set before the dialog exists, so that the date is both typed and read under the new
        // clock.
        m_env->setToday(today);
        Tfrm_NewEvent* dlg = editorFor(typed, "9:00 AM", "Dentist");
        dlg->btn_SaveClick();
        QCOMPARE(EventStore::eventDescription(dayKey, "9:00 AM"), QString("Dentist"));
    }

    void timeWithoutMarkIsAfternoon()
    {
        // 2:30 without AM or PM is stored as 2:30 PM. The two-digit year 03 becomes 2003 in the
        // day key.
        Tfrm_NewEvent* dlg = editorFor("1/14/03", "2:30", "Tea");
        dlg->btn_SaveClick();
        QCOMPARE(EventStore::eventDescription("1/14/2003", "2:30 PM"), QString("Tea"));
    }

    void paletteCellZeroWritesNoIcon()
    {
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "No picture");
        dlg->btn_SaveClick();
        QCOMPARE(valueNames("Events\\1/14/2003\\Icons"), QStringList());
        // The day key has no values of its own either, so no CalIndex was written: leaving the
        // palette alone does not give the day icon 0.
        QCOMPARE(valueNames("Events\\1/14/2003"), QStringList());
    }

    void iconBecomesTheDayIcon()
    {
        // The day already has an icon, so the test shows that the newest choice replaces it.
        WriteSetting("Events\\1/14/2003", "CalIndex", "3");
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "With picture");
        // Row first, then column: 1 * 11 + 2 = 13.
        field<IconPaletteGrid>(dlg, "Grid2")->setCurrentIndex(IconPalette::indexAt(1, 2)); // 13
        dlg->btn_SaveClick();
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Icons", "9:00 AM"), QString("13"));
        QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("13"));
    }

    void paletteIsTheSameWithOrWithoutTheCalendar()
    {
        const QString folder = m_env->path() + "/Event Images";
        QDir().mkpath(folder);
        writeIcon(folder, 0, Qt::white);
        writeIcon(folder, 1, Qt::red);
        writeIcon(folder, 5, Qt::blue); // index 2: missing numbers are skipped
        Tfrm_NewEvent* alone = newEditor();
        alone->show();
        // Copied before the dialog is deleted, to be compared with what the calendar's editor
        // shows.
        const QList<QImage> loaded = field<IconPaletteGrid>(alone, "Grid2")->images();
        QCOMPARE(loaded.size(), 3);
        QCOMPARE(loaded.at(2).pixelColor(8, 8), QColor(Qt::blue));
        delete alone;

        // Opened while the folder still holds three files. The fourth, written after this, tells
        // whether its editor uses the calendar's list or reads the folder again.
        auto* calendar = new Tfrm_Events(nullptr);
        calendar->show();
        writeIcon(folder, 6, Qt::green); // added while the calendar is open: not seen until it reopens
        QList<QImage> lent;
        whenEditorOpens([&](Tfrm_NewEvent* dlg) {
            lent = field<IconPaletteGrid>(dlg, "Grid2")->images();
            field<QPushButton>(dlg, "btn_Cancel")->click();
        });
        // The editor opens and closes within this click, so the list captured by the handler is
        // complete on the next line.
        calendar->findChild<QPushButton*>("btn_New")->click();
        QCOMPARE(lent, loaded);
        delete calendar;
    }

    void paletteDrawsOnlyLoadedIcons()
    {
        IconPaletteGrid grid;
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        // Two pictures fill the cells 0 and 1, so cell 2 is the first that must stay without one.
        grid.setImages({red, red});
        // Nothing lays out a grid that stands alone and is not shown, so it gets its size here,
        // before the cells are sampled.
        grid.resize(grid.sizeHint());
        QImage image(grid.viewport()->size(), QImage::Format_RGB32);
        grid.viewport()->render(&image);
        QCOMPARE(image.pixelColor(grid.cellRect(1).topLeft() + QPoint(8, 8)), QColor(Qt::red));
        QVERIFY(image.pixelColor(grid.cellRect(2).topLeft() + QPoint(8, 8)) != QColor(Qt::red));
        grid.setCurrentIndex(110); // beyond the palette: ignored
        QCOMPARE(grid.currentIndex(), 0);
    }

    void fillsFromARow()
    {
        // The key form "m/d" must select frequency 3, yearly, and icon 13 the cell in row 1,
        // column 2.
        EventRow row = eventRow(kTue, "9:00 AM", "Review", "m/d", 13);
        row.location = "Hall";
        row.dayBefore = "Yes";
        row.monthBefore = "No";
        Tfrm_NewEvent* dlg = newEditor();
        dlg->fillFromRow(row);
        QCOMPARE(field<QPlainTextEdit>(dlg, "txt_Description")->toPlainText(), QString("Review"));
        QCOMPARE(field<QLineEdit>(dlg, "txt_Location")->text(), QString("Hall"));
        QVERIFY(field<QCheckBox>(dlg, "chk_DayBefore")->isChecked());
        QVERIFY(!field<QCheckBox>(dlg, "chk_MonthBefore")->isChecked());
        QCOMPARE(dlg->frequencyIndex(), 3);
        QCOMPARE(field<IconPaletteGrid>(dlg, "Grid2")->currentRow(), 1);
        QCOMPARE(field<IconPaletteGrid>(dlg, "Grid2")->currentColumn(), 2);
        // Values the dialog has no choice for fall back to the first one: an unknown key form to
        // This Day Only, a negative icon index to cell 0.
        row.keyForm = "odd";
        row.iconIndex = -1;
        Tfrm_NewEvent* other = newEditor();
        other->fillFromRow(row);
        QCOMPARE(other->frequencyIndex(), 0);
        QCOMPARE(field<IconPaletteGrid>(other, "Grid2")->currentIndex(), 0);
        delete other;
    }

    void editModeReplacesTheRowAtTheEnd()
    {
        QList<EventRow> rows = {eventRow(kTue, "8:00 AM", "A"), eventRow(kTue, "9:00 AM", "B"),
                                eventRow(kTue, "10:00 AM", "C")};
        Tfrm_NewEvent* dlg = editorOf(rows, 0);
        field<TimeEdit>(dlg, "oph_Time")->setText("11:00 AM");
        dlg->setFrequencyIndex(2);
        dlg->btn_SaveClick();
        QCOMPARE(m_services->messages.size(), 0);
        // The edited row is taken out and added at the end, so A, B, C becomes B, C, A even though
        // only A's time and frequency changed.
        rows = dayListAfter(dlg, rows);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).description, QString("B"));
        QCOMPARE(rows.at(2).description, QString("A"));
        QCOMPARE(rows.at(2).timeName, QString("11:00 AM"));
        QCOMPARE(rows.at(2).dayKey, QString("14"));
        QCOMPARE(rows.at(2).keyForm, QString("d"));
        // The typed date stays whole in the row, although the monthly key keeps only its day.
        QCOMPARE(rows.at(2).dateText, QString("1/14/2003"));
        QVERIFY(!SettingsStore::instance().openKey(kStoreRoot + "Events", false).isValid()); // nothing written
    }

    void editModeCancelLeavesTheList()
    {
        QList<EventRow> rows = {eventRow(kTue, "8:00 AM", "A")};
        const QList<EventRow> before = rows;
        Tfrm_NewEvent* dlg = editorOf(rows, 0);
        field<QPlainTextEdit>(dlg, "txt_Description")->setPlainText("changed");
        // The changed text is still in its field at this point; cancelling must keep it out of the
        // result.
        dlg->btn_CancelClick();
        QCOMPARE(dlg->editResult().outcome, EventEdit::Cancelled);
        QCOMPARE(dayListAfter(dlg, rows), before);
    }

    void editModeUnchangedSlotAsksNothing()
    {
        // The event is in the store as well as in the list. Finding it there must not count as a
        // collision, because it is the very row being edited.
        addEvent(kTue, "8:00 AM", "A");
        QList<EventRow> rows = {eventRow(kTue, "8:00 AM", "A")};
        Tfrm_NewEvent* dlg = editorOf(rows, 0);
        field<QPlainTextEdit>(dlg, "txt_Description")->setPlainText("A, later");
        dlg->btn_SaveClick();
        QCOMPARE(m_services->messages.size(), 0);
        rows = dayListAfter(dlg, rows);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).description, QString("A, later"));
    }

    // An edit onto another event's day key and time would silently overwrite it.
    void editModeCollisionAsks_data()
    {
        QTest::addColumn<MsgButton>("answer");
        QTest::newRow("no keeps the editor open") << MsgButton::No;
        QTest::newRow("yes replaces") << MsgButton::Yes;
    }
    void editModeCollisionAsks()
    {
        QFETCH(MsgButton, answer);
        // Moving A to 9:00 AM meets two events at that time, but only B has the same day key; the
        // weekly one is stored under "Tue".
        QList<EventRow> rows = {eventRow(kTue, "8:00 AM", "A"), eventRow(kTue, "9:00 AM", "B"),
                                eventRow(kTue, "9:00 AM", "Weekly", "ddd")};
        const QList<EventRow> before = rows;
        Tfrm_NewEvent* dlg = editorOf(rows, 0);
        dlg->show();
        field<TimeEdit>(dlg, "oph_Time")->setText("9:00 AM");
        m_services->answers << answer;
        dlg->btn_SaveClick();
        QCOMPARE(m_services->lastMessage(), kReplace);
        // After No the outcome is not Saved, so the list comes back as it was passed in.
        rows = dayListAfter(dlg, rows);
        if (answer == MsgButton::No) {
            QVERIFY(dlg->isVisible());
            QCOMPARE(rows, before);
        } else {
            QCOMPARE(rows.size(), 2); // "B" is gone; the weekly event at 9:00 AM is another day key
            QCOMPARE(rows.at(0).description, QString("Weekly"));
            QCOMPARE(rows.at(1).description, QString("A"));
            QCOMPARE(rows.at(1).timeName, QString("9:00 AM"));
        }
    }

    void editModeCollisionWithAnotherDate()
    {
        // This event lies on the 15th, so it is not in the day list given to the editor. The
        // question can only come from a look into the store.
        addEvent(kTue.addDays(1), "9:00 AM", "Wednesday's event");
        QList<EventRow> rows = {eventRow(kTue, "9:00 AM", "Moving")};
        Tfrm_NewEvent* dlg = editorOf(rows, 0);
        dlg->show();
        field<DateEdit>(dlg, "oph_Date")->setText("1/15/2003");
        m_services->answers << MsgButton::No;
        dlg->btn_SaveClick();
        QCOMPARE(m_services->lastMessage(), kReplace);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dayListAfter(dlg, rows).at(0).description, QString("Moving"));
    }

    void editCollisionThroughTheWindow()
    {
        addEvent(kTue, "8:00 AM", "A");
        addEvent(kTue, "9:00 AM", "B");
        auto* w = new Tfrm_Events(nullptr);
        w->show();
        bool stayedOpen = false;
        whenEditorOpens([&](Tfrm_NewEvent* dlg) {
            field<TimeEdit>(dlg, "oph_Time")->setText("9:00 AM");
            // Two answers for two clicks: No leaves the editor open after the first Save, Yes lets
            // the second one replace B.
            m_services->answers << MsgButton::No << MsgButton::Yes;
            field<QPushButton>(dlg, "btn_Save")->click();
            stayedOpen = dlg->isVisible();
            field<QPushButton>(dlg, "btn_Save")->click();
        });
        w->findChild<QPushButton*>("btn_Edit")->click(); // the first row, 8:00 AM
        QVERIFY(stayedOpen);
        // Read from the store, not from a list: here the window has written the edited day back,
        // which the dialog alone does not do. One event remains, since A took B's place.
        const QList<EventRow> stored = EventStore::gatherDay(kTue);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).description, QString("A"));
        QCOMPARE(stored.at(0).timeName, QString("9:00 AM"));
    }

    void trayNewEventPresetsNow()
    {
        QString date, time;
        // Starts as true, so the check below fails if the editor never opened.
        bool editMode = true;
        whenEditorOpens([&](Tfrm_NewEvent* dlg) {
            date = field<DateEdit>(dlg, "oph_Date")->text();
            time = field<TimeEdit>(dlg, "oph_Time")->text();
            editMode = dlg->isEditMode();
            field<QPlainTextEdit>(dlg, "txt_Description")->setPlainText("From the tray");
            field<QPushButton>(dlg, "btn_Save")->click();
        });
        // Returns only when the dialog has closed, so everything the handler captured can be
        // compared afterwards.
        Tfrm_NewEvent::runForNewEvent(nullptr, QDateTime(kTue, QTime(16, 45)));
        QCOMPARE(date, QString("1/14/2003"));
        QCOMPARE(time, QString("4:45 PM"));
        QVERIFY(!editMode);
        QCOMPARE(EventStore::eventDescription("1/14/2003", "4:45 PM"), QString("From the tray"));
        // The global pointer must not outlive the dialog it pointed to.
        QCOMPARE(frm_NewEvent, nullptr);
    }

    // The caller refreshes what it shows when the event was stored.
    void trayNewEventSaysWhetherItStored()
    {
        // Cancel must give false and the save below true. The handler is set up again for each of
        // the two runs.
        whenEditorOpens([](Tfrm_NewEvent* dlg) { field<QPushButton>(dlg, "btn_Cancel")->click(); });
        QVERIFY(!Tfrm_NewEvent::runForNewEvent(nullptr, QDateTime(kTue, QTime(16, 45))));
        whenEditorOpens([](Tfrm_NewEvent* dlg) {
            field<QPlainTextEdit>(dlg, "txt_Description")->setPlainText("From the tray");
            field<QPushButton>(dlg, "btn_Save")->click();
        });
        QVERIFY(Tfrm_NewEvent::runForNewEvent(nullptr, QDateTime(kTue, QTime(16, 45))));
    }

    void helpOpensAddingEvents()
    {
        writeHelpFile(m_env->path());
        Tfrm_NewEvent* dlg = newEditor();
        field<QPushButton>(dlg, "btn_Help")->click();
        // The services record the keyword that was asked for, so the exact help topic can be
        // compared.
        QCOMPARE(m_services->helpKeywords, QStringList{"Adding Events"});
    }

    void escapeCancels()
    {
        // All fields hold valid input and a save would succeed, so the missing Events key at the
        // end shows that Escape stored nothing.
        Tfrm_NewEvent* dlg = editorFor("1/14/2003", "9:00 AM", "Never saved");
        dlg->show();
        QTest::keyClick(dlg, Qt::Key_Escape);
        QTRY_VERIFY(m_dialog.isNull());
        QVERIFY(!SettingsStore::instance().openKey(kStoreRoot + "Events", false).isValid());
    }

private:
    // m_dialog follows the dialog made last, for cleanup() and for the checks that it has closed.
    Tfrm_NewEvent* newEditor()
    {
        auto* dlg = new Tfrm_NewEvent(nullptr);
        m_dialog = dlg;
        return dlg;
    }
    // Frequency, location, reminders and icon stay as the dialog sets them at the start, so a
    // plain save goes under the full date without an icon.
    Tfrm_NewEvent* editorFor(const QString& date, const QString& time, const QString& description)
    {
        Tfrm_NewEvent* dlg = newEditor();
        field<DateEdit>(dlg, "oph_Date")->setText(date);
        field<TimeEdit>(dlg, "oph_Time")->setText(time);
        field<QPlainTextEdit>(dlg, "txt_Description")->setPlainText(description);
        return dlg;
    }
    Tfrm_NewEvent* editorOf(const QList<EventRow>& rows, int index)
    {
        m_others = rows;
        // Works on a copy, so the caller's list keeps the row. The editor gets the row and the
        // others apart, so the row cannot collide with itself in the list.
        const EventRow row = m_others.takeAt(index);
        auto* dlg = new Tfrm_NewEvent(row, m_others, nullptr);
        m_dialog = dlg;
        return dlg;
    }
    // The day list as its window writes it back after the edit.
    QList<EventRow> dayListAfter(const Tfrm_NewEvent* dlg, const QList<EventRow>& rows) const
    {
        // Reads from the dialog itself, so call this before control returns to the event loop,
        // where a closed dialog may be destroyed.
        const EventEdit& edit = dlg->editResult();
        // The result is applied to the list without the edited row. Applied to the full list, the
        // old version of the row would remain beside the new one.
        return edit.outcome == EventEdit::Saved ? edit.appliedTo(m_others) : rows;
    }

    std::optional<TestEnvironment> m_env;
    // Points into m_env, so it is valid only from init() to cleanup().
    TestServices* m_services = nullptr;
    // A plain pointer would dangle after a save or cancel, because the dialog is destroyed once it
    // has closed.
    QPointer<Tfrm_NewEvent> m_dialog;
    QList<EventRow> m_others; // the edited row's day list without it
};

QTEST_MAIN(TestNewEventEditor)
#include "tst_neweventeditor.moc"
