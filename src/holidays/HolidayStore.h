#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

// The holidays of the settings store: one key per year below "Holidays",
// one subkey per date ("m/d" with the user's date separator), the text as
// that subkey's default value. At most one holiday per date; nothing recurs.
namespace HolidayStore {

struct Holiday
{
    QDate date;
    QString text;
    bool operator==(const Holiday& o) const { return date == o.date && text == o.text; }
};

// The store path of a date's holiday ("Holidays\" + "yyyy\m/d").
QString keyPath(const QDate& date);
// The date's holiday text, or "".
QString text(const QDate& date);

// A year's holidays in date order (the store's order among equal dates).
// Subkeys whose names do not read as a month and day of the year are left out.
QList<Holiday> year(int year);

// Writes (or replaces) the holiday of a date. False when the store refused it.
bool write(const QDate& date, const QString& text);
// Writes (or replaces) the holidays, in one transaction.
bool writeAll(const QList<Holiday>& holidays);

// Every holiday with a text, year by year in the store's order, in one read
// of the store. Subkeys whose names do not read as a date are left out.
void visitAll(const std::function<void(const Holiday&)>& visit);

// Rewrites a whole year from the holidays given, in one transaction: the
// year's other holidays are deleted, and the year's key too when none is left.
// Subkeys that do not read as a date are kept as they are.
bool rewriteYear(int year, const QList<Holiday>& holidays);

// Deletes a holiday as a list showed it: only while its date still holds
// that text, so a holiday changed or added elsewhere since stays. The year's
// key goes when nothing is left in it. False when the store refused it.
bool remove(const Holiday& holiday);

// The holiday of each date of a year copied to the same month and day of the
// next year; 29 February is left out where the next year has none.
struct Copy
{
    Holiday from;
    QDate to;
    QString existing; // the next year's holiday on that date, or ""
};
QList<Copy> copiesToNextYear(int year);
// Writes the copies in one transaction.
bool writeCopies(const QList<Copy>& copies);

} // namespace HolidayStore
