// The event store's whole-calendar reads and batch writes, for the
// iCalendar export and import.
#include "calendar/EventStore.h"

#include "calendar/EventStoreKeys.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <QTime>

#include <algorithm>
#include <bitset>
#include <numeric>

using namespace EventStoreKeys;

namespace EventStore {

void visitAllDays(const std::function<void(const StoredDay&)>& visit,
                  const std::function<void(qsizetype eventCount)>& eventCount)
{
    SettingsStore& store = SettingsStore::instance();
    // The day keys as they are spelt; the values name them case-folded.
    QHash<QString, QString> spelling;
    for (const QString& name : store.subkeyNames(store.openKey(kStoreRoot + kEvents, false)))
        spelling.insert(name.toCaseFolded(), name);
    enum Slot { Skip = -1, Events, Locations, Icons, Reminders };
    QStringList kinds;
    for (const QString& kind : reminderKinds())
        kinds << kind.toCaseFolded();
    const QString eventsFold = kEvents.toCaseFolded();
    const QString locationsFold = kLocations.toCaseFolded();
    const QString iconsFold = kIcons.toCaseFolded();
    const QString remindersFold = kReminders.toCaseFolded();
    QList<StoredDay> days;
    QStringList dayFolds;
    QHash<QString, qsizetype> byDay;
    QList<QPair<qsizetype, int>> targets; // by key number: day and slot
    auto targetOf = [&](const QString& keyFold) {
        const QList<QStringView> parts = QStringView(keyFold).split(u'\\');
        int slot = Skip;
        if (parts.size() == 2 && parts.at(1) == eventsFold)
            slot = Events;
        else if (parts.size() == 2 && parts.at(1) == locationsFold)
            slot = Locations;
        else if (parts.size() == 2 && parts.at(1) == iconsFold)
            slot = Icons;
        else if (parts.size() == 3 && parts.at(1) == remindersFold && kinds.indexOf(parts.at(2)) >= 0)
            slot = Reminders + int(kinds.indexOf(parts.at(2)));
        if (slot == Skip)
            return qMakePair(qsizetype(-1), slot);
        const QString dayFold = parts.at(0).toString();
        auto day = byDay.constFind(dayFold);
        if (day == byDay.cend()) {
            day = byDay.insert(dayFold, days.size());
            days.append(StoredDay{spelling.value(dayFold, dayFold), {}, {}, {}, {}});
            dayFolds << dayFold;
        }
        return qMakePair(*day, slot);
    };
    store.visitValuesBelow(kStoreRoot + kEvents, [&](int key, const QString& keyFold, const QString& name,
                                                     const QString& text) {
        if (key == targets.size())
            targets.append(targetOf(keyFold));
        const auto [index, slot] = targets.value(key, qMakePair(qsizetype(-1), int(Skip)));
        if (slot == Skip)
            return;
        StoredDay& day = days[index];
        if (slot == Events)
            day.events.append({name, text});
        else if (slot == Locations)
            day.locations.insert(name.toCaseFolded(), text);
        else if (slot == Icons)
            day.icons.insert(name.toCaseFolded(), text);
        else
            day.reminders[size_t(slot - Reminders)].insert(name.toCaseFolded(), text);
    });
    if (eventCount) {
        qsizetype count = 0;
        for (const StoredDay& day : days)
            count += day.events.size();
        eventCount(count);
    }
    // The days in the order the calendar lists its keys.
    QList<qsizetype> order(days.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return dayFolds.at(a) < dayFolds.at(b); });
    for (qsizetype i : order)
        visit(days.at(i));
}

struct BatchWriter::Impl
{
    enum Slot { DayKey, Events, Locations, Icons, Reminders, SlotCount = Reminders + 4 };
    using Texts = std::array<QString, SlotCount>; // what the day holds for one time, by slot
    struct Day
    {
        QString path;
        std::array<std::optional<SettingsStore::Key>, SlotCount> keys;
        QHash<QString, Texts> had; // by folded time name
        QString calIndex;          // the day's icon as last written here
        std::bitset<24 * 60> taken;   // minutes this batch has written
        std::bitset<24 * 60> blocked; // minutes holding another stored event
    };

    Impl() : store(SettingsStore::instance()), kinds(reminderKinds())
    {
        for (int slot = Events; slot < SlotCount; ++slot)
            slotOf.insert(subkey(slot).toCaseFolded(), slot);
    }

