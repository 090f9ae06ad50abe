#pragma once

#include <QDate>
#include <QTemporaryDir>

// A fresh CHRONVALE_HOME whose store holds 100,000 events over thirty years
// from 1 January 1996, all four key forms mixed, with day colours, day icons
// and holidays, under United States formats.
class LargeCalendar
{
public:
    LargeCalendar();
    static QDate firstDay() { return QDate(1996, 1, 1); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
