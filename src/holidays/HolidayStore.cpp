#include "holidays/HolidayStore.h"

#include "common/DateFormats.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"

#include <algorithm>

namespace HolidayStore {

namespace {

QString yearPath(int year)
{
    return kStoreRoot + QStringLiteral("Holidays\\") + QString::number(year);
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
    return QDate(year, month, day);
}

} // namespace

QString keyPath(const QDate& date)
{
    return QStringLiteral("Holidays\\") + DateFormats::format(QStringLiteral("yyyy\\m/d"), date);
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
    std::stable_sort(list.begin(), list.end(), [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
    return list;
}

bool write(const QDate& date, const QString& text)
{
    return WriteSetting(keyPath(date), QString(), text);
}

bool rewriteYear(int y, const QList<Holiday>& holidays)
{
    SettingsStore& store = SettingsStore::instance();
    const QString path = yearPath(y);
    // Keys the list cannot show are not the list's to drop.
    QList<QPair<QString, QString>> unread;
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
        if (!k.isValid() || (!text.isEmpty() && !store.writeValue(k, QString(), text)))
            return false;
    }
    for (const Holiday& h : holidays) {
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
    if (!key.isValid())
        return tx.commit();
    for (const QString& name : store.subkeyNames(key)) {
        const QString sub = path + QLatin1Char('\\') + name;
        if (dateOfName(y, name) == holiday.date && store.read(sub, QString()) == holiday.text
            && !store.removeKeyTree(sub))
            return false;
    }
    if (!store.hasSubkeys(key) && !store.hasValues(key) && !store.removeKeyIfEmpty(key))
        return false;
    return tx.commit();
}

QList<Copy> copiesToNextYear(int y)
{
    QList<Copy> copies;
    for (const Holiday& h : year(y)) {
        const QDate to(y + 1, h.date.month(), h.date.day());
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
