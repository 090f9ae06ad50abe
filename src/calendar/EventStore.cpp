#include "calendar/EventStore.h"

#include "calendar/EventStoreKeys.h"

#include "common/ColorNumbers.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "holidays/HolidayStore.h"

#include <QHash>
#include <QSet>

#include <tuple>

using namespace EventStoreKeys;

namespace {

constexpr KeyForm kAllForms[] = {KeyForm::Day, KeyForm::Weekly, KeyForm::Monthly, KeyForm::Yearly};
constexpr KeyForm kIconForms[] = {KeyForm::Day, KeyForm::Monthly, KeyForm::Yearly};

QString sub(const QString& dayKey, const QString& name)
{
    return EventStore::dayKeyPath(dayKey) + QLatin1Char('\\') + name;
}

QString reminderPath(const QString& dayKey, const QString& kind)
{
    return sub(dayKey, kReminders) + QLatin1Char('\\') + kind;
}

// The first of the forms whose day key holds the value as a number.
template <typename Forms>
std::optional<int> firstNumber(const QDate& date, const Forms& forms, const QString& name)
{
    for (KeyForm form : forms) {
        const QString text = ReadSetting(EventStore::dayKeyPath(EventStore::dayKey(date, form)), name);
        if (text.isEmpty())
            continue;
        if (const auto n = ParseStoredNumber(text))
            return n;
    }
    return std::nullopt;
}

// Removes a value without making its key when the key is missing.
bool clearValue(const QString& path, const QString& name)
{
    SettingsStore& store = SettingsStore::instance();
    const SettingsStore::Key key = store.openKey(kStoreRoot + path, false);
    return !key.isValid() || store.removeValue(key, name);
}

} // namespace

QString keyFormText(KeyForm form)
{
    switch (form) {
    case KeyForm::Day: return QStringLiteral("ddddd");
    case KeyForm::Weekly: return QStringLiteral("ddd");
    case KeyForm::Monthly: return QStringLiteral("d");
    case KeyForm::Yearly: return QStringLiteral("m/d");
    }
    return {};
}

std::optional<KeyForm> keyFormFromText(const QString& text)
{
    for (KeyForm form : kAllForms) {
        if (keyFormText(form) == text)
            return form;
    }
    return std::nullopt;
}

bool EventRow::operator==(const EventRow& o) const
{
    return timeName == o.timeName && description == o.description && location == o.location && dayKey == o.dayKey
        && dayBefore == o.dayBefore && weekBefore == o.weekBefore && twoWeeksBefore == o.twoWeeksBefore
        && monthBefore == o.monthBefore && keyForm == o.keyForm && dateText == o.dateText
        && iconIndex == o.iconIndex;
}

