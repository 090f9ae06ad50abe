#pragma once

#include "common/DateFormats.h"

#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

// A date field: a line edit holding the date in the user's short date format,
// with a drop-down month calendar. A typed two-digit year falls in the
// program's sliding window around the clock's today unless set otherwise;
// month and day must be given. "/" types the date separator.
class DateEdit : public QWidget
{
    Q_OBJECT

public:
    explicit DateEdit(QWidget* parent = nullptr);
    ~DateEdit() override;

    QString text() const;
    void setText(const QString& text);
    // The date the text reads as, or nothing.
    std::optional<QDate> date() const;
    void setDate(const QDate& date);

    static YearWindow yearWindow() { return DateFormats::yearWindow(); }
    static std::optional<QDate> readDate(const QString& text, const FormatSettings& fs = DateFormats::current());
    // The first year of the hundred years a typed two-digit year falls in.
    void setTwoDigitYearStart(int year) { m_window = YearWindow::startingAt(year); }
    // With this on, a date separator typed alone reads as the program clock's today.
    void setTodayShortcut(bool on) { m_todayShortcut = on; }

    QLineEdit* lineEdit() const { return m_edit; }
    // The drop-down calendar, created at its first use.
    QCalendarWidget* calendar();
    void showCalendar();
    void hideCalendar();

signals:
    void editingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tidyText();
    void calendarChosen(const QDate& date);

    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    YearWindow m_window = yearWindow();
    bool m_todayShortcut = false;
};
