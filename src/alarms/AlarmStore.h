#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One alarm value: the description, "|" and the bare name of a sound file in
// the application folder.
struct AlarmValue
{
    QString description;
    QString soundFile;
    bool hasSeparator = false;
};

struct StoredAlarm
{
    bool daily = false;
    QString dateKey;  // the date in "ddddd" as stored; empty when daily
    QString timeName; // the value name as stored ("t" when written by us)
    AlarmValue value;

    // The key relative to the store root: "Alarms\1/14/2003" or "Alarms\Daily".
    QString key() const;
};

// The alarms below "Alarms": one-shot ones under "Alarms\" + date key, daily
// ones under "Alarms\Daily", each value named by its time. Paths here are
// relative to the store root, as ReadSetting takes them.
namespace AlarmStore {

// Splits at the LAST "|" (a description may hold "|"); hasSeparator false when there is none.
AlarmValue parseValue(const QString& text);
QString formatValue(const QString& description, const QString& soundFile);
QString oneShotKey(const QString& dateKey); // "Alarms\" + dateKey
QString dailyKey();                         // "Alarms\Daily"
// The key an alarm at this date-time is filed under.
QString keyFor(bool daily, const QDateTime& when);
// The value name of an alarm at this time of day ("t").
QString timeNameFor(const QDateTime& when);
// "Daily Alarm set for 9:05 AM" or "Alarm set for 1/14/2003 9:05 AM".
QString defaultDescription(bool daily, const QDateTime& when);

QList<StoredAlarm> loadAll(); // every alarm in the store
// The stored value text, empty when there is none.
QString readAlarm(const QString& key, const QString& timeName);
// Writes one alarm value, creating its key; false when the store refused it.
bool writeAlarm(const QString& key, const QString& timeName, const QString& valueText);
// Deletes one value (and tidies an emptied date key) in one store transaction.
// A value that is already gone counts as removed; false only when the store
// refused the change.
bool removeAlarm(const QString& key, const QString& timeName);

// The sound's full path in the application folder; empty when the bare name is empty, holds
// "/" or is "." / "..", so a stored name can never reach outside the folder.
QString soundPath(const QString& bareName);
// The "*.wav" files of the application folder, by name; names holding "|"
// are left out, as an alarm value could not carry them.
QStringList soundFileNames();

} // namespace AlarmStore