namespace EventStore {

const QStringList& reminderKinds()
{
    static const QStringList kinds = {QStringLiteral("Day Before"), QStringLiteral("Week Before"),
                                      QStringLiteral("2 Weeks Before"), QStringLiteral("Month Before")};
    return kinds;
}

int minutesOf(const QString& timeName)
{
    const auto t = DateFormats::parseTime(timeName);
    return t ? t->hour() * 60 + t->minute() : 24 * 60;
}

QString rootKeyPath()
{
    return kEvents;
}

QString dayKey(const QDate& date, KeyForm form)
{
    return DateFormats::format(keyFormText(form), date);
}

QString dayKeyPath(const QString& dayKey)
{
    return kEvents + QLatin1Char('\\') + dayKey;
}

QList<EventRow> gatherDay(const QDate& date)
{
    QList<EventRow> rows;
    SettingsStore& store = SettingsStore::instance();
    const QString dateText = DateFormats::format(QStringLiteral("ddddd"), date);
    // One read per subkey, then matched by folded time name.
    auto byName = [&store](const QString& path) {
        QHash<QString, QString> map;
        for (const auto& [name, text] : store.values(kStoreRoot + path))
            map.insert(name.toCaseFolded(), text);
        return map;
    };
    for (KeyForm form : kAllForms) {
        const QString key = dayKey(date, form);
        const auto events = store.values(kStoreRoot + sub(key, kEvents));
        if (events.isEmpty())
            continue;
        const auto locations = byName(sub(key, kLocations));
        const auto icons = byName(sub(key, kIcons));
        QList<QHash<QString, QString>> reminders;
        for (const QString& kind : reminderKinds())
            reminders << byName(reminderPath(key, kind));
        for (const auto& [name, description] : events) {
            const QString folded = name.toCaseFolded();
            EventRow row;
            row.timeName = name;
            row.description = description;
            row.location = locations.value(folded);
            row.dayBefore = reminders[0].value(folded);
            row.weekBefore = reminders[1].value(folded);
            row.twoWeeksBefore = reminders[2].value(folded);
            row.monthBefore = reminders[3].value(folded);
            row.dayKey = key;
            row.keyForm = keyFormText(form);
            row.dateText = dateText;
            row.iconIndex = ParseStoredNumber(icons.value(folded)).value_or(0);
            rows << row;
        }
    }
    return rows;
}

QList<QPair<QString, QString>> eventTexts(const QString& dayKey)
{
    return SettingsStore::instance().values(kStoreRoot + sub(dayKey, kEvents));
}

std::optional<int> dayColor(const QDate& date)
{
    return firstNumber(date, kAllForms, kCalColor);
}

std::optional<int> dayIconForPainting(const QDate& date)
{
    return firstNumber(date, kIconForms, kCalIndex);
}

int dayIconForPalette(const QDate& date)
{
    return firstNumber(date, kAllForms, kCalIndex).value_or(0);
}

CellMarks cellMarks(const QDate& date, bool withHoliday)
{
    CellMarks marks;
    marks.color = dayColor(date);
    marks.icon = dayIconForPainting(date);
    if (withHoliday)
        marks.holiday = HolidayStore::text(date);
    return marks;
}

void tidyDay(const QDate& date)
{
    for (KeyForm form : kAllForms)
        DeleteKeyIfEmpty(kStoreRoot + dayKeyPath(dayKey(date, form)));
}

bool setDayColor(const QDate& date, int color)
{
    const QString key = dayKeyPath(dayKey(date, KeyForm::Day));
    SettingsStore::Transaction tx(SettingsStore::instance());
    if (color == ColorNumbers::kWhite) {
        if (!clearValue(key, kCalColor))
            return false;
        tidyDay(date);
    } else if (!WriteSetting(key, kCalColor, QString::number(color))) {
        return false;
    }
    return tx.commit();
}

bool setDayIcon(const QDate& date, int icon)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    for (KeyForm form : kAllForms) {
        const QString key = dayKeyPath(dayKey(date, form));
        const bool ok = form == KeyForm::Day && icon != 0 ? WriteSetting(key, kCalIndex, QString::number(icon))
                                                          : clearValue(key, kCalIndex);
        if (!ok)
            return false;
    }
    tidyDay(date);
    return tx.commit();
}

bool removeDayIcon(const QDate& date)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    for (KeyForm form : kAllForms) {
        if (!clearValue(dayKeyPath(dayKey(date, form)), kCalIndex))
            return false;
    }
    return tx.commit();
}

bool writeDayIndex(const QDate& date, int icon)
{
    return WriteSetting(dayKeyPath(dayKey(date, KeyForm::Day)), kCalIndex, QString::number(icon));
}

QString removeIconQuestion(const QDate& date)
{
    return DateFormats::format(QStringLiteral("dddddd "), date) // the long date in the locale's order
        + QStringLiteral("does not contain any events. Do you want to remove the day's icon also?");
}

