// Pictures of Chronvale's windows for the help file, taken from the real
// windows with a small set of example data, so they follow the program.
// Usage: make-help-pictures <output folder>   (with QT_QPA_PLATFORM=offscreen)
#include "about/Unt_about.h"
#include "alarms/AlarmStore.h"
#include "alarms/Unt_alarms.h"
#include "alarms/Unt_zones.h"
#include "calendar/EventStore.h"
#include "calendar/Unt_calprefs.h"
#include "calendar/Unt_events.h"
#include "calendar/Unt_newevent.h"
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "holidays/HolidayStore.h"
#include "holidays/Unt_holidays.h"
#include "shell/Scheduler.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_chronvaleprefs.h"
#include "shell/Unt_missedalarms.h"
#include "shell/Unt_reminder.h"
#include "support/TestHome.h"
#include "support/TestServices.h"
#include "tasks/TaskViews.h"
#include "tasks/Unt_task.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

namespace {

// A fixed moment, so the pictures show the same day on every run. The holidays and task dates in
// addExamples() are written out to suit it and have to move along with it.
const QDateTime kNow(QDate(2027, 1, 14), QTime(9, 30));

// The form is used twice, for the row's form text and for its day key, so the two cannot disagree.
void addEvent(const QDate& date, KeyForm form, const QString& time, const QString& description,
              const QString& location, int icon, bool dayBefore = false)
{
    EventRow row;
    row.timeName = time;
    row.description = description;
    row.location = location;
    row.keyForm = keyFormText(form);
    row.dayKey = EventStore::dayKey(date, form);
    row.dayBefore = dayBefore ? QStringLiteral("Yes") : QString();
    row.iconIndex = icon;
    EventStore::writeNewEvent(row);
}

// Writes through the program's own stores, so the test home and services must be in place first.
// The path given must be that same home, as the task lists are written there directly.
void addExamples(const QString& home)
{
    const QDate today = kNow.date();
    addEvent(today, KeyForm::Day, QStringLiteral("10:00 AM"), QStringLiteral("Dentist"),
             QStringLiteral("Harbour Street 4"), 12, true);
    addEvent(today, KeyForm::Weekly, QStringLiteral("6:30 PM"), QStringLiteral("Choir practice"),
             QStringLiteral("Town hall"), 0);
    addEvent(today.addDays(6), KeyForm::Yearly, QStringLiteral("12:00 PM"), QStringLiteral("Anna's birthday"),
             QString(), 7);
    addEvent(today.addDays(12), KeyForm::Day, QStringLiteral("2:15 PM"), QStringLiteral("Car service"),
             QStringLiteral("Garage"), 21);
    // Colours 26 January, the same day as the car service above, so the two dates must be changed
    // together.
    EventStore::setDayColor(today.addDays(12), 0xC0E0FF);
    HolidayStore::write(QDate(2027, 1, 1), QStringLiteral("New Year's Day"));
    HolidayStore::write(QDate(2027, 1, 18), QStringLiteral("Founders' Day"));
    HolidayStore::write(QDate(2027, 5, 1), QStringLiteral("Labour Day"));

    const QDateTime call(today, QTime(16, 0));
    // Key and time name come from one QDateTime and therefore match. This alarm lies ahead of the
    // pictures' 9:30, and the 7:00 one below is already past.
    AlarmStore::writeAlarm(AlarmStore::keyFor(false, call), AlarmStore::timeNameFor(call),
                           AlarmStore::formatValue(QStringLiteral("Call the plumber"), QStringLiteral("Chime.wav")));
    const QDateTime wake(today, QTime(7, 0));
    AlarmStore::writeAlarm(AlarmStore::keyFor(true, wake), AlarmStore::timeNameFor(wake),
                           AlarmStore::formatValue(QStringLiteral("Wake up"), QStringLiteral("Bells.wav")));

    const QString lists = home + QStringLiteral("/Task Folders/Home");
    QDir().mkpath(lists);
    // Stays empty; it gives the task tree a second folder to show.
    QDir().mkpath(home + QStringLiteral("/Task Folders/Work"));
    QFile list(lists + QStringLiteral("/Errands.lst"));
    // If the file cannot be written the examples go on without it, and main() then finds no list
    // to select. When it opens, it is closed and flushed as the function returns, before any
    // window is made.
    if (list.open(QIODevice::WriteOnly)) {
        list.write("Buy stamps|1/14/2027|High|1|\n"
                   "Return library books|1/16/2027|Medium|0|\n"
                   "Pick up the parcel|1/18/2027|Low|0|\n");
    }
}

// Reports its own failure on stderr and returns false, so callers just gather the results. The
// window stays open and still belongs to the caller.
bool save(QWidget* window, const QString& folder, const QString& name)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "make-help-pictures: %s was not shown\n", qPrintable(name));
        return false;
    }
    // Keeps the event loop running for 50 ms, so that late layout and painting are done before the
    // picture is taken.
    QTest::qWait(50);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "make-help-pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

