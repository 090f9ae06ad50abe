/*
 * Drives the day list of the events window with simulated clicks and checks what it shows, asks
 * and stores. A test files events in the settings store, opens the window on them, clicks, and
 * then compares the cells of the tree, the window's dayRows() and the store itself. Questions are
 * answered and recorded by the test services, while whenEditorOpens() supplies the steps to run in
 * the editor. Events have to be filed before open(), and answers and editor steps set up before
 * the click that needs them, because the lines after a click already read the outcome.
 */
#include "CalendarFixtures.h"

#include "widgets/ReportListDelegate.h"

#include "common/SettingsStore.h"
#include "support/TestEnvironment.h"

#include "calendar/IconPaletteGrid.h"
#include <QDir>
#include <QHeaderView>

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace fixtures;

namespace {
// A Tuesday, so an event can be filed for it under four keys: "1/14/2003" (form ddddd, also used
// when no form is given), "Tue" (ddd), "14" (d) and "1/14" (m/d). The day's list gathers its rows
// from these keys.
const QDate kTue(2003, 1, 14);

// Looks at the key itself and not at a value in it, so a day key that was removed can be told from
// one that is still there.
bool keyExists(const QString& path)
{
    return SettingsStore::instance().openKey(kStoreRoot + path, false).isValid();
}

// Every key below "Events" with its values, empty keys included.
QStringList eventsKeyDump(const QString& path = "Events")
{
    auto& store = SettingsStore::instance();
    const SettingsStore::Key key = store.openKey(kStoreRoot + path, false);
    // A missing key gives no line at all, while an empty one gives its path, so two dumps differ
    // when an edit leaves an empty key behind.
    if (!key.isValid())
        return {};
    QStringList out{path};
    for (const QString& name : store.valueNames(key))
        out << path + " | " + name + " = " + store.readValue(key, name);
    // The full path goes down with the recursion, so each line names its place in the store and
    // equal value names under different keys stay distinct.
    for (const QString& sub : store.subkeyNames(key))
        out << eventsKeyDump(path + "\\" + sub);
    return out;
}

// Puts rows in a fixed order so that two lists compare by content, not by the order they were
// gathered or shown in. It works on its own copy. The order need not be that of the clock, as long
// as both sides of a comparison go through here.
QList<EventRow> sortedByKey(QList<EventRow> rows)
{
    std::sort(rows.begin(), rows.end(), [](const EventRow& a, const EventRow& b) {
        return std::tie(a.dayKey, a.timeName) < std::tie(b.dayKey, b.timeName);
    });
    return rows;
}
} // namespace

// Each private slot is a test, run between init() and cleanup(); a slot ending in _data supplies
// the rows for the test of the same name, and init() and cleanup() then run around each row. The
// helpers further down are plain private methods, so QtTest does not take them for tests.
class TestDayList : public QObject
{
    Q_OBJECT

private slots:
    // emplace() replaces the environment, so m_services has to be fetched again each time: the old
    // pointer would refer to a destroyed object. Setting the date to kTue is what makes a new
    // window open on that day without being told.
    void init() { m_services = &m_env.emplace(QDateTime(kTue, QTime(10, 0))).services(); }
    // The window goes before the environment it runs in. Deleting a null pointer is harmless, so
    // this also serves a test that ended before it opened a window.
    void cleanup() { delete m_window.data(); m_env.reset(); }

    // The times are chosen so that sorting them as text would fail: "11:30 AM" and "2:00 PM" would
    // both come before "9:00 AM". The list opens sorted on column 0, so the first click on that
    // header already reverses it.
    void timesRunFromEarliestAndClicksOnTimeTurnThem()
    {
        addEvent(kTue, "2:00 PM", "Call");
        addEvent(kTue, "9:00 AM", "Breakfast");
        addEvent(kTue, "11:30 AM", "Review", "ddd");
        open();
        QCOMPARE(times(), (QStringList{"9:00 AM", "11:30 AM", "2:00 PM"}));
        QCOMPARE(list()->currentItem()->text(0), QString("9:00 AM")); // the first row is selected
        clickHeader(0);
        QCOMPARE(times(), (QStringList{"2:00 PM", "11:30 AM", "9:00 AM"}));
        clickHeader(0);
        QCOMPARE(times(), (QStringList{"9:00 AM", "11:30 AM", "2:00 PM"}));
    }