namespace {

// The icon a set of rows brings to its day: that of the earliest row with an
// icon, so it never depends on how the list happens to be sorted. Rows at the
// same time go by key form, then by time name.
int iconByTime(const QList<const EventRow*>& rows)
{
    auto order = [](const EventRow* r) {
        return std::tuple(minutesOf(r->timeName), keyFormFromText(r->keyForm).value_or(KeyForm::Yearly),
                          r->timeName);
    };
    const EventRow* chosen = nullptr;
    for (const EventRow* row : rows) {
        if (row->iconIndex > 0 && (!chosen || order(row) < order(chosen)))
            chosen = row;
    }
    return chosen ? chosen->iconIndex : 0;
}

// A row as the write-back files it.
struct FiledRow
{
    const EventRow* row;
    QString key;
    QString time;
};

FiledRow filed(const EventRow& row)
{
    FiledRow f{&row, row.dayKey, row.timeName};
    const auto rowDate = DateFormats::parseDate(row.dateText);
    const auto rowTime = DateFormats::parseTime(row.timeName);
    // A row whose date or time no longer reads (the user changed the formats)
    // is kept under the key it came from rather than dropped.
    if (rowDate && rowTime && keyFormFromText(row.keyForm)) {
        const QDateTime when(*rowDate, *rowTime);
        f.key = DateFormats::format(row.keyForm, when);
        f.time = DateFormats::format(QStringLiteral("t"), when);
    }
    return f;
}

// What a write-back leaves on the date's keys, worked out from the store as
// it is at that moment.
struct DayPlan
{
    QList<FiledRow> filedRows; // pointing into the rows planned
    QHash<QString, int> oldIcons;                  // folded key -> icon it holds now
    QHash<QString, std::pair<QString, int>> keyIcons; // folded key -> key, icon its rows bring
    int keptIcon = -1;
    std::optional<int> storedColor;
    bool keepColor = false;
    int rowsOnDate = 0;
};

QString slotOf(const EventRow& row)
{
    return row.dayKey.toCaseFolded() + QLatin1Char('\\') + row.timeName.toCaseFolded();
}

// The rows to write back. The list the window loaded may be out of date: the
// rows the user left as they were are taken as the store holds them now (or
// dropped when they are gone), a row the user removed or changed gives way
// only while the store still holds it as it was loaded, and rows that
// appeared or changed since the window loaded stay.
QList<EventRow> mergeDayList(const QList<EventRow>& stored, const QList<EventRow>& loaded,
                             const QList<EventRow>& rows)
{
    QList<EventRow> unmatched = loaded; // loaded rows not yet found unchanged in the user's list
    QList<bool> untouched(rows.size(), false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype at = unmatched.indexOf(rows.at(i));
        if (at >= 0) {
            untouched[i] = true;
            unmatched.removeAt(at);
        }
    }
    QSet<QString> untouchedSlots;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (untouched.at(i))
            untouchedSlots.insert(slotOf(rows.at(i)));
    }
    QHash<QString, EventRow> touched; // slot -> the row as loaded
    for (const EventRow& row : unmatched)
        touched.insert(slotOf(row), row);
    QHash<QString, qsizetype> storedBySlot;
    for (qsizetype i = 0; i < stored.size(); ++i)
        storedBySlot.insert(slotOf(stored.at(i)), i);

    // The store's own rows first: where the user's row takes the same place,
    // the later one, the user's, is what lands.
    QList<EventRow> merged;
    for (const EventRow& row : stored) {
        const QString slot = slotOf(row);
        if (untouchedSlots.contains(slot))
            continue; // taken in the user's order below
        if (const auto was = touched.constFind(slot); was != touched.cend() && *was == row)
            continue;
        merged << row;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!untouched.at(i)) {
            merged << rows.at(i);
        } else if (const auto at = storedBySlot.constFind(slotOf(rows.at(i))); at != storedBySlot.cend()) {
            merged << stored.at(*at);
        }
    }
    return merged;
}

