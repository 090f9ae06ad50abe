// The event store's single-event reads and writes for calendar sync, made
// inside the caller's transaction.
#include "calendar/EventStore.h"

#include "calendar/EventStoreKeys.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QSet>
#include <QTime>

#include <bitset>

using namespace EventStoreKeys;

namespace EventStore {

namespace {

// Only a Day key names one date; the other forms repeat, so their date stays invalid.
struct KeyMeaning
{
    KeyForm form;
    QDate date; // Day: the date; else invalid
};

// Tries the forms in turn and takes a match only when the key is spelled as the current settings
// would spell it, so a change of settings can leave a stored key without a form.
std::optional<KeyMeaning> readKey(const QString& key)
{
    const FormatSettings& fs = DateFormats::current();
    for (const QString& name : fs.shortDayNames) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return KeyMeaning{KeyForm::Weekly, {}};
    }
    bool ok = false;
    const int day = key.toInt(&ok);
    // toInt also reads "07" as 7; comparing with the number written back keeps such spellings out.
    if (ok && day >= 1 && day <= 31 && key == QString::number(day))
        return KeyMeaning{KeyForm::Monthly, {}};
    const QStringList parts = key.split(fs.dateSeparator);
    if (parts.size() == 2) {
        // In the leap year 2000, 29 February is valid. Text that is no number becomes 0, which
        // isValid rejects.
        const QDate date(2000, parts.at(0).toInt(), parts.at(1).toInt());
        if (date.isValid() && dayKey(date, KeyForm::Yearly) == key)
            return KeyMeaning{KeyForm::Yearly, {}};
    }
    if (const auto date = DateFormats::parseDate(key)) {
        if (dayKey(*date, KeyForm::Day).compare(key, Qt::CaseInsensitive) == 0)
            return KeyMeaning{KeyForm::Day, *date};
    }
    return std::nullopt;
}

QString sub(const QString& dayKey, const QString& name)
{
    return kStoreRoot + dayKeyPath(dayKey) + QLatin1Char('\\') + name;
}

QString reminderSub(const QString& dayKey, const QString& kind)
{
    return sub(dayKey, kReminders + QLatin1Char('\\') + kind);
}

// Joins location, reminders and icon to each event by case-folded name, so the maps must have
// folded keys. An entry without an event makes no row; a key of no known form still gives rows,
// with empty form and date texts.
void appendRows(const StoredDay& day, QList<EventRow>* rows)
{
    const auto meaning = readKey(day.key);
    const QString form = meaning ? keyFormText(meaning->form) : QString();
    const QString dateText =
        meaning && meaning->date.isValid() ? DateFormats::format(QStringLiteral("ddddd"), meaning->date) : QString();
    for (const auto& [name, description] : day.events) {
        const QString fold = name.toCaseFolded();
        EventRow row;
        row.timeName = name;
        row.description = description;
        row.location = day.locations.value(fold);
        // The slots follow the order of reminderKinds(), which eventsOfKey uses as the index.
        row.dayBefore = day.reminders[0].value(fold);
        row.weekBefore = day.reminders[1].value(fold);
        row.twoWeeksBefore = day.reminders[2].value(fold);
        row.monthBefore = day.reminders[3].value(fold);
        row.dayKey = day.key;
        row.keyForm = form;
        row.dateText = dateText;
        row.iconIndex = ParseStoredNumber(day.icons.value(fold)).value_or(0);
        rows->append(row);
    }
}

// A missing key or an empty value counts as done, so an event without a location does not stop
// removeEvent; false means a removal failed.
bool removeValueIfThere(SettingsStore& store, const QString& path, const QString& name)
{
    const SettingsStore::Key key = store.openKey(path, false);
    return !key.isValid() || store.readValue(key, name).isEmpty() || store.removeValue(key, name);
}

} // namespace

std::optional<KeyForm> keyFormOf(const QString& dayKey)
{
    if (const auto meaning = readKey(dayKey))
        return meaning->form;
    return std::nullopt;
}

// Takes 0 to 1439: 810 becomes the time 13:30, in the current format. UTC has no daylight-saving
// gap to shift it.
QString timeNameOf(int minute)
{
    return DateFormats::format(QStringLiteral("t"),
                               QDateTime(QDate(2000, 1, 1), QTime(minute / 60, minute % 60), Qt::UTC));
}

