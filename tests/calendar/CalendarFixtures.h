#pragma once

// Small helpers shared by the calendar window tests: seed events, colours and
// holidays, find grid cells, answer the modal editor.

#include "calendar/CalendarGrid.h"
#include "calendar/EventStore.h"
#include "calendar/Unt_events.h"
#include "calendar/Unt_newevent.h"
#include "common/DateFormats.h"
#include "common/Settings.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QTimer>

#include "holidays/HolidayStore.h"
#include "widgets/DateEdit.h"
#include "widgets/TimeEdit.h"

#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>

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
    WriteSetting(HolidayStore::keyPath(date), QString(), text);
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
inline void sendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, const QPoint& at)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, {});
    QApplication::sendEvent(w, &e);
}

// Keeps what the window starts to drag instead of running the drag, so a
// test can drop it on the grid where it likes.
struct DragRecorder
{
    int drags = 0;
    std::unique_ptr<QMimeData> dragged;

    void attach(Tfrm_Events* w)
    {
        w->dragRunner = [this](QDrag* drag) {
            ++drags;
            dragged = std::make_unique<QMimeData>();
            for (const QString& format : drag->mimeData()->formats())
                dragged->setData(format, drag->mimeData()->data(format));
        };
    }
    void reset()
    {
        drags = 0;
        dragged.reset();
    }
    // Drops what was dragged last on a day's cell; false when the grid refused it.
    bool dropOn(Tfrm_Events* w, const QDate& date)
    {
        int c = 0, r = 0;
        if (!dragged || !findCell(w, date, &c, &r))
            return false;
        const QPoint at = cellCenter(w, c, r);
        QDragEnterEvent enter(at, Qt::CopyAction, dragged.get(), Qt::NoButton, {});
        QApplication::sendEvent(w->Grid1, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, dragged.get(), Qt::NoButton, {});
        QApplication::sendEvent(w->Grid1, &drop);
        return drop.isAccepted();
    }
};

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
