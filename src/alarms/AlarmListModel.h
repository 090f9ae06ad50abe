#pragma once

#include "alarms/AlarmStore.h"

#include <QAbstractTableModel>
#include <QIcon>

// The Alarm Manager's rows: Time, Date, Description, Alarm Sound. A value
// without "|" has only the first two cells. A model rather than one item per
// row keeps a reload of thousands of alarms quick.
class AlarmListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole, TimeNameRole };

    explicit AlarmListModel(QObject* parent = nullptr);

    // Replaces every row; the captions are the time names written again with "t".
    void setAlarms(QList<StoredAlarm> alarms);
    const StoredAlarm& alarm(int row) const { return m_rows.at(row).alarm; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        StoredAlarm alarm;
        QString caption;
        QString description; // on one line
    };
    QList<Row> m_rows;
    QIcon m_icon;
};