QList<EventRow> allEvents()
{
    QList<EventRow> rows;
    visitAllDays([&rows](const StoredDay& day) { appendRows(day, &rows); },
                 [&rows](qsizetype count) { rows.reserve(count); });
    return rows;
}

QList<EventRow> eventsOfKey(const QString& dayKey)
{
    StoredDay day{dayKey, {}, {}, {}, {}};
    QStringList kinds;
    // A kind's place in this list is its slot in day.reminders.
    for (const QString& kind : reminderKinds())
        kinds << (kReminders + QLatin1Char('\\') + kind).toCaseFolded();
    for (const SettingsStore::TreeKey& key : SettingsStore::instance().readTree(kStoreRoot + dayKeyPath(dayKey))) {
        const QString fold = key.relativePath.toCaseFolded();
        for (const auto& [name, text] : key.values) {
            if (fold == kEvents.toCaseFolded())
                day.events.append({name, text});
            else if (fold == kLocations.toCaseFolded())
                day.locations.insert(name.toCaseFolded(), text);
            else if (fold == kIcons.toCaseFolded())
                day.icons.insert(name.toCaseFolded(), text);
            else if (const qsizetype kind = kinds.indexOf(fold); kind >= 0)
                day.reminders[size_t(kind)].insert(name.toCaseFolded(), text);
        }
    }
    QList<EventRow> rows;
    appendRows(day, &rows);
    return rows;
}

// Stops at the first removal that fails, with earlier ones already made, so the caller must not
// commit after false.
bool removeEvent(const QString& dayKey, const QString& timeName)
{
    SettingsStore& store = SettingsStore::instance();
    // Read first, since the loop below removes this value.
    const QString icon = store.read(sub(dayKey, kIcons), timeName);
    QStringList paths = {sub(dayKey, kEvents), sub(dayKey, kLocations), sub(dayKey, kIcons)};
    for (const QString& kind : reminderKinds())
        paths << reminderSub(dayKey, kind);
    for (const QString& path : paths) {
        if (!removeValueIfThere(store, path, timeName))
            return false;
    }
    // The day's icon came with the event unless another event there has it.
    const QString dayPath = kStoreRoot + dayKeyPath(dayKey);
    if (!icon.isEmpty() && store.read(dayPath, kCalIndex) == icon) {
        bool shared = false;
        // This event's own icon value is already gone, so a match here belongs to another event.
        for (const auto& [name, text] : store.values(sub(dayKey, kIcons)))
            shared = shared || text == icon;
        if (!shared && !removeValueIfThere(store, dayPath, kCalIndex))
            return false;
    }
    // Subkeys go before the keys that hold them, since the day key can be empty only once those
    // are gone.
    paths << sub(dayKey, kReminders) << dayPath;
    for (const QString& path : paths)
        DeleteKeyIfEmpty(path);
    return true;
}

// Returns the time name used, or an empty string when no free minute was found or the write
// failed. A free name is kept even when it is no time.
QString writeEventWhereFree(const EventRow& row)
{
    // Two spellings can mean one minute, and a name that is no time has no minute, so both minutes
    // and names are checked.
    std::bitset<24 * 60> taken;
    QSet<QString> names;
    for (const auto& [name, text] : SettingsStore::instance().values(sub(row.dayKey, kEvents))) {
        names.insert(name.toCaseFolded());
        if (const int m = minutesOf(name); m < 24 * 60)
            taken.set(size_t(m));
    }
    const int wanted = minutesOf(row.timeName);
    QString time = row.timeName;
    if (names.contains(time.toCaseFolded()) || (wanted < 24 * 60 && taken[size_t(wanted)])) {
        time.clear();
        // The search runs forward and wraps within the same day key: from 1439, step 1 gives 1440
        // % 1440 = 0, midnight. A name that is no time starts there too.
        const int from = wanted < 24 * 60 ? wanted : 24 * 60 - 1;
        for (int step = 1; step < 24 * 60 && time.isEmpty(); ++step) {
            const int m = (from + step) % (24 * 60);
            if (!taken[size_t(m)] && !names.contains(timeNameOf(m).toCaseFolded()))
                time = timeNameOf(m);
        }
        if (time.isEmpty())
            return {};
    }
    EventRow placed = row;
    placed.timeName = time;
    return writeNewEvent(placed) ? time : QString();
}

} // namespace EventStore