    // Capital B has code 66 and small a has 97, so "Banana" comes before "apple"; a comparison
    // that ignores case or follows the locale would put it second.
    void descriptionsSortByCharacterCode()
    {
        addEvent(kTue, "9:00 AM", "apple");
        addEvent(kTue, "10:00 AM", "cherry");
        addEvent(kTue, "11:00 AM", "Banana");
        open();
        clickHeader(1);
        QCOMPARE(texts(1), (QStringList{"Banana", "apple", "cherry"}));
        clickHeader(1);
        QCOMPARE(texts(1), (QStringList{"cherry", "apple", "Banana"}));
        // Called directly with the column index, with the list in descending order by text, so a
        // reset to the time order or another reversal would show.
        m_window->lsv_EventsColumnClick(3); // "Date" keeps the order
        QCOMPARE(texts(1), (QStringList{"cherry", "apple", "Banana"}));
    }

    // Going to another day drops the sort by text and returns to column 0, but in descending
    // order: 4:00 PM stands above 9:00 AM. A newly opened window starts the other way round, with
    // the earliest first.
    void aNewDayAfterATextSortShowsItsLatestFirst()
    {
        const QDate wed = kTue.addDays(1);
        addEvent(wed, "9:00 AM", "Early");
        addEvent(wed, "4:00 PM", "Late");
        open();
        clickHeader(1);
        m_window->findChild<QToolButton*>("btn_ForwardDay")->click();
        QCOMPARE(m_window->sortColumn(), 0);
        QCOMPARE(times(), (QStringList{"4:00 PM", "9:00 AM"}));
    }

    // The event is weekly, so its key "Tue" appears in column 3, the form "ddd" in column 8 and
    // the date of the shown day in column 9. Cells without a stored value stay empty.
    void rowsCarryTheWholeEvent()
    {
        addEvent(kTue, "9:00 AM", "Weekly review", "ddd", 3);
        // Location and reminder sit under subkeys of the same day key, with the event's time as
        // the value name; that shared name is what joins them to the event.
        WriteSetting("Events\\Tue\\Locations", "9:00 AM", "Room 4");
        WriteSetting("Events\\Tue\\Reminders\\Week Before", "9:00 AM", "Yes");
        open();
        QTreeWidgetItem* item = list()->topLevelItem(0);
        QStringList cells;
        for (int c = 0; c < 10; ++c)
            cells << item->text(c);
        QCOMPARE(cells, (QStringList{"9:00 AM", "Weekly review", "Room 4", "Tue", "", "Yes", "", "", "ddd",
                                     "1/14/2003"}));
        // The icon has no text cell of its own, so it is checked on the row data.
        QCOMPARE(m_window->dayRows().at(0).iconIndex, 3);
    }

    // A report list with grid lines; rows without an icon keep its place, so
    // every time starts at the same x.
    void rowsHaveGridLinesAndTheirTimesLineUp()
    {
        const QString folder = m_env->path() + "/Event Images";
        QDir().mkpath(folder);
        // The scan below counts a pixel as dark under grey 100. White is far above that, and
        // qGray(150, 230, 150) is (150*11 + 230*16 + 150*5) / 32 = 190, so neither icon can be
        // mistaken for text.
        writeIcon(folder, 0, Qt::white);
        writeIcon(folder, 1, QColor(150, 230, 150)); // light: only the text is dark
        addEvent(kTue, "9:00 AM", "With icon", "ddddd", 1);
        addEvent(kTue, "9:30 AM", "Without");
        open();
        // Opening selects the first row, and the colours of a highlight could upset the search for
        // dark pixels.
        list()->clearSelection();
        QImage image(list()->viewport()->size(), QImage::Format_RGB32);
        list()->viewport()->render(&image);
        const int timeWidth = list()->header()->sectionSize(0);
        // Returns the x of the leftmost dark pixel in a row's time cell, or -1 if there is none.
        // The last pixel column and the bottom pixel row are left out because the grid lines are
        // drawn there.
        auto firstDarkX = [&](QTreeWidgetItem* item) {
            const int y0 = list()->visualItemRect(item).top();
            const int y1 = list()->visualItemRect(item).bottom();
            for (int x = 0; x < timeWidth - 1; ++x) {
                for (int y = y0; y < y1; ++y) {
                    if (qGray(image.pixel(x, y)) < 100)
                        return x;
                }
            }
            return -1;
        };
        const int withIcon = firstDarkX(list()->topLevelItem(0));
        // This also rules out -1, so the comparison below cannot pass merely because no text was
        // found in either row.
        QVERIFY(withIcon > 16);
        QCOMPARE(firstDarkX(list()->topLevelItem(1)), withIcon);
        const QRect first = list()->visualItemRect(list()->topLevelItem(0));
        // The vertical line is the last pixel of the time column. The horizontal one is the bottom
        // pixel of the row, taken 10 pixels into the next column to stay clear of the vertical
        // line.
        QCOMPARE(image.pixelColor(timeWidth - 1, first.center().y()), ReportListDelegate::lineColor());
        QCOMPARE(image.pixelColor(timeWidth + 10, first.bottom()), ReportListDelegate::lineColor());
    }