// Returns 0 when all the pictures were saved, 1 when at least one failed and 2 for a wrong call.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A fixed style, so the look of the pictures does not follow the desktop they are made on.
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc != 2) {
        std::fputs("usage: make-help-pictures <output folder>\n", stderr);
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);

    // The order matters: home and services come first, then the clock, then the example data, and
    // the windows last, so that they open on that data. The home has to outlive the windows and so
    // is a local of main().
    TestHome home;
    TestServices::install();
    Clock::setSource([] { return kNow; });
    AppPaths::installShippedFiles();
    addExamples(home.path());

    bool ok = true;
    auto* events = new Tfrm_Events;
    // &= does not short-circuit, so after one failed picture the rest are still made and all the
    // errors show in one run.
    ok &= save(events, folder, QStringLiteral("events-calendar"));
    auto* editor = new Tfrm_NewEvent(events);
    ok &= save(editor, folder, QStringLiteral("event-editor"));
    // Children go before their parent. A deleted child leaves its parent's list, so deleting the
    // events window later does not delete it twice.
    delete editor;
    auto* calPrefs = new Tfrm_CalPrefs(events);
    ok &= save(calPrefs, folder, QStringLiteral("calendar-preferences"));
    delete calPrefs;
    auto* holidays = new Tfrm_Holidays(events);
    ok &= save(holidays, folder, QStringLiteral("holiday-editor"));
    delete holidays;
    delete events;

    auto* alarms = new Tfrm_Alarms;
    ok &= save(alarms, folder, QStringLiteral("alarm-manager"));
    auto* zones = new Tfrm_Zones(alarms);
    ok &= save(zones, folder, QStringLiteral("time-zones"));
    delete zones;
    delete alarms;

    auto* tasks = new Tfrm_Task;
    // Shown before save() does so, because the list has to be opened first. Calling show() again
    // on a visible window changes nothing.
    tasks->show();
    QTest::qWaitForWindowExposed(tasks);
    tasks->TreeView1->expandAll();
    // The search is recursive because the list sits below the "Home" folder, not at the top level.
    const auto found = tasks->TreeView1->findItems(QStringLiteral("Errands"), Qt::MatchRecursive | Qt::MatchStartsWith);
    if (!found.isEmpty()) {
        tasks->TreeView1->setCurrentItem(found.first());
        // Selecting an item from code sends no mouse click, so the click handler is called by hand
        // to open the list.
        tasks->TreeView1Click();
    }
    ok &= save(tasks, folder, QStringLiteral("task-lists"));
    delete tasks;

    auto* prefs = new Tfrm_ChronvalePrefs;
    ok &= save(prefs, folder, QStringLiteral("preferences"));
    delete prefs;
    auto* about = new Tfrm_About;
    ok &= save(about, folder, QStringLiteral("about"));
    delete about;

    DueAlarm due;
    due.description = QStringLiteral("Call the plumber");
    due.soundFile = QStringLiteral("Chime.wav");
    Tfrm_Alarm* alarm = Tfrm_Alarm::raiseAlarm(nullptr, due);
    // A null pointer counts as a failed picture and never reaches save(); deleting it afterwards
    // does nothing.
    ok &= alarm && save(alarm, folder, QStringLiteral("alarm"));
    delete alarm;

    DueReminder reminder;
    reminder.kind = QStringLiteral("Day Before");
    reminder.target = kNow.date().addDays(1);
    // Derived from the target, 15 January, so the key and the date name the same day.
    reminder.dayKey = EventStore::dayKey(reminder.target, KeyForm::Day);
    reminder.timeName = QStringLiteral("10:00 AM");
    reminder.description = QStringLiteral("Dentist");
    Tfrm_Reminder* popup = Tfrm_Reminder::raiseReminder(nullptr, reminder, 0);
    ok &= popup && save(popup, folder, QStringLiteral("reminder"));
    delete popup;

    MissedAlarm missed;
    missed.dateKey = EventStore::dayKey(kNow.date(), KeyForm::Day);
    missed.timeName = QStringLiteral("8:15 AM");
    // Has to say the same as the time name above. 8:15 is 75 minutes before the fixed clock, so
    // the alarm really lies in the past.
    missed.due = QDateTime(kNow.date(), QTime(8, 15));
    missed.description = QStringLiteral("Take the bread out");
    missed.soundFile = QStringLiteral("Beeper.wav");
    Tfrm_MissedAlarms* missedWindow = Tfrm_MissedAlarms::showMissed(nullptr, {missed});
    ok &= missedWindow && save(missedWindow, folder, QStringLiteral("missed-alarms"));
    delete missedWindow;

    // Cleared after the last window is gone, so every picture is taken at the fixed time.
    Clock::setSource({});
    return ok ? 0 : 1;
}
