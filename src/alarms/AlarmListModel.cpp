/*
 * Turns a list of stored alarms into a read-only table of four columns. setAlarms does the costly
 * work once per reload, preparing a caption and a one-line description for each row, so that
 * data() only picks ready values while a view paints or sorts. Two extra roles hand back the store
 * key and the stored time name, with which a row's alarm can be found in the store again.
 */
#include "alarms/AlarmListModel.h"

#include "common/DateFormats.h"
#include "common/TextWrap.h"

#include <QHash>

AlarmListModel::AlarmListModel(QObject* parent)
    : QAbstractTableModel(parent), m_icon(QStringLiteral(":/icons/alarms.png"))
{
}

void AlarmListModel::setAlarms(QList<StoredAlarm> alarms)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(alarms.size());
    // Many alarms share a time name: each is read and written again once.
    QHash<QString, QString> captions;
    // The loop variable is not const because each alarm is moved out of the list into its row.
    for (StoredAlarm& a : alarms) {
        auto cached = captions.constFind(a.timeName);
        if (cached == captions.constEnd()) {
            // A name that does not read as a time is shown as it is stored.
            const auto t = DateFormats::parseTime(a.timeName);
            cached = captions.insert(a.timeName, t ? DateFormats::format(QStringLiteral("t"),
                                                                         QDateTime(QDate(2000, 1, 1), *t))
                                                   : a.timeName);
        }
        // This must come before the append, which moves the alarm away and would leave no
        // description to read.
        QString description = TextWrap::oneLine(a.value.description);
        m_rows.append({std::move(a), *cached, std::move(description)});
    }
    endResetModel();
}

int AlarmListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children. Qt expects zero for
    // them here and in columnCount.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AlarmListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case 0:
            return r.caption;
        case 1:
            return r.alarm.daily ? QStringLiteral("Daily") : r.alarm.dateKey;
        // Without a separator the cell holds no value at all, which differs from the empty text of
        // an alarm whose description is blank.
        case 2:
            return r.alarm.value.hasSeparator ? QVariant(r.description) : QVariant();
        case 3:
            return r.alarm.value.hasSeparator ? QVariant(r.alarm.value.soundFile) : QVariant();
        }
        return {};
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(m_icon) : QVariant();
    case KeyRole:
        return r.alarm.key();
    // This is the name as stored, not the caption: the caption is formatted anew and may differ
    // from the value name in the store.
    case TimeNameRole:
        return r.alarm.timeName;
    default:
        return {};
    }
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList headers = {QStringLiteral("Time"), QStringLiteral("Date"), QStringLiteral("Description"),
                                        QStringLiteral("Alarm Sound")};
    // value() gives an empty string for a section outside the four headers, where at() would
    // assert.
    return headers.value(section);
}