    // The day has one event under each of the four key forms, two of them at 9:00 AM. Cancelling
    // an edit has to bring back the edited row and leave the other three alone, with location,
    // reminder and icon.
    void editThenCancelKeepsTheDaysRows()
    {
        addEvent(kTue, "9:00 AM", "Dentist", "ddddd", 2);
        addEvent(kTue, "9:00 AM", "Stand-up", "ddd");
        addEvent(kTue, "6:00 PM", "Rent", "d");
        addEvent(kTue, "8:00 AM", "Birthday", "m/d", 4);
        WriteSetting("Events\\1/14/2003\\Locations", "9:00 AM", "Main St");
        WriteSetting("Events\\14\\Reminders\\Day Before", "6:00 PM", "No"); // copied as it is
        const QList<EventRow> before = EventStore::gatherDay(kTue);
        open();
        // By time the rows are 8:00 AM, the two at 9:00 AM, then 6:00 PM, so index 2 is one of the
        // pair that shares a time.
        list()->setCurrentItem(list()->topLevelItem(2));
        whenEditorOpens([](Tfrm_NewEvent* dlg) {
            dlg->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("changed but cancelled");
            dlg->findChild<QPushButton*>("btn_Cancel")->click();
        });
        m_window->findChild<QPushButton*>("btn_Edit")->click();
        const QList<EventRow> after = EventStore::gatherDay(kTue);
        QCOMPARE(sortedByKey(after), sortedByKey(before));
        // With the comparison above this ties three states together: the store before the edit,
        // the store after it, and the rows the window holds.
        QCOMPARE(sortedByKey(m_window->dayRows()), sortedByKey(after));
        QCOMPARE(ReadSetting("Events\\14\\Reminders\\Day Before", "6:00 PM"), QString("No"));
    }

    // A time cut to "10:00 ..." reads the same for 10 AM and 10 PM.
    void shortColumnsFitTheirContent()
    {
        // Measured on a window of its own while the store has no events, which gives the width the
        // column opens with. The unique_ptr destroys that window as the lambda returns, before the
        // real one is opened.
        const int descriptionWidth = [] {
            std::unique_ptr<Tfrm_Events> plain(new Tfrm_Events(nullptr));
            return plain->findChild<QTreeWidget*>("lsv_Events")->columnWidth(1);
        }();
        addEvent(kTue, "10:00 AM", "Morning");
        addEvent(kTue, "10:00 PM", "Evening", "m/d");
        open();
        for (int c : {0, 3})
            QVERIFY2(list()->columnWidth(c) >= needed(c), qPrintable(QString::number(c)));
        QCOMPARE(list()->columnWidth(1), descriptionWidth); // long texts keep the width they open with

        list()->header()->resizeSection(0, 40); // the user's width stays from day to day
        // Leaving the day and coming back fills the list again, which is when a width fitted to
        // content could replace the one set by hand.
        m_window->findChild<QToolButton*>("btn_ForwardDay")->click();
        m_window->findChild<QToolButton*>("btn_BackDay")->click();
        QCOMPARE(list()->columnWidth(0), 40);

        // The setting is tested on a new window. 45 differs from the 40 set by hand, so the check
        // can tell the stored width from one left over. Column 3 has no stored width here and has
        // to go on fitting its content.
        delete m_window.data();
        WriteSetting("Preferences", "Column0", "45"); // a stored width wins
        open();
        QCOMPARE(list()->columnWidth(0), 45);
        QVERIFY(list()->columnWidth(3) >= needed(3));
    }