    bool write(const EventRow& row)
    {
        Day& day = dayOf(row.dayKey);
        QString time = row.timeName;
        int minute = minuteOf(time);
        if (minute >= 0 && day.taken[size_t(minute)]) {
            // Another event of the batch has this date and time: the next free minute.
            minute = freeMinute(day, minute, row.description);
            if (minute < 0) {
                ++noRoom;
                return true;
            }
            time = timeName(minute);
            ++moved;
        }
        if (minute >= 0)
            day.taken.set(size_t(minute));
        ++written;
        Texts& had = day.had[time.toCaseFolded()];
        if (!had[Events].isEmpty())
            ++replaced;
        // The editor leaves a "Locations" key even when no event has a location.
        bool ok = key(day, Locations).isValid() && set(day, Events, time, had, row.description)
            && set(day, Locations, time, had, row.location);
        const QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
        for (int i = 0; i < 4 && ok; ++i)
            ok = set(day, Reminders + i, time, had, *flags[i] == QLatin1String("Yes") ? *flags[i] : QString());
        const QString icon = row.iconIndex != 0 ? QString::number(row.iconIndex) : QString();
        ok = ok && set(day, Icons, time, had, icon);
        if (ok && !icon.isEmpty() && icon != day.calIndex) {
            ok = store.writeValue(key(day, DayKey), kCalIndex, icon);
            day.calIndex = icon;
        }
        return ok;
    }

    int minuteOf(const QString& name)
    {
        auto it = minutes.constFind(name);
        if (it == minutes.constEnd()) {
            const auto t = DateFormats::parseTime(name);
            it = minutes.insert(name, t ? t->hour() * 60 + t->minute() : -1);
        }
        return *it;
    }

    // The minute's time name, made once: a batch asks for few.
    const QString& timeName(int minute)
    {
        auto it = timeNames.constFind(minute);
        if (it == timeNames.constEnd())
            it = timeNames.insert(minute, DateFormats::format(QStringLiteral("t"),
                                                              QDateTime(QDate(2000, 1, 1),
                                                                        QTime(minute / 60, minute % 60), Qt::UTC)));
        return *it;
    }

    // The first minute after the taken one (then from midnight on) that no
    // event of the batch holds and where the store has no other event: an
    // event of an earlier import of the same file is taken again.
    int freeMinute(Day& day, int taken, const QString& description)
    {
        for (int step = 1; step < 24 * 60; ++step) {
            const int m = (taken + step) % (24 * 60);
            if (day.taken[size_t(m)] || day.blocked[size_t(m)])
                continue;
            const auto had = day.had.constFind(timeName(m).toCaseFolded());
            if (had == day.had.constEnd() || (*had)[Events].isEmpty() || (*had)[Events] == description)
                return m;
            day.blocked.set(size_t(m));
        }
        return -1;
    }

    QString subkey(int slot) const
    {
        if (slot == Events)
            return kEvents;
        if (slot == Locations)
            return kLocations;
        if (slot == Icons)
            return kIcons;
        return kReminders + QLatin1Char('\\') + kinds.at(slot - Reminders);
    }

    Day& dayOf(const QString& dayKey)
    {
        auto at = days.find(dayKey);
        if (at != days.end())
            return *at;
        Day day{kStoreRoot + dayKeyPath(dayKey), {}, {}, {}, {}, {}};
        for (const SettingsStore::FoldedValue& v : store.valuesBelow(day.path)) {
            const int slot = slotOf.value(v.keyFold, -1);
            if (slot >= 0)
                day.had[v.nameFold][size_t(slot)] = v.text;
        }
        return *days.insert(dayKey, std::move(day));
    }

    SettingsStore::Key key(Day& day, int slot)
    {
        std::optional<SettingsStore::Key>& k = day.keys[size_t(slot)];
        if (!k || !k->isValid())
            k = store.openKey(slot == DayKey ? day.path : day.path + QLatin1Char('\\') + subkey(slot), true);
        return *k;
    }

    // Stored texts are never empty: an empty one is a value the day lacks.
    bool set(Day& day, int slot, const QString& name, Texts& had, const QString& text)
    {
        QString& held = had[size_t(slot)];
        if (held == text)
            return true;
        held = text;
        return text.isEmpty() ? store.removeValue(key(day, slot), name) : store.writeValue(key(day, slot), name, text);
    }

    SettingsStore& store;
    const QStringList& kinds;
    QHash<QString, int> slotOf; // by the subkey's folded path below the day
    QHash<QString, Day> days;
    QHash<QString, int> minutes; // by time name; -1 when it is not a time
    QHash<int, QString> timeNames; // by minute of the day
    int written = 0;
    int replaced = 0;
    int moved = 0;
    int noRoom = 0;
};

BatchWriter::BatchWriter() : d(std::make_unique<Impl>()) {}

BatchWriter::~BatchWriter() = default;

bool BatchWriter::write(const EventRow& row)
{
    return d->write(row);
}

int BatchWriter::written() const
{
    return d->written;
}

int BatchWriter::replaced() const
{
    return d->replaced;
}

int BatchWriter::moved() const
{
    return d->moved;
}

int BatchWriter::noRoom() const
{
    return d->noRoom;
}

} // namespace EventStore
