#include "alarms/AlarmListModel.h"
#include "alarms/AlarmStore.h"
#include "alarms/LocalZone.h"
#include "alarms/Unt_alarms.h"
#include "calendar/EventStore.h"
#include "calendar/Unt_events.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "common/ToolCommands.h"
#include "shell/Unt_main.h"
#include "support/TestEnvironment.h"
#include "widgets/AnalogClock.h"
#include "widgets/DateEdit.h"
#include "widgets/TimeEdit.h"
#include "widgets/Unt_common.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Looks a child up by object name and type, so renaming a control breaks the lookup even though
// the code still compiles. A missing control gives a warning with its name and a null result,
// which the caller has to check before using it.
template <typename T>
T* control(QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QLatin1String(name));
    if (!w)
        qWarning("control %s is missing", name);
    return w;
}

// QVERIFY2 returns from this helper only, not from the test that called it. After a failure here
// the test runs on, so later failures in the same test may just follow from the button that was
// not pressed.
void click(QPushButton* button)
{
    QVERIFY2(button, "button missing");
    // Qt ignores mouse clicks on a disabled widget. Without this check a disabled button would
    // look like a handler that did nothing.
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + " is disabled"));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The content is only a four-byte stub, enough for a file to be found by name. The file is closed
// when f goes out of scope, so it is complete before the window opens.
void writeSound(const QString& name)
{
    QFile f(AppPaths::applicationFolder() + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
}

// A row's cells that hold a text (a value without "|" has two).
QStringList rowTexts(const QAbstractItemModel* model, int row)
{
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c) {
        // An invalid value and an empty string are different things here. The stored value
        // "Dentist|" has an empty sound cell that counts, giving four cells, while "Dentist" has
        // no description or sound cell at all, giving two.
        const QVariant v = model->index(row, c).data();
        if (v.isValid())
            cells << v.toString();
    }
    return cells;
}

QList<QStringList> rows(QTreeView* list)
{
    QList<QStringList> all;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        all << rowTexts(list->model(), i);
    return all;
}

int rowCount(QTreeView* list)
{
    return list->model()->rowCount();
}

void selectRow(QTreeView* list, int row)
{
    // Making an index current also selects it under Qt's usual selection modes, which is what the
    // Delete button goes by.
    list->setCurrentIndex(list->model()->index(row, 0));
}

} // namespace

// QtTest runs init() before and cleanup() after each test function, and again for each row of a
// _data table, so rows share neither a window nor settings.
class TestAlarmsWindow : public QObject
{
    Q_OBJECT

private:
    // Held as an optional so that init() can build a new environment in place and cleanup() can
    // end it at a fixed moment, instead of it living as long as the test object.
    std::optional<TestEnvironment> m_env;
    // Belongs to m_env and is valid only until m_env is reset; init() sets it anew.
    TestServices* m_services = nullptr;
    // The window frees itself after it is closed. The QPointer then turns null, which lets tests
    // wait for that moment and keeps cleanup() from deleting the window twice.
    QPointer<Tfrm_Alarms> m_window;

    // Sets the global frm_Alarms as well as m_window, because the program's own code finds the
    // window through the global. A test that opens a second window first waits until the old one
    // is gone.
    Tfrm_Alarms* open()
    {
        m_window = frm_Alarms = new Tfrm_Alarms();
        m_window->show();
        return m_window;
    }
    // Needs a window from open(). All four inputs are set on each call, so nothing is left over
    // from the call before; leaving out the description empties the field and makes the window
    // word one itself.
    void createAt(const QString& date, const QString& time, const QString& description = QString(),
                  bool daily = false)
    {
        m_window->oph_Date->setText(date);
        m_window->oph_Time->setText(time);
        m_window->txt_AlarmDescription->setText(description);
        m_window->CheckBox1->setChecked(daily);
        click(m_window->btn_AlarmCreate);
    }

private slots:
    // The odd 20 seconds are deliberate input: alarm times are expected without them ("9:05 AM"),
    // while the clock panel shows them ("9:05:20 AM").
    void init() { m_services = &m_env.emplace(QDateTime(QDate(2003, 1, 14), QTime(9, 5, 20))).services(); }
    void cleanup()
    {
        // The window goes first, while the environment it was opened in still exists. If it has
        // already freed itself, the pointer is null and delete does nothing.
        delete m_window;
        // The table outlives a single test, and forwardingButtonsAndHelp() puts lambdas in it that
        // refer to its local counters. Left in place, they would refer to variables that no longer
        // exist.
        ToolCommands::table() = {};
        TClass_Chronvale::setTrayAvailableProbe({}); // also when a test stopped half way
        m_env.reset();
    }