    // Line breaks would make the row as tall as the text and hide the rows below.
    void multiLineDescriptionShowsOneLine()
    {
        // Both kinds of line break occur: "\r\n" is two characters but has to become one space,
        // just as "\n" does.
        const QString text = "Line one\nLine two\r\nLine three";
        addEvent(kTue, "9:00 AM", text);
        addEvent(kTue, "10:00 AM", "Plain");
        open();
        QTreeWidgetItem* first = list()->topLevelItem(0);
        QCOMPARE(first->text(1), QString("Line one Line two Line three"));
        const int height = list()->visualItemRect(first).height();
        // Three lines of text would need at least three line spacings, so a limit of two tells a
        // one-line row from a tall one and leaves room for margins.
        QVERIFY2(height < 2 * list()->fontMetrics().lineSpacing(), qPrintable(QString::number(height)));
        QCOMPARE(m_window->dayRows().at(0).description, text);
        // Deleting the other row writes the day back with the long text in it. The text has to
        // come from dayRows(), since the cell has already lost its line breaks.
        list()->setCurrentItem(list()->topLevelItem(1));
        m_window->findChild<QPushButton*>("btn_Delete")->click();
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), text); // the write-back keeps the lines
    }

    // One run for each key form, because the form decides which key the edited event shares. With
    // "d" it sits beside "Other" under "14"; with "m/d" it sits beside the day icon under "1/14".
    void editThenCancelLeavesTheStoreExactly_data()
    {
        QTest::addColumn<QString>("form");
        for (const char* form : {"ddddd", "ddd", "d", "m/d"})
            QTest::newRow(form) << QString(form);
    }
    void editThenCancelLeavesTheStoreExactly()
    {
        QFETCH(QString, form);
        addEvent(kTue, "9:00 AM", "Edited", form, 3);
        addEvent(kTue, "11:00 AM", "Other", "d");
        // A day icon stored without an event of its own, which the edit must neither drop nor move
        // to another key.
        WriteSetting("Events\\1/14", "CalIndex", "6");
        const QStringList before = eventsKeyDump();
        open();
        // "Edit" works on the selected row, so this makes sure that the 9:00 AM event is the one
        // being edited.
        QCOMPARE(list()->currentItem()->text(1), QString("Edited"));
        whenEditorOpens([](Tfrm_NewEvent* dlg) {
            dlg->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("changed but cancelled");
            dlg->findChild<QPushButton*>("btn_Cancel")->click();
        });
        m_window->findChild<QPushButton*>("btn_Edit")->click();
        QCOMPARE(eventsKeyDump(), before);
        QCOMPARE(texts(1), (QStringList{"Edited", "Other"}));
    }

    // The day icon an event brought goes when the edit takes the icon off the event.
    void editToNoIconTakesTheEventsIconOffTheDay()
    {
        addEvent(kTue, "9:00 AM", "Dentist", "ddddd", 5);
        addEvent(kTue, "1:00 PM", "Lunch");
        // Filing an event with icon 5 has also made 5 the icon of the day. The fallback -1 keeps
        // "no icon found" apart from a stored 0.
        QCOMPARE(EventStore::dayIconForPainting(kTue).value_or(-1), 5);
        open();
        whenEditorOpens([](Tfrm_NewEvent* dlg) {
            dlg->findChild<IconPaletteGrid*>("Grid2")->setCurrentIndex(0);
            dlg->findChild<QPushButton*>("btn_Save")->click();
        });
        m_window->findChild<QPushButton*>("btn_Edit")->click();
        // Here the fallback is 0, so a day without an icon and a day with a stored 0 both pass:
        // either way no icon is painted.
        QCOMPARE(EventStore::dayIconForPainting(kTue).value_or(0), 0);
        QCOMPARE(ReadSetting("Events\\1/14/2003\\Icons", "9:00 AM"), QString("0"));
    }

    // Changing time and frequency moves the event to another key and another value name, so the
    // old entry has to go as well. The event at 1:00 PM must come through the write-back
    // unchanged.
    void editSavesTheChangedRow()
    {
        addEvent(kTue, "9:00 AM", "Dentist");
        addEvent(kTue, "1:00 PM", "Lunch");
        open();
        whenEditorOpens([](Tfrm_NewEvent* dlg) {
            QCOMPARE(dlg->findChild<TimeEdit*>("oph_Time")->text(), QString("9:00 AM"));
            dlg->findChild<TimeEdit*>("oph_Time")->setText("10:15 AM");
            // Index 1 is weekly, so the event is saved under "Tue" and no longer under
            // "1/14/2003".
            dlg->setFrequencyIndex(1);
            dlg->findChild<QPushButton*>("btn_Save")->click();
        });
        m_window->findChild<QPushButton*>("btn_Edit")->click();
        QCOMPARE(EventStore::eventDescription("Tue", "10:15 AM"), QString("Dentist"));
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString());
        QCOMPARE(EventStore::eventDescription("1/14/2003", "1:00 PM"), QString("Lunch"));
        QCOMPARE(times(), (QStringList{"10:15 AM", "1:00 PM"}));
    }

    void editWithNothingSelectedSaysSo()
    {
        open();
        m_window->findChild<QPushButton*>("btn_Edit")->click();
        QCOMPARE(m_services->lastMessage(), QString("Nothing selected to edit!"));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
    }

    // The flag stays false if no editor appears or if it opens for a new event, so one check at
    // the end covers both cases.
    void doubleClickEdits()
    {
        addEvent(kTue, "9:00 AM", "Dentist");
        open();
        bool opened = false;
        whenEditorOpens([&](Tfrm_NewEvent* dlg) {
            opened = dlg->isEditMode();
            dlg->findChild<QPushButton*>("btn_Cancel")->click();
        });
        QTreeWidgetItem* item = list()->topLevelItem(0);
        const QPoint at = list()->visualItemRect(item).center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(opened);
    }

    void deletingTheOnlyEventOfADayWithAnIconAsks_data()
    {
        QTest::addColumn<MsgButton>("answer");
        QTest::addColumn<bool>("keyLeft");
        QTest::newRow("yes removes the icon") << MsgButton::Yes << false;
        QTest::newRow("no keeps it") << MsgButton::No << true;
    }
    // The event brought icon 5 to the day, and the icon would outlive the last event, hence the
    // question. Yes removes the whole day key; No keeps it with CalIndex 5. The event itself is
    // gone either way.
    void deletingTheOnlyEventOfADayWithAnIconAsks()
    {
        QFETCH(MsgButton, answer);
        QFETCH(bool, keyLeft);
        addEvent(kTue, "9:00 AM", "Dentist", "ddddd", 5);
        open();
        // Queued before the click, because the question comes up while the click is being handled.
        m_services->answers << answer;
        m_window->findChild<QPushButton*>("btn_Delete")->click();
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(), EventStore::removeIconQuestion(kTue));
        // The check above takes its expected text from EventStore as well, so it would follow a
        // change of wording; this one pins the wording and the date format.
        QCOMPARE(m_services->lastMessage(),
                 QString("Tuesday, January 14, 2003 does not contain any events. Do you want to remove the day's icon "
                         "also?"));
        QCOMPARE(m_services->messages.last().buttons, MsgButtons::YesNo);
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString());
        QCOMPARE(keyExists("Events\\1/14/2003"), keyLeft);
        if (keyLeft)
            QCOMPARE(ReadSetting("Events\\1/14/2003", "CalIndex"), QString("5"));
    }

    // Without a confirmation, a second click on "Delete" finds nothing selected.
    void deleteLeavesNoRowSelected()
    {
        addEvent(kTue, "9:00 AM", "A");
        addEvent(kTue, "10:00 AM", "B");
        addEvent(kTue, "11:00 AM", "C");
        open();
        QPushButton* del = m_window->findChild<QPushButton*>("btn_Delete");
        // The first click deletes "A", which was selected on opening. If the selection then passed
        // to the next row, the second click would delete "B" as well.
        del->click();
        QCOMPARE(list()->selectedItems().size(), 0);
        del->click();
        QCOMPARE(texts(1), (QStringList{"B", "C"}));
        QCOMPARE(EventStore::gatherDay(kTue).size(), 2);
        m_window->findChild<QPushButton*>("btn_Edit")->click();
        QCOMPARE(m_services->lastMessage(), QString("Nothing selected to edit!"));
    }

    // A write-back the store refuses is said, and the list shows the day as stored.
    void failedDeleteIsToldAndNothingIsLost()
    {
        addEvent(kTue, "9:00 AM", "A");
        open();
        // Keeps the wait for the lock short, so the delete below gives up soon.
        SettingsStore::instance().setBusyTimeout(50);
        // A second store on the same file acts as another program that is writing to it.
        SettingsStore other(SettingsStore::instance().fileName());
        {
            // Holds the lock until the end of the block. The checks come after the block, so they
            // read the store once it is free again.
            SettingsStore::Transaction lock(other);
            list()->setCurrentItem(list()->topLevelItem(0));
            m_window->findChild<QPushButton*>("btn_Delete")->click();
        }
        QCOMPARE(m_services->lastMessage(), EventStore::notSavedMessage());
        QCOMPARE(texts(1), QStringList{"A"});
        QCOMPARE(EventStore::gatherDay(kTue).size(), 1);
    }

    // Both events are at 9:00 AM, so the time alone does not identify a row; the day key has to
    // count too. One event remains on the day, so there is no question about a day icon.
    void deletingOneOfTwoAtTheSameTimeKeepsTheOther()
    {
        addEvent(kTue, "9:00 AM", "Dentist");
        addEvent(kTue, "9:00 AM", "Stand-up", "ddd");
        open();
        list()->setCurrentItem(list()->topLevelItem(0));
        m_window->findChild<QPushButton*>("btn_Delete")->click();
        QCOMPARE(EventStore::eventDescription("1/14/2003", "9:00 AM"), QString());
        QCOMPARE(EventStore::eventDescription("Tue", "9:00 AM"), QString("Stand-up"));
        QCOMPARE(m_services->messages.size(), 0);
    }

    // The date is left as the editor offers it. The event turning up in the list shows that this
    // is the selected day.
    void newAddsTheEventToTheList()
    {
        open();
        whenEditorOpens([](Tfrm_NewEvent* dlg) {
            QVERIFY(!dlg->isEditMode());
            dlg->findChild<TimeEdit*>("oph_Time")->setText("9:30 AM");
            dlg->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("Gym");
            dlg->findChild<QPushButton*>("btn_Save")->click();
        });
        m_window->findChild<QPushButton*>("btn_New")->click();
        QCOMPARE(texts(1), QStringList{"Gym"});
    }

    void popupMenuOfTheList()
    {
        addEvent(kTue, "9:00 AM", "Dentist");
        open();
        QStringList items;
        for (QAction* a : m_window->pop_Events->actions())
            items << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(items, (QStringList{"Create Alarm to remind me of this event...", "-", "New", "Edit", "-", "Delete",
                                     "-", "Cancel Menu"}));
        // Triggered without showing the menu; it acts on the current row, which is the first one
        // after opening.
        m_window->pop_Events->findChild<QAction*>("mnu_EventDelete")->trigger();
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(EventStore::gatherDay(kTue).size(), 0);
    }

