/*
 * Reads, writes and deletes alarms in the settings store, where the key gives the date or "Daily",
 * the value name gives the time and the value text holds description and sound. The helpers for
 * keys, names and value text define that layout, and loadAll turns it back into StoredAlarm
 * records. Reading and writing go through the ReadSetting and WriteSetting functions, while
 * listing and deleting use the store directly and so add the store root themselves.
 */
#include "alarms/AlarmStore.h"

#include "common/AppPaths.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kAlarms = QStringLiteral("Alarms");
const QString kDaily = QStringLiteral("Daily");
const QChar kSeparator = QLatin1Char('|');

} // namespace

QString StoredAlarm::key() const
{
    return daily ? AlarmStore::dailyKey() : AlarmStore::oneShotKey(dateKey);
}

namespace AlarmStore {

AlarmValue parseValue(const QString& text)
{
    // The last separator counts because the description may hold some itself: "Tea|milk|ding.wav"
    // gives "Tea|milk" and "ding.wav". Text without one becomes the description as a whole.
    const int p = text.lastIndexOf(kSeparator);
    if (p < 0)
        return {text, QString(), false};
    return {text.left(p), text.mid(p + 1), true};
}

QString formatValue(const QString& description, const QString& soundFile)
{
    // The separator is written even when there is no sound, so "Lunch" is stored as "Lunch|" and
    // reads back with hasSeparator true.
    return description + kSeparator + soundFile;
}

QString oneShotKey(const QString& dateKey)
{
    return kAlarms + QLatin1Char('\\') + dateKey;
}

QString dailyKey()
{
    return kAlarms + QLatin1Char('\\') + kDaily;
}

QString keyFor(bool daily, const QDateTime& when)
{
    return daily ? dailyKey() : oneShotKey(DateFormats::format(QStringLiteral("ddddd"), when));
}

QString timeNameFor(const QDateTime& when)
{
    return DateFormats::format(QStringLiteral("t"), when);
}

QString defaultDescription(bool daily, const QDateTime& when)
{
    if (daily)
        return QStringLiteral("Daily Alarm set for ") + DateFormats::format(QStringLiteral("t"), when);
    return QStringLiteral("Alarm set for ") + DateFormats::format(QStringLiteral("ddddd t"), when);
}

QList<StoredAlarm> loadAll()
{
    SettingsStore& store = SettingsStore::instance();
    QList<StoredAlarm> alarms;
    const SettingsStore::Key root = store.openKey(kStoreRoot + kAlarms, false);
    if (!root.isValid())
        return alarms;
    for (const QString& name : store.subkeyNames(root)) {
        // The daily key is recognised in any letter case. dateKey then stays empty, and key()
        // builds the path with the usual spelling.
        const bool daily = name.compare(kDaily, Qt::CaseInsensitive) == 0;
        const auto values = store.values(root.path() + QLatin1Char('\\') + name);
        for (const auto& [timeName, text] : values) {
            StoredAlarm alarm;
            alarm.daily = daily;
            if (!daily)
                alarm.dateKey = name;
            alarm.timeName = timeName;
            alarm.value = parseValue(text);
            alarms.append(std::move(alarm));
        }
    }
    return alarms;
}

QString readAlarm(const QString& key, const QString& timeName)
{
    return ReadSetting(key, timeName);
}

bool writeAlarm(const QString& key, const QString& timeName, const QString& valueText)
{
    return WriteSetting(key, timeName, valueText);
}

bool removeAlarm(const QString& key, const QString& timeName)
{
    SettingsStore& store = SettingsStore::instance();
    // Removing the value and tidying its key belong together. Only the end of the function
    // commits; the earlier returns leave without doing so.
    SettingsStore::Transaction tx(store);
    const SettingsStore::Key k = store.openKey(kStoreRoot + key, false);
    if (!k.isValid())
        return true; // nothing left to remove
    if (!store.removeValue(k, timeName))
        return false;
    // A date key the scheduler or this delete emptied goes with it; the daily
    // key is tidied the same way. "Alarms" itself stays.
    if (!store.hasValues(k) && !store.hasSubkeys(k))
        store.removeKeyIfEmpty(k);
    return tx.commit();
}

QString soundPath(const QString& bareName)
{
    // A null character ends a path in the system's C calls, so a name holding one could lead to
    // another file than its full text says. The result is only a path; whether the file exists is
    // not checked.
    if (bareName.isEmpty() || bareName == QLatin1String(".") || bareName == QLatin1String("..")
        || bareName.contains(QLatin1Char('/')) || bareName.contains(QChar(0)))
        return {};
    return AppPaths::applicationFolder() + QLatin1Char('/') + bareName;
}

QStringList soundFileNames()
{
    QDir dir(AppPaths::applicationFolder());
    // QDir matches name filters without regard to case unless told otherwise, so "DING.WAV" is
    // listed too.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::Readable,
                                                  QDir::Name | QDir::IgnoreCase);
    QStringList names;
    for (const QFileInfo& info : files) {
        const QString name = info.fileName();
        // parseValue splits at the last separator, so a file called "a|b.wav" would come back as
        // the sound "b.wav".
        if (!name.contains(kSeparator))
            names << name;
    }
    return names;
}

} // namespace AlarmStore
