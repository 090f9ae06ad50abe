/*
 * Reads and writes the holidays as keys of the settings store, turning dates into key names and
 * names back into dates. The paths have two forms: keyPath is relative and goes to ReadSetting and
 * WriteSetting, while yearPath starts at kStoreRoot and goes to the store directly. Operations
 * that change several keys open a transaction and commit as their last step, so a failure on the
 * way returns false before the commit.
 */
#include "holidays/HolidayStore.h"

#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <algorithm>
#include <optional>

namespace HolidayStore {

namespace {

const QString kHolidays = QStringLiteral("Holidays");

QString yearPath(int year)
{
    return kStoreRoot + kHolidays + QLatin1Char('\\') + QString::number(year);
}

// "2003\12/25" below "Holidays": the year, then month and day.
std::optional<QDate> dateOfPath(const QString& relativePath)
{
    const QStringList parts = relativePath.split(QLatin1Char('\\'));
    // A year's own key, such as "2003", has one part only and is passed over here.
    if (parts.size() != 2)
        return std::nullopt;
    const QStringList md = parts.at(1).split(DateFormats::current().dateSeparator);
    if (md.size() != 2)
        return std::nullopt;
    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const QDate date(parts.at(0).toInt(&okYear), md.at(0).toInt(&okMonth), md.at(1).toInt(&okDay));
    if (!okYear || !okMonth || !okDay || !date.isValid())
        return std::nullopt;
    return date;
}

// "12/25" split at the first date separator, as a date of the year.
QDate dateOfName(int year, const QString& name)
{
    const int at = name.indexOf(DateFormats::current().dateSeparator);
    if (at < 0)
        return {};
    bool okMonth = false, okDay = false;
    const int month = name.left(at).toInt(&okMonth);
    const int day = name.mid(at + 1).toInt(&okDay);
    if (!okMonth || !okDay)
        return {};
    // An impossible day such as 2/30 gives an invalid date, which callers treat like a name that
    // is no date.
    return QDate(year, month, day);
}

} // namespace

QString keyPath(const QDate& date)
{
    return kHolidays + QLatin1Char('\\') + DateFormats::format(QStringLiteral("yyyy\\m/d"), date);
}

QString text(const QDate& date)
{
    return ReadSetting(keyPath(date), QString());
}

QList<Holiday> year(int y)
{
    SettingsStore& store = SettingsStore::instance();
    QList<Holiday> list;
    const QString path = yearPath(y);
    const SettingsStore::Key key = store.openKey(path, false);
    if (!key.isValid())
        return list;
    for (const QString& name : store.subkeyNames(key)) {
        const QDate date = dateOfName(y, name);
        if (date.isValid())
            list.append({date, store.read(path + QLatin1Char('\\') + name, QString())});
    }
    // Names such as "1/5" and "01/5" both read as 5 January; a stable sort leaves them in the
    // store's order.
    std::stable_sort(list.begin(), list.end(), [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
    return list;
}

bool write(const QDate& date, const QString& text)
{
    return WriteSetting(keyPath(date), QString(), text);
}

bool writeAll(const QList<Holiday>& holidays)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    for (const Holiday& h : holidays) {
        if (!write(h.date, h.text))
            return false;
    }
    return tx.commit();
}

void visitAll(const std::function<void(const Holiday&)>& visit)
{
    for (const SettingsStore::TreeKey& k : SettingsStore::instance().readTree(kStoreRoot + kHolidays)) {
        QString text;
        for (const auto& v : k.values) {
            // The value with the empty name is the key's default value, where write puts the text.
            if (v.first.isEmpty())
                text = v.second;
        }
        const auto date = dateOfPath(k.relativePath);
        if (text.isEmpty() || !date)
            continue;
        visit({*date, text});
    }
}

bool rewriteYear(int y, const QList<Holiday>& holidays)
{
    SettingsStore& store = SettingsStore::instance();
    const QString path = yearPath(y);
    // Keys the list cannot show are not the list's to drop.
    QList<QPair<QString, QString>> unread;
    // These must be collected before removeKeyTree, which takes them away with the rest of the
    // year.
    const SettingsStore::Key key = store.openKey(path, false);
    if (key.isValid()) {
        for (const QString& name : store.subkeyNames(key)) {
            if (!dateOfName(y, name).isValid())
                unread.append({name, store.read(path + QLatin1Char('\\') + name, QString())});
        }
    }
    SettingsStore::Transaction tx(store);
    if (!store.removeKeyTree(path))
        return false;
    for (const auto& [name, text] : unread) {
        const SettingsStore::Key k = store.openKey(path + QLatin1Char('\\') + name, true);
        // Opening with true has already made the key, so an empty text needs no value.
        if (!k.isValid() || (!text.isEmpty() && !store.writeValue(k, QString(), text)))
            return false;
    }
    for (const Holiday& h : holidays) {
        // One holiday of another year stops the whole rewrite, since its key would lie outside the
        // year just removed.
        if (h.date.year() != y || !write(h.date, h.text))
            return false;
    }
    return tx.commit();
}

bool remove(const Holiday& holiday)
{
    SettingsStore& store = SettingsStore::instance();
    const int y = holiday.date.year();
    const QString path = yearPath(y);
    SettingsStore::Transaction tx(store);
    const SettingsStore::Key key = store.openKey(path, false);
    // No key for the year means nothing to delete, which is no failure.
    if (!key.isValid())
        return tx.commit();
    for (const QString& name : store.subkeyNames(key)) {
        const QString sub = path + QLatin1Char('\\') + name;
        // The conditions run in order: the subkey is removed only if date and text both match, and
        // false is returned only if that removal fails.
        if (dateOfName(y, name) == holiday.date && store.read(sub, QString()) == holiday.text
            && !store.removeKeyTree(sub))
            return false;
    }
    // The same pattern: the year's key is removed only when it has neither subkeys nor values
    // left.
    if (!store.hasSubkeys(key) && !store.hasValues(key) && !store.removeKeyIfEmpty(key))
        return false;
    return tx.commit();
}

QList<Copy> copiesToNextYear(int y)
{
    QList<Copy> copies;
    for (const Holiday& h : year(y)) {
        const QDate to(y + 1, h.date.month(), h.date.day());
        // From 2024 to 2025, 29 February gives an invalid date and is skipped; the others carry
        // along the text now on the target date, for the caller to compare.
        if (to.isValid())
            copies.append({h, to, text(to)});
    }
    return copies;
}

bool writeCopies(const QList<Copy>& copies)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    for (const Copy& c : copies) {
        if (!write(c.to, c.from.text))
            return false;
    }
    return tx.commit();
}

} // namespace HolidayStore