DayPlan planDay(const QDate& date, const QList<EventRow>& rows, int releasedIcon)
{
    DayPlan plan;
    const QString k0 = dayKey(date, KeyForm::Day);
    const QString dateText = DateFormats::format(QStringLiteral("ddddd"), date);

    // The icons the date's own keys hold now; an icon an edit took off its
    // event is not the day's to keep.
    for (KeyForm form : kAllForms) {
        const QString key = dayKey(date, form);
        const auto icon = ParseStoredNumber(ReadSetting(dayKeyPath(key), kCalIndex));
        if (icon && (releasedIcon < 1 || *icon != releasedIcon))
            plan.oldIcons.insert(key.toCaseFolded(), *icon);
    }
    for (KeyForm form : kIconForms) {
        if (const auto icon = plan.oldIcons.find(dayKey(date, form).toCaseFolded()); icon != plan.oldIcons.end()) {
            plan.keptIcon = *icon;
            break;
        }
    }
    plan.storedColor = ParseStoredNumber(ReadSetting(dayKeyPath(k0), kCalColor));
    plan.keepColor = plan.storedColor && *plan.storedColor != -1;

    // Where each row goes. Two rows on the same key and time overwrite each
    // other, the later in list order winning, so only the winners count.
    QHash<QString, QHash<QString, int>> byKey; // folded key -> folded time -> index in filedRows
    for (const EventRow& row : rows) {
        plan.filedRows << filed(row);
        byKey[plan.filedRows.last().key.toCaseFolded()][plan.filedRows.last().time.toCaseFolded()] =
            plan.filedRows.size() - 1;
    }
    QList<const EventRow*> onDate; // the date's rows that may give it its icon: never a weekly one
    for (auto key = byKey.cbegin(); key != byKey.cend(); ++key) {
        QList<const EventRow*> winners;
        for (int index : key.value())
            winners << plan.filedRows.at(index).row;
        plan.keyIcons.insert(key.key(), {plan.filedRows.at(*key.value().cbegin()).key, iconByTime(winners)});
        for (const EventRow* row : winners) {
            if (row->dateText == dateText && row->keyForm != keyFormText(KeyForm::Weekly))
                onDate << row;
        }
    }
    for (const EventRow& row : rows) {
        if (row.dateText == dateText)
            ++plan.rowsOnDate;
    }
    if (plan.keptIcon < 1)
        plan.keptIcon = iconByTime(onDate);
    return plan;
}

} // namespace

bool saveDayList(const QDate& date, const QList<EventRow>& loaded, const QList<EventRow>& rows,
                 const std::function<bool()>& askRemoveIcon, int releasedIcon)
{
    // Decide the question before the store is locked for writing: the user
    // may take a while to answer, and nothing has changed yet.
    bool removeIcon = false;
    {
        const QList<EventRow> merged = mergeDayList(gatherDay(date), loaded, rows);
        const DayPlan first = planDay(date, merged, releasedIcon);
        if (first.rowsOnDate == 0 && first.keptIcon > 0 && askRemoveIcon)
            removeIcon = askRemoveIcon();
    }

    SettingsStore& store = SettingsStore::instance();
    SettingsStore::Transaction tx(store);
    // Read again under the write lock: another window or process may have
    // changed the day while the question was open.
    const QList<EventRow> merged = mergeDayList(gatherDay(date), loaded, rows);
    DayPlan plan = planDay(date, merged, releasedIcon);
    if (plan.rowsOnDate == 0 && plan.keptIcon > 0 && removeIcon) {
        plan.keptIcon = 0;
        plan.keepColor = false;
    }
    for (KeyForm form : {KeyForm::Day, KeyForm::Weekly, KeyForm::Yearly, KeyForm::Monthly}) {
        if (!store.removeKeyTree(kStoreRoot + dayKeyPath(dayKey(date, form))))
            return false;
    }
    for (const FiledRow& f : plan.filedRows) {
        const EventRow& row = *f.row;
        const bool ok = WriteSetting(sub(f.key, kEvents), f.time, row.description)
            && WriteSetting(sub(f.key, kLocations), f.time, row.location)
            && WriteSetting(sub(f.key, kIcons), f.time, QString::number(row.iconIndex))
            && WriteSetting(reminderPath(f.key, reminderKinds()[0]), f.time, row.dayBefore)
            && WriteSetting(reminderPath(f.key, reminderKinds()[1]), f.time, row.weekBefore)
            && WriteSetting(reminderPath(f.key, reminderKinds()[2]), f.time, row.twoWeeksBefore)
            && WriteSetting(reminderPath(f.key, reminderKinds()[3]), f.time, row.monthBefore);
        if (!ok)
            return false;
    }
    // A key whose rows bring an icon shows it; one whose rows bring none keeps
    // the icon it had (another date's keys were never deleted).
    for (auto key = plan.keyIcons.cbegin(); key != plan.keyIcons.cend(); ++key) {
        const auto& [name, rowsIcon] = key.value();
        const int icon = rowsIcon > 0 ? rowsIcon : plan.oldIcons.value(key.key(), 0);
        if (icon > 0 && !WriteSetting(dayKeyPath(name), kCalIndex, QString::number(icon)))
            return false;
    }
    const QString k0 = dayKey(date, KeyForm::Day);
    if (plan.keptIcon > 0 && !WriteSetting(dayKeyPath(k0), kCalIndex, QString::number(plan.keptIcon)))
        return false;
    // Every stored colour is kept, black and system colours included.
    if (plan.keepColor && !WriteSetting(dayKeyPath(k0), kCalColor, QString::number(*plan.storedColor)))
        return false;
    return tx.commit();
}

