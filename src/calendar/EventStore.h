#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// How an event recurs, and so which date format files it: its key form.
// The order is the gathering order.
enum class KeyForm { Day = 0, Weekly = 1, Monthly = 2, Yearly = 3 };

// "ddddd", "ddd", "d", "m/d".
QString keyFormText(KeyForm form);
std::optional<KeyForm> keyFormFromText(const QString& text);

// One event as the day list holds it; the write-back rebuilds the store from
// these fields alone.
struct EventRow
{
    QString timeName;       // the event's time in "t"
    QString description;
    QString location;
    QString dayKey;         // the date in the row's key form
    QString dayBefore;      // reminder texts as stored ("Yes", or anything else)
    QString weekBefore;
    QString twoWeeksBefore;
    QString monthBefore;
    QString keyForm;        // "ddddd", "ddd", "d" or "m/d"
    QString dateText;       // the gathered date in "ddddd"
    int iconIndex = 0;

    bool operator==(const EventRow& other) const;
    bool operator!=(const EventRow& other) const { return !(*this == other); }
};

Q_DECLARE_TYPEINFO(EventRow, Q_RELOCATABLE_TYPE);

// The events, day colours and day icons below "Events" of the settings store. Nothing is cached: every call reads the
// store, so other windows' changes show at the next call.
namespace EventStore {

// The four reminder subkeys below "Reminders", in row order.
const QStringList& reminderKinds();

// The key of all events, day colours and day icons ("Events"), below the
// store's root.
QString rootKeyPath();

// Minutes after midnight; a time name that does not read back counts as the
// latest time of all.
int minutesOf(const QString& timeName);

QString dayKey(const QDate& date, KeyForm form);
// "Events\" + day key
QString dayKeyPath(const QString& dayKey);

// The events of a date from all four key forms, in gathering order.
QList<EventRow> gatherDay(const QDate& date);
// The time names and descriptions stored under one day key, in the order
// gatherDay takes them; one read, for views that list many days.
QList<QPair<QString, QString>> eventTexts(const QString& dayKey);

// Day colour for painting and the selected-day panels; nothing when no form has one.
std::optional<int> dayColor(const QDate& date);
// Day icon for painting a cell (the weekly key is not consulted); nothing when none.
std::optional<int> dayIconForPainting(const QDate& date);
// Day icon the palette selects after a click: 0 when none.
int dayIconForPalette(const QDate& date);

// Everything painting one grid cell needs, read in one pass.
struct CellMarks
{
    std::optional<int> color;
    std::optional<int> icon;
    QString holiday;
};
CellMarks cellMarks(const QDate& date, bool withHoliday);

// Deletes the date's four day keys that hold nothing.
void tidyDay(const QDate& date);

// The date's day colour on its "ddddd" key; white means none: the value is
// removed and the day keys tidied. One transaction.
bool setDayColor(const QDate& date, int color);
// Gives the date a day icon on its "ddddd" key and clears the icons of its
// other key forms, so nothing inherited shows instead; 0 clears all four.
// Then tidies the day keys. One transaction.
bool setDayIcon(const QDate& date, int icon);
// Clears the icon of the date's four day keys, without tidying. One transaction.
bool removeDayIcon(const QDate& date);
// Writes "CalIndex" of the date's "ddddd" key, 0 included.
bool writeDayIndex(const QDate& date, int icon);

// The question asked when a write-back would leave a day with an icon but no events.
QString removeIconQuestion(const QDate& date);

// Rewrites all four day keys of the date from the rows, in one transaction.
// loaded is the list as the window read it, rows the list as the user left
// it: inside the transaction the day is read again, only the rows the user
// removed or changed give way, and rows stored since the window read the day
// are kept. askRemoveIcon is called (before anything is written) when the
// date keeps an icon but no event; true removes the day's icon and colour too.
// Day icons: a key whose rows bring icons shows that of its earliest row,
// one whose rows bring none keeps its own; the date keeps its day icon or
// takes that of its earliest non-weekly row. releasedIcon is an icon an edit
// took off one of the date's events: where the date shows it, it came from
// that event and goes with it.
bool saveDayList(const QDate& date, const QList<EventRow>& loaded, const QList<EventRow>& rows,
                 const std::function<bool()>& askRemoveIcon, int releasedIcon = 0);

// Told when a write-back or a new event could not be stored.
QString notSavedMessage();

// The description stored for a day key and time name, or "".
QString eventDescription(const QString& dayKey, const QString& timeName);
// Writes a new event as the editor does (reminders only when "Yes", the icon
// and the day icon only when not 0), in one transaction.
bool writeNewEvent(const EventRow& row);

// Deletes every event, day colour and day icon. True when none is left.
bool clearAll();

// An event whose reminder of a kind is set ("Yes").
struct DueReminder
{
    QString dayKey;
    QString timeName;
    QString description;
};
// The events of the date's four day keys (day, weekly, monthly, yearly, in
// that order) whose reminder of that kind (one of reminderKinds()) is set.
QList<DueReminder> remindersSet(const QDate& date, const QString& kind);

// For calendar sync (EventStoreSync.cpp).
// The key form a day key reads as under the current date formats.
std::optional<KeyForm> keyFormOf(const QString& dayKey);
// The time name the store gives a minute of the day.
QString timeNameOf(int minute);
// Every event of the store as a row, in one read of the store. keyForm is
// empty where the day key reads as no form under the current formats;
// dateText is the date of a one-day key, empty for the others.
QList<EventRow> allEvents();
// The events of one day key as the store holds them now, rows as allEvents gives them.
QList<EventRow> eventsOfKey(const QString& dayKey);
// Removes one event (text, location, icon, reminders), in the caller's
// transaction; the day key's icon goes too when it was the event's and no
// other event there has it. Empty keys are tidied. True when it is gone.
bool removeEvent(const QString& dayKey, const QString& timeName);
// Writes one event as writeNewEvent does, in the caller's transaction, at its
// day key and time, or where another event holds that place, at the next
// free minute of that day key. The time name used; empty when the store
// refused the write or the day key has no free minute.
QString writeEventWhereFree(const EventRow& row);

// What the store holds for one day key, as a whole-store read finds it.
struct StoredDay
{
    QString key;                                      // as the store spells it
    QList<QPair<QString, QString>> events;            // time name, description
    QHash<QString, QString> locations;                // by case-folded time name
    QHash<QString, QString> icons;                    // by case-folded time name
    std::array<QHash<QString, QString>, 4> reminders; // in reminderKinds() order, by case-folded time name
};
// Reads all day keys in one pass over the store, then hands each to visit in
// the order the calendar lists its keys. eventCount, when given, is told the
// number of events before the first day is visited.
void visitAllDays(const std::function<void(const StoredDay&)>& visit,
                  const std::function<void(qsizetype eventCount)>& eventCount = {});

// Writes many events as writeNewEvent does, in the caller's transaction. Each
// day's keys are opened, and its values read, once for the whole batch, so
// that only real changes are written. An event whose day key and time an
// earlier event of the batch took goes to the next free minute of that day
// (where the store holds no other event); one with no free minute left is
// not written.
class BatchWriter
{
public:
    BatchWriter();
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // False when the store refused a write.
    bool write(const EventRow& row);

    int written() const;  // events written
    int replaced() const; // of them, those that took the place of a stored event
    int moved() const;    // of them, those moved to a free minute
    int noRoom() const;   // events left out: their day had no free minute

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace EventStore