private:
    // Called after a test has filed its events, so the window finds them when it opens. The window
    // has no parent, so cleanup() or the test itself has to delete it.
    void open()
    {
        m_window = new Tfrm_Events(nullptr);
        m_window->show();
    }
    // Looked up anew on each call, so it stays right when a test deletes the window and opens
    // another.
    QTreeWidget* list() { return m_window->findChild<QTreeWidget*>("lsv_Events"); }
    QStringList texts(int column)
    {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out << list()->topLevelItem(i)->text(column);
        return out;
    }
    QStringList times() { return texts(0); }
    // QTreeView makes sizeHintForColumn() protected, while it is public in QAbstractItemView. The
    // cast makes the call possible, and as the method is virtual the tree view's own version still
    // runs.
    int needed(int column) { return static_cast<QAbstractItemView*>(list())->sizeHintForColumn(column); }
    // Clicks the middle of the section, away from the edges, where a press would start resizing
    // the column.
    void clickHeader(int section)
    {
        QHeaderView* header = list()->header();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    std::optional<TestEnvironment> m_env;
    // Points into m_env, so it is valid from init() to cleanup().
    TestServices* m_services = nullptr;
    // Becomes null when the window is destroyed, so cleanup() cannot delete it twice.
    QPointer<Tfrm_Events> m_window;
};

QTEST_MAIN(TestDayList)
#include "tst_daylist.moc"