QString notSavedMessage()
{
    return QStringLiteral("The calendar could not be saved, so this change is not kept. "
                          "Make sure the disk is not full or write protected, then try again.");
}

QString eventDescription(const QString& dayKey, const QString& timeName)
{
    return ReadSetting(sub(dayKey, kEvents), timeName);
}

bool writeNewEvent(const EventRow& row)
{
    const QString& key = row.dayKey;
    const QString& time = row.timeName;
    SettingsStore& store = SettingsStore::instance();
    SettingsStore::Transaction tx(store);
    if (!WriteSetting(sub(key, kEvents), time, row.description) || !WriteSetting(sub(key, kLocations), time, row.location))
        return false;
    // A replaced event's own reminders and icon go with it; only what the new
    // one sets is written, and no empty keys are made for the rest.
    auto clear = [&store, &time](const QString& path) {
        const SettingsStore::Key k = store.openKey(kStoreRoot + path, false);
        return !k.isValid() || store.removeValue(k, time);
    };
    const QString* flags[] = {&row.dayBefore, &row.weekBefore, &row.twoWeeksBefore, &row.monthBefore};
    for (int i = 0; i < 4; ++i) {
        const QString path = reminderPath(key, reminderKinds()[i]);
        if (!(*flags[i] == QLatin1String("Yes") ? WriteSetting(path, time, *flags[i]) : clear(path)))
            return false;
    }
    if (row.iconIndex != 0) {
        const QString icon = QString::number(row.iconIndex);
        if (!WriteSetting(sub(key, kIcons), time, icon) || !WriteSetting(dayKeyPath(key), kCalIndex, icon))
            return false;
    } else if (!clear(sub(key, kIcons))) {
        return false;
    }
    return tx.commit();
}

bool clearAll()
{
    SettingsStore& store = SettingsStore::instance();
    // A refused delete must not look like an empty calendar.
    return store.removeKeyTree(kStoreRoot + kEvents) || !store.openKey(kStoreRoot + kEvents, false).isValid();
}

QList<DueReminder> remindersSet(const QDate& date, const QString& kind)
{
    QList<DueReminder> found;
    SettingsStore& store = SettingsStore::instance();
    for (KeyForm form : kAllForms) {
        const QString key = dayKey(date, form);
        for (const auto& [name, text] : store.values(kStoreRoot + reminderPath(key, kind))) {
            if (text == QLatin1String("Yes"))
                found << DueReminder{key, name, eventDescription(key, name)};
        }
    }
    return found;
}

} // namespace EventStore
