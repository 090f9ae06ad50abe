#pragma once

// Small helpers shared by the calendar window tests: seed events, colours and
// holidays, find grid cells, answer the modal editor.

#include "calendar/CalendarGrid.h"
#include "calendar/EventStore.h"
#include "calendar/Unt_events.h"
#include "calendar/Unt_newevent.h"
#include "common/DateFormats.h"
#include "common/Settings.h"

#include <QFile>
#include <QImage>
#include <QPoint>
#include <QTimer>

#include "common/DateEdit.h"
#include "common/TimeEdit.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace fixtures {

inline EventRow eventRow(const QDate& date, const QString& time, const QString& description,
                         const QString& form = QStringLiteral("ddddd"), int icon = 0)
{
    EventRow r;
    r.timeName = time;
    r.description = description;
    r.keyForm = form;
    r.dayKey = EventStore::dayKey(date, *keyFormFromText(form));
    r.dateText = DateFormats::format(QStringLiteral("ddddd"), date);
    r.iconIndex = icon;
    return r;
}

inline void addEvent(const QDate& date, const QString& time, const QString& description,
                     const QString& form = QStringLiteral("ddddd"), int icon = 0)
{
    EventStore::writeNewEvent(eventRow(date, time, description, form, icon));
}

inline void setHoliday(const QDate& date, const QString& text)
{
    WriteSetting(EventStore::holidayKeyPath(date), QString(), text);
}

// The body cell showing a date in the window's shown month layout.
inline bool findCell(Tfrm_Events* w, const QDate& date, int* column, int* row)
{
    for (int r = 1; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            if (w->CellDate(c, r).date == date) {
                *column = c;
                *row = r;
                return true;
            }
        }
    }
    return false;
}

inline QPoint cellCenter(Tfrm_Events* w, int column, int row)
{
    return w->Grid1->cellRect(column, row).center();
}

// Runs act on the editor once its modal loop runs. act must close it.
inline void whenEditorOpens(std::function<void(Tfrm_NewEvent*)> act)
{
    QTimer::singleShot(0, [act] {
        if (frm_NewEvent)
            act(frm_NewEvent);
    });
}

// A 16 x 16 icon file of one colour.
inline void writeIcon(const QString& folder, int number, const QColor& color)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    image.save(folder + QStringLiteral("/Image%1.bmp").arg(number), "BMP");
}

// A help file for ShowHelp to find; its content does not matter here.
inline void writeHelpFile(const QString& home)
{
    QFile file(home + QStringLiteral("/chronvale.hlp"));
    if (file.open(QIODevice::WriteOnly))
        file.write("help");
}

} // namespace fixtures