    void everyControlIsThere()
    {
        Tfrm_Alarms* w = open();
        QCOMPARE(w->windowTitle(), QString("Alarm Manager"));
        QVERIFY(w->isWindow());
        QCOMPARE(frm_Alarms, w);
        // The order matters as much as the wording, since the other tests choose a quick pick by
        // its index: 0 is 5 minutes, 6 is one hour and 7 is two hours.
        const QStringList items = {"In 5 minutes", "In 10 minutes", "In 15 minutes", "In 20 minutes",
                                   "In 30 minutes", "In 45 minutes", "In 1 hour", "In 2 hours"};
        auto* quick = control<QComboBox>(w, "cmb_QuickPick");
        QCOMPARE(quick->count(), items.size());
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(quick->itemText(i), items.at(i));
        // Nothing is picked at first, because a pick creates an alarm at once.
        QCOMPARE(quick->currentIndex(), -1);
        QVERIFY(!quick->isEditable());
        QVERIFY(control<QLineEdit>(w, "txt_AlarmDescription"));
        QVERIFY(control<DateEdit>(w, "oph_Date"));
        QVERIFY(control<TimeEdit>(w, "oph_Time"));
        QVERIFY(control<QComboBox>(w, "FileCombo1"));
        QCOMPARE(control<QCheckBox>(w, "CheckBox1")->text(), QString("Daily Alarm"));
        QCOMPARE(control<AnalogClock>(w, "OvcClock1")->mode(), AnalogClock::Mode::TimeOfDay);
        QVERIFY(control<QLabel>(w, "lbl_Zone")->wordWrap());
        QVERIFY(control<QLabel>(w, "Panel1"));
        const QList<QPair<const char*, QString>> buttons = {
            {"btn_Play", "Play"},         {"btn_AlarmCreate", "Create"}, {"btn_AlarmDelete", "Delete"},
            {"btn_Zones", "Zones"},       {"btn_Update", "Update"},     {"btn_Calendar", "Calendar"},
            {"btn_Task", "Task Lists"},   {"btn_Help", "Help"},         {"btn_Close", "Close"}};
        for (const auto& [name, caption] : buttons)
            QCOMPARE(control<QPushButton>(w, name)->text(), caption);
        QVERIFY(w->btn_Zones->isEnabled());
        QVERIFY(w->btn_Update->isEnabled());
        auto* list = control<QTreeView>(w, "lsv_Alarm");
        QCOMPARE(list->model()->columnCount(), 4);
        const QStringList headers = {"Time", "Date", "Description", "Alarm Sound"};
        // These are least widths. The comparison below allows wider columns, so a layout that
        // hands out spare room still passes.
        const int widths[4] = {75, 75, 150, 150};
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(), headers.at(c));
            QVERIFY(list->columnWidth(c) >= widths[c]);
        }
        QCOMPARE(w->gbx_CreateAlarm->title(), QString("Create Alarm"));
        QCOMPARE(w->gbx_Time->title(), QString("Time"));
        QVERIFY(w->gbx_CreateAlarm->isAncestorOf(w->FileCombo1));
        QVERIFY(w->gbx_Time->isAncestorOf(w->OvcClock1));
        // Labels name their fields for screen readers.
        for (QWidget* field : QList<QWidget*>{w->cmb_QuickPick, w->txt_AlarmDescription, w->oph_Date, w->oph_Time,
                                              w->FileCombo1, w->lsv_Alarm}) {
            // One label anywhere in the window with this field as its buddy is enough. The buddy
            // link is also what makes a label's shortcut key move the focus to the field.
            bool named = false;
            for (QLabel* l : w->findChildren<QLabel*>())
                named = named || l->buddy() == field;
            QVERIFY2(named, qPrintable(field->objectName() + " has no label"));
        }
    }

    void createAndShowFillTheFieldsAndTheClock()
    {
        Tfrm_Alarms* w = open();
        QCOMPARE(w->oph_Time->text(), QString("9:05 AM"));
        QCOMPARE(w->oph_Date->text(), QString("1/14/2003"));
        QCOMPARE(w->Panel1->text(), QString("9:05:20 AM"));
        QVERIFY(w->OvcClock1->isActive());
        // The test moves the clock and then calls tick() itself, so the panel's step from 20 to 21
        // seconds does not depend on real time passing.
        m_env->advance(1);
        w->OvcClock1->tick();
        QCOMPARE(w->Panel1->text(), QString("9:05:21 AM"));
        // The expected text comes from the same function and the machine's own zone, so the test
        // passes wherever it runs. Whether the name is the right one is tested in
        // zoneNameIsTheTimeInEffect().
        QCOMPARE(w->lbl_Zone->text(), LocalZone::nameAt(QTimeZone::systemTimeZone(), m_env->now()));
        QVERIFY(!w->lbl_Zone->text().isEmpty());
    }

    // Two alarms clash when both key and name are equal, that is the same date, or both daily, and
    // the same time. The description plays no part in it, and the alarm stored first is kept.
    void duplicateIsRefused()
    {
        writeSound("Bells.wav");
        open();
        createAt("1/14/2003", "9:05 AM", "First");
        // No sound was chosen by the test: Bells.wav is the only file in the list and is therefore
        // the current one.
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("First|Bells.wav"));
        createAt("1/14/2003", "9:05 AM", "Second");
        // The count is checked again after each later alarm. That it stays at 1 shows that those
        // alarms were accepted without a message.
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(), QString("You already have an alarm set for the selected date and time."));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Information);
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("First|Bells.wav"));
        // A daily alarm at the same time lives in another key.
        createAt("1/14/2003", "9:05 AM", "Every day", true);
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(ReadSetting("Alarms\\Daily", "9:05 AM"), QString("Every day|Bells.wav"));
        QCOMPARE(rowCount(m_window->lsv_Alarm), 2);
        // Another day at the same time is no duplicate either.
        createAt("1/15/2003", "9:05 AM", "Next day");
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(rowCount(m_window->lsv_Alarm), 3);
    }

    // The wording made up for an empty description is both stored and shown in the field. A daily
    // alarm leaves the date out, as it belongs to no single day.
    void defaultDescriptions()
    {
        writeSound("ring.wav");
        open();
        createAt("1/14/2003", "9:05 AM");
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("Alarm set for 1/14/2003 9:05 AM|ring.wav"));
        QCOMPARE(m_window->txt_AlarmDescription->text(), QString("Alarm set for 1/14/2003 9:05 AM"));
        createAt("1/14/2003", "9:05 AM", QString(), true);
        QCOMPARE(ReadSetting("Alarms\\Daily", "9:05 AM"), QString("Daily Alarm set for 9:05 AM|ring.wav"));
        QCOMPARE(m_window->txt_AlarmDescription->text(), QString("Daily Alarm set for 9:05 AM"));
    }

    void quickPickInTwoHoursCrossesMidnight()
    {
        // Two hours after 23:30:40 is 1:30:40 on the next day. The alarm must therefore be filed
        // as 1:30 AM under 1/15/2003, and the last check makes sure that the old date was not kept
        // with the new time.
        m_env->setNow(QDateTime(QDate(2003, 1, 14), QTime(23, 30, 40)));
        open();
        m_window->cmb_QuickPick->setCurrentIndex(7);
        // Setting the index in code does not emit activated(), which Qt keeps for choices made by
        // the user, so the signal is sent by hand.
        emit m_window->cmb_QuickPick->activated(7);
        QCOMPARE(m_window->oph_Date->text(), QString("1/15/2003"));
        QCOMPARE(m_window->oph_Time->text(), QString("1:30 AM"));
        QCOMPARE(ReadSetting("Alarms\\1/15/2003", "1:30 AM"), QString("Alarm set for 1/15/2003 1:30 AM|"));
        QVERIFY(ReadSetting("Alarms\\1/14/2003", "1:30 AM").isEmpty());
    }

    void quickPickMinutes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("time");
        // Each time is 9:05 plus the pick at the same index: 5 minutes give 9:10, 45 minutes give
        // 9:50 and two hours give 11:05.
        const QStringList times = {"9:10 AM", "9:15 AM", "9:20 AM", "9:25 AM", "9:35 AM", "9:50 AM", "10:05 AM",
                                   "11:05 AM"};
        for (int i = 0; i < times.size(); ++i)
            QTest::addRow("%d", i) << i << times.at(i);
    }
    void quickPickMinutes()
    {
        QFETCH(int, index);
        QFETCH(QString, time);
        open();
        emit m_window->cmb_QuickPick->activated(index);
        // Only the place is checked here; the exact stored text is covered by
        // eachQuickPickDescribesItsOwnTime().
        QVERIFY(!ReadSetting("Alarms\\1/14/2003", time).isEmpty());
    }

    // A made-up description belongs to its own alarm; the user's own text,
    // even an edited made-up one, is kept for the next.
    void eachQuickPickDescribesItsOwnTime()
    {
        open();
        emit m_window->cmb_QuickPick->activated(0);
        // The field still holds the text made up for 9:10 when this pick arrives. It has to be
        // replaced, or the 9:15 alarm would carry the wrong time in its description.
        emit m_window->cmb_QuickPick->activated(1);
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:10 AM"), QString("Alarm set for 1/14/2003 9:10 AM|"));
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:15 AM"), QString("Alarm set for 1/14/2003 9:15 AM|"));
        QCOMPARE(m_window->txt_AlarmDescription->text(), QString("Alarm set for 1/14/2003 9:15 AM"));
        // The made-up text must also change its form, from the dated wording to the daily one,
        // when the box is ticked between two picks.
        m_window->CheckBox1->setChecked(true);
        emit m_window->cmb_QuickPick->activated(2);
        QCOMPARE(ReadSetting("Alarms\\Daily", "9:20 AM"), QString("Daily Alarm set for 9:20 AM|"));
        m_window->CheckBox1->setChecked(false);

        m_window->txt_AlarmDescription->setFocus();
        // Moves the cursor to the end without selecting anything, so the typed "!" is added to the
        // text and does not replace it.
        m_window->txt_AlarmDescription->end(false);
        QTest::keyClicks(m_window->txt_AlarmDescription, "!");
        emit m_window->cmb_QuickPick->activated(3);
        // One typed character turns the made-up text into the user's own. It is kept from here on,
        // even though it speaks of a daily alarm at 9:20 and this one is for a single day at 9:25.
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:25 AM"), QString("Daily Alarm set for 9:20 AM!|"));
        emit m_window->cmb_QuickPick->activated(4);
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:35 AM"), QString("Daily Alarm set for 9:20 AM!|"));
    }

    void quickPickHonoursDailyAlarm()
    {
        open();
        m_window->CheckBox1->setChecked(true);
        m_window->txt_AlarmDescription->setText("Stretch");
        emit m_window->cmb_QuickPick->activated(0);
        QCOMPARE(ReadSetting("Alarms\\Daily", "9:10 AM"), QString("Stretch|"));
    }

    // Only the last bar parts the description from the sound. "Call A|B|Chime.wav" must split into
    // "Call A|B" and "Chime.wav"; a split at the first bar would cut the description short and
    // name a sound that does not exist.
    void descriptionWithABar()
    {
        writeSound("Chime.wav");
        open();
        createAt("1/14/2003", "9:05 AM", "Call A|B");
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("Call A|B|Chime.wav"));
        QCOMPARE(rows(m_window->lsv_Alarm),
                 (QList<QStringList>{{"9:05 AM", "1/14/2003", "Call A|B", "Chime.wav"}}));
        // value(0) gives a default alarm when the list is empty, so a failed load shows up as a
        // wrong path and not as a crash.
        const StoredAlarm stored = AlarmStore::loadAll().value(0);
        QCOMPARE(AlarmStore::soundPath(stored.value.soundFile), AppPaths::applicationFolder() + "/Chime.wav");
    }

    // The first three columns are written to the settings as they stand, including forms the
    // window itself would not write; cells is the row that must appear for them.
    void alarmRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("plain") << "1/14/2003" << "9:05 AM" << "Dentist|ring.wav"
                               << QStringList{"9:05 AM", "1/14/2003", "Dentist", "ring.wav"};
        QTest::newRow("empty sound") << "1/14/2003" << "9:05 AM" << "Dentist|"
                                     << QStringList{"9:05 AM", "1/14/2003", "Dentist", ""};
        QTest::newRow("no bar: two cells") << "1/14/2003" << "9:05 AM" << "Dentist"
                                           << QStringList{"9:05 AM", "1/14/2003"};
        QTest::newRow("daily") << "Daily" << "7:00 AM" << "Wake|Bells.wav"
                               << QStringList{"7:00 AM", "Daily", "Wake", "Bells.wav"};
        // A readable time is shown in the current format whatever its stored spelling, so "09:05"
        // appears as "9:05 AM". The next row shows the other case: a name that is no time is shown
        // unchanged, and the alarm is not dropped.
        QTest::newRow("name written again") << "1/14/2003" << "09:05" << "Early|"
                                            << QStringList{"9:05 AM", "1/14/2003", "Early", ""};
        QTest::newRow("name not a time") << "1/14/2003" << "soon" << "Odd|"
                                         << QStringList{"soon", "1/14/2003", "Odd", ""};
        QTest::newRow("bars") << "1/14/2003" << "9:05 AM" << "a|b|c|x.wav"
                              << QStringList{"9:05 AM", "1/14/2003", "a|b|c", "x.wav"};
    }
    void alarmRows()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QStringList, cells);
        // Written before open(), as the window takes its rows from the settings when it opens.
        WriteSetting("Alarms\\" + key, name, value);
        open();
        QCOMPARE(rowCount(m_window->lsv_Alarm), 1);
        QCOMPARE(rowTexts(m_window->lsv_Alarm->model(), 0), cells);
        QVERIFY(!m_window->lsv_Alarm->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    // Deleting one alarm must not rewrite the rest. Saving the whole list from its displayed rows
    // would bring back an alarm removed meanwhile, add a bar to "Lunch" and turn the name "09:00"
    // into "9:00 AM".
    void deleteTakesOnlyTheSelectedAlarm()
    {
        WriteSetting("Alarms\\1/14/2003", "9:05 AM", "Dentist|ring.wav");
        WriteSetting("Alarms\\1/14/2003", "11:30 AM", "Lunch");
        WriteSetting("Alarms\\1/16/2003", "8:00 AM", "Train|Bells.wav");
        WriteSetting("Alarms\\Daily", "09:00", "Pills|");
        open();
        QCOMPARE(rowCount(m_window->lsv_Alarm), 4);
        // The scheduler fires and deletes the train alarm while the window shows it.
        QVERIFY(AlarmStore::removeAlarm("Alarms\\1/16/2003", "8:00 AM"));
        // Row 0 is the 9:05 AM alarm; the dated alarms come before the daily one.
        selectRow(m_window->lsv_Alarm, 0);
        click(m_window->btn_AlarmDelete);
        // The others are exactly as they were, a value without "|" and a
        // name in another spelling included; the fired one stays gone.
        QVERIFY(ReadSetting("Alarms\\1/14/2003", "9:05 AM").isEmpty());
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "11:30 AM"), QString("Lunch"));
        QVERIFY(ReadSetting("Alarms\\1/16/2003", "8:00 AM").isEmpty());
        // Compares the raw name and value pairs, because the list shows this alarm as "9:00 AM"
        // and would not reveal a changed spelling.
        QCOMPARE(SettingsStore::instance().values(kStoreRoot + "Alarms\\Daily"),
                 (QList<QPair<QString, QString>>{{"09:00", "Pills|"}}));
        // The train alarm has left the list as well, although it was deleted behind the window's
        // back, so the rows after a delete match the settings.
        QCOMPARE(rows(m_window->lsv_Alarm), (QList<QStringList>{{"11:30 AM", "1/14/2003"},
                                                                {"9:00 AM", "Daily", "Pills", ""}}));
        // Were the selection to move on to the next row, a second press of Delete would remove an
        // alarm the user never chose.
        QVERIFY(!m_window->lsv_Alarm->selectionModel()->hasSelection());
        QVERIFY(m_services->messages.isEmpty());
        // Nothing selected: Delete does nothing.
        click(m_window->btn_AlarmDelete);
        QCOMPARE(rowCount(m_window->lsv_Alarm), 2);
    }

    // The row reads "9:00 AM" but the setting is named "09:00". Deletion has to use the stored
    // name; with the displayed one nothing would match and the alarm would stay.
    void deleteOfTheDailyNameAsStored()
    {
        WriteSetting("Alarms\\Daily", "09:00", "Pills|");
        open();
        selectRow(m_window->lsv_Alarm, 0);
        click(m_window->btn_AlarmDelete);
        QVERIFY(AlarmStore::loadAll().isEmpty());
        QCOMPARE(rowCount(m_window->lsv_Alarm), 0);
    }

    void playAndStopAlternate()
    {
        writeSound("Bells.wav");
        writeSound("Chime.wav");
        open();
        QCOMPARE(m_window->FileCombo1->currentText(), QString("Bells.wav"));
        // Picks the second file, so the check on the playing path shows that the preview follows
        // the choice and not just the first entry.
        m_window->FileCombo1->setCurrentIndex(1);
        click(m_window->btn_Play);
        QCOMPARE(m_window->btn_Play->text(), QString("Stop"));
        QVERIFY(m_window->btn_Play->font().bold());
        QCOMPARE(m_services->playing, AppPaths::applicationFolder() + "/Chime.wav");
        click(m_window->btn_Play);
        QCOMPARE(m_window->btn_Play->text(), QString("Play"));
        QVERIFY(!m_window->btn_Play->font().bold());
        QVERIFY(m_services->playing.isEmpty());
        click(m_window->btn_Play);
        QCOMPARE(m_window->btn_Play->text(), QString("Stop"));
        // Three clicks make two starts, as the stop in the middle adds nothing to the list of
        // played sounds.
        QCOMPARE(m_services->played.size(), 2);
    }

    void closingStopsThePreview()
    {
        writeSound("Bells.wav");
        open();
        click(m_window->btn_Play);
        QCOMPARE(m_services->playing, AppPaths::applicationFolder() + "/Bells.wav");
        click(m_window->btn_Close);
        QVERIFY(m_services->playing.isEmpty());
        // Closing only schedules the deletion, so the event loop has to run before the pointer
        // turns null.
        QTRY_VERIFY(!m_window);
    }

    // A sound started after the preview (an alarm ringing) is not the
    // preview's to stop.
    void closingLeavesALaterSoundPlaying()
    {
        writeSound("Bells.wav");
        writeSound("Chime.wav");
        open();
        click(m_window->btn_Play);
        // Called directly and not through the window, so the window still counts its preview as
        // running while another sound has taken its place.
        PlayLoopingSound(AppPaths::applicationFolder() + "/Chime.wav");
        m_window->close();
        QCOMPARE(m_services->playing, AppPaths::applicationFolder() + "/Chime.wav");
        // Ends the looping sound that the closed window rightly left alone.
        StopSound();
    }

    // With no sound file the list is empty. The button still changes to Stop, but nothing is
    // played, and an alarm created in this state is stored with nothing after the bar.
    void previewWithoutASoundStillSwitches()
    {
        open();
        QCOMPARE(m_window->FileCombo1->count(), 0);
        click(m_window->btn_Play);
        QCOMPARE(m_window->btn_Play->text(), QString("Stop"));
        QVERIFY(m_services->played.isEmpty());
        createAt("1/14/2003", "9:05 AM", "Quiet");
        QCOMPARE(ReadSetting("Alarms\\1/14/2003", "9:05 AM"), QString("Quiet|"));
    }

    void soundListHoldsTheWavFiles()
    {
        // Two of the four files qualify. The ending is matched in either case, so A.WAV is listed;
        // notes.txt is not a sound, and x|y.wav is left out because a bar in a sound's name would
        // spoil the split of the stored value.
        writeSound("b.wav");
        writeSound("A.WAV");
        writeSound("x|y.wav");
        writeSound("notes.txt");
        open();
        QStringList names;
        for (int i = 0; i < m_window->FileCombo1->count(); ++i) {
            names << m_window->FileCombo1->itemText(i);
            QVERIFY(!m_window->FileCombo1->itemIcon(i).isNull());
        }
        QCOMPARE(names, (QStringList{"A.WAV", "b.wav"}));
        QCOMPARE(m_window->FileCombo1->currentIndex(), 0);
        // Typing a name's first letter picks it.
        m_window->FileCombo1->setFocus();
        QTest::keyClick(m_window->FileCombo1, Qt::Key_B);
        QCOMPARE(m_window->FileCombo1->currentText(), QString("b.wav"));
    }

    // The first two columns are what is typed, the last two the key and name it must be stored
    // under. Keys carry a four-digit year, so 79 and 80 have to be settled before the alarm is
    // filed.
    void datesAndTimesAsTheFieldsRead_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("two-digit year 79 is 2079") << "1/14/79" << "9:05 AM" << "1/14/2079" << "9:05 AM";
        QTest::newRow("two-digit year 80 is 1980") << "1/14/80" << "9:05 AM" << "1/14/1980" << "9:05 AM";
        QTest::newRow("slash alone is today") << "/" << "9:05 AM" << "1/14/2003" << "9:05 AM";
        // The clock stands at 9:05:20, and the seconds are dropped from the stored name.
        QTest::newRow("colon alone is now") << "2/1/2003" << ":" << "2/1/2003" << "9:05 AM";
        QTest::newRow("afternoon by default") << "2/1/2003" << "2:30" << "2/1/2003" << "2:30 PM";
    }
    void datesAndTimesAsTheFieldsRead()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, key);
        QFETCH(QString, name);
        open();
        createAt(date, time, "x");
        QCOMPARE(ReadSetting("Alarms\\" + key, name), QString("x|"));
    }

    // A day that does not exist, an empty date and an impossible time. Unlike "/" and ":" alone,
    // which mean today and now, an empty date is not filled in.
    void unreadableDateOrTimeIsTold_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("date") << "2/30/2003" << "9:05 AM";
        QTest::newRow("empty date") << "" << "9:05 AM";
        QTest::newRow("time") << "1/14/2003" << "25:99";
    }
    void unreadableDateOrTimeIsTold()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        open();
        createAt(date, time, "x");
        // Exactly one message and nothing stored: the alarm is refused outright and not filed
        // under some corrected date.
        QCOMPARE(m_services->messages.size(), 1);
        QVERIFY(AlarmStore::loadAll().isEmpty());
    }

    void placementIsKeptUnderAlarmWindow()
    {
        open();
        m_window->resize(640, 480);
        m_window->move(40, 50);
        m_window->close();
        // The second window may be opened only after the first is gone, as both use the global
        // frm_Alarms. The settings stay, since the environment lasts for the whole test.
        QTRY_VERIFY(!m_window); // the window frees itself
        QVERIFY(!frm_Alarms);
        QCOMPARE(ReadSetting("Alarm Window", "Width"), QString("640"));
        QCOMPARE(ReadSetting("Alarm Window", "Height"), QString("480"));
        open();
        QCOMPARE(m_window->size(), QSize(640, 480));
    }

    // Records the places first, then makes the window 100 wider and 50 higher. The list takes up
    // both, the time box moves right, the create box widens, Close keeps to the lower right corner
    // and Calendar moves down only.
    void resizingFollowsTheAnchors()
    {
        open();
        const QRect list = m_window->lsv_Alarm->geometry();
        const QRect time = m_window->gbx_Time->geometry();
        const QRect create = m_window->gbx_CreateAlarm->geometry();
        const QRect close = m_window->btn_Close->geometry();
        const QRect calendar = m_window->btn_Calendar->geometry();
        m_window->resize(m_window->width() + 100, m_window->height() + 50);
        QCOMPARE(m_window->lsv_Alarm->geometry().size(), list.size() + QSize(100, 50));
        QCOMPARE(m_window->gbx_Time->geometry(), time.translated(100, 0));
        QCOMPARE(m_window->gbx_CreateAlarm->geometry().width(), create.width() + 100);
        QCOMPARE(m_window->btn_Close->geometry(), close.translated(100, 50));
        QCOMPARE(m_window->btn_Calendar->geometry(), calendar.translated(0, 50));
    }

    void forwardingButtonsAndHelp()
    {
        int events = 0, tasks = 0;
        // The counters are captured by reference, which holds only while this test runs; cleanup()
        // empties the table afterwards.
        ToolCommands::table().openEvents = [&events] { ++events; };
        ToolCommands::table().openTasks = [&tasks] { ++tasks; };
        open();
        click(m_window->btn_Calendar);
        click(m_window->btn_Task);
        QCOMPARE(events, 1);
        QCOMPARE(tasks, 1);
        // An empty help file is in place before Help is pressed. The keyword that must then arrive
        // equals the window's title.
        QFile help(AppPaths::applicationFolder() + "/chronvale.hlp");
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.close();
        click(m_window->btn_Help);
        QCOMPARE(m_services->helpKeywords, QStringList{"Alarm Manager"});
        click(m_window->btn_Close);
        QTRY_VERIFY(!m_window);
    }

    void presetFillsTheFieldsOnly()
    {
        open();
        // The line break must become a space, since the description field has a single line. The
        // preset only fills the fields; nothing is stored until the user presses Create.
        m_window->presetAlarm("Team meeting\nRoom 4", "2:00 PM", "1/21/2003");
        QCOMPARE(m_window->txt_AlarmDescription->text(), QString("Team meeting Room 4"));
        QCOMPARE(m_window->oph_Time->text(), QString("2:00 PM"));
        QCOMPARE(m_window->oph_Date->text(), QString("1/21/2003"));
        QVERIFY(AlarmStore::loadAll().isEmpty());
    }

    // The tray item and the letter "L" open one Alarm Manager; the day list's
    // "Create Alarm to remind me of this event..." fills it from the row.
    void theShellOpensItAndTheDayListPresetsIt()
    {
        // Makes the answer about a system tray the same on each machine, so that the test does not
        // depend on the desktop it runs on.
        TClass_Chronvale::setTrayAvailableProbe([] { return true; });
        TClass_Chronvale::resetToolWindowSlots();
        // A weekly event dated 1/7/2003 that also falls on 1/14/2003, as both are Tuesdays. The
        // two dates differ on purpose: the alarm must take the day being looked at, not the date
        // in the event's row.
        EventRow weekly;
        weekly.timeName = "2:00 PM";
        weekly.description = "Team meeting";
        weekly.keyForm = "ddd";
        weekly.dayKey = EventStore::dayKey(QDate(2003, 1, 14), KeyForm::Weekly);
        weekly.dateText = "1/7/2003";
        EventStore::writeNewEvent(weekly);
        {
            // Lives in a block of its own so that its destructor has run before the checks below
            // that both windows are gone.
            TClass_Chronvale main;
            QVERIFY(frm_Events);
            QVERIFY(!frm_Alarms);
            main.RunCommand(CommandLetter::OpenAlarmManager);
            QPointer<Tfrm_Alarms> first = frm_Alarms;
            QVERIFY(first && first->isVisible());
            main.popupMenu()->findChild<QAction*>("mnu_Alarms")->trigger();
            // The same pointer as before: the menu item brings up the open window and does not
            // build a second one.
            QCOMPARE(frm_Alarms, first.data());
            first->close();
            // The old window must be gone before the day list is tried, or the later checks on
            // frm_Alarms would see this one.
            QTRY_VERIFY(!frm_Alarms);

            frm_Events->setSelectedDate(QDate(2003, 1, 14));
            QTreeWidget* day = frm_Events->lsv_Events;
            QCOMPARE(day->topLevelItemCount(), 1);
            QAction* create = frm_Events->pop_Events->findChild<QAction*>("mnu_EventCreateAlarm");
            QVERIFY(create);
            QCOMPARE(create->text(), QString("Create Alarm to remind me of this event..."));
            QCOMPARE(frm_Events->pop_Events->actions().first(), create);
            day->clearSelection();
            create->trigger();
            QVERIFY(!frm_Alarms); // nothing selected: nothing happens
            day->setCurrentItem(day->topLevelItem(0));
            create->trigger();
            QVERIFY(frm_Alarms && frm_Alarms->isVisible());
            QCOMPARE(frm_Alarms->txt_AlarmDescription->text(), QString("Team meeting"));
            QCOMPARE(frm_Alarms->oph_Time->text(), QString("2:00 PM"));
            QCOMPARE(frm_Alarms->oph_Date->text(), QString("1/14/2003"));
            QVERIFY(AlarmStore::loadAll().isEmpty());
            click(frm_Alarms->btn_AlarmCreate);
            // No sound file was written in this test, so nothing follows the bar.
            QCOMPARE(ReadSetting("Alarms\\1/14/2003", "2:00 PM"), QString("Team meeting|"));
        }
        // The main object took its windows with it.
        QVERIFY(!frm_Alarms);
        QVERIFY(!frm_Events);
        TClass_Chronvale::setTrayAvailableProbe({});
    }

    // An empty key tells the test to work out key and name itself. In the other rows they are
    // fixed text, with 21:10 being the quick pick of 5 minutes added to 21:05.
    void otherLocales_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        // The POSIX locale's forms are the date module's business; here only
        // that the window files and reads back what that module writes.
        QTest::newRow("C") << QLocale::c() << QString() << QString();
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "Alarms\\14/01/2003"
                               << "21:10";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "Alarms\\14.01.2003" << "21:10";
    }
    void otherLocales()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, key);
        QFETCH(QString, name);
        // Set before the window opens, so that its fields, list and clock panel all start out in
        // this locale's forms.
        DateFormats::setCurrent(FormatSettings::fromLocale(locale));
        m_env->setNow(QDateTime(QDate(2003, 1, 14), QTime(21, 5, 20)));
        open();
        emit m_window->cmb_QuickPick->activated(0);
        const QDateTime when(QDate(2003, 1, 14), QTime(21, 10));
        if (key.isEmpty()) {
            key = "Alarms\\" + DateFormats::format("ddddd", when);
            name = DateFormats::format("t", when);
        }
        QCOMPARE(AlarmStore::keyFor(false, when), key);
        QCOMPARE(ReadSetting(key, name),
                 "Alarm set for " + DateFormats::format("ddddd t", when) + "|");
        QCOMPARE(rows(m_window->lsv_Alarm).value(0).value(0), name);
        QCOMPARE(m_window->Panel1->text(), DateFormats::format("tt", m_env->now()));
        // The fields read what they show: the same alarm again is a duplicate.
        click(m_window->btn_AlarmCreate);
        QCOMPARE(m_services->lastMessage(), QString("You already have an alarm set for the selected date and time."));
        // The other tests expect United States forms such as 1/14/2003, and the current formats
        // are not tied to this window.
        UseUnitedStatesFormats();
    }

    // The moments are given in UTC, so the result does not depend on the machine's own zone. Noon
    // UTC is 7:00 in New York in January and 8:00 in July, well away from the hours when the
    // clocks change.
    void zoneNameIsTheTimeInEffect_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<bool>("daylight");
        QTest::newRow("New York in winter") << QByteArray("America/New_York")
                                            << QDateTime(QDate(2003, 1, 14), QTime(12, 0), Qt::UTC) << false;
        QTest::newRow("New York in summer") << QByteArray("America/New_York")
                                            << QDateTime(QDate(2003, 7, 14), QTime(12, 0), Qt::UTC) << true;
        QTest::newRow("Tokyo has no daylight time")
            << QByteArray("Asia/Tokyo") << QDateTime(QDate(2003, 7, 14), QTime(12, 0), Qt::UTC) << false;
    }
    void zoneNameIsTheTimeInEffect()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, moment);
        QFETCH(bool, daylight);
        const QTimeZone tz(zone);
        if (!tz.isValid())
            QSKIP("this system has no such zone");
        const QString name = LocalZone::nameAt(tz, moment);
        QVERIFY(!name.isEmpty());
        QCOMPARE(name, LocalZone::nameAt(tz, moment)); // stable
        // The expected names are asked of Qt rather than written out, because the wording differs
        // between systems and languages.
        const QString daylightName = tz.displayName(QTimeZone::DaylightTime, QTimeZone::LongName);
        const QString standardName = tz.displayName(QTimeZone::StandardTime, QTimeZone::LongName);
        // Where both names are the same text, the name cannot show which time is in effect, so the
        // comparison is left out.
        if (daylightName != standardName)
            QVERIFY2(name.startsWith(daylight ? daylightName : standardName), qPrintable(name));
        QVERIFY2(daylight || !name.contains("Daylight"), qPrintable(name));
    }
};

// Supplies main() with the application object that widgets need. The moc file has to be included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestAlarmsWindow)
#include "tst_alarmswindow.moc"
