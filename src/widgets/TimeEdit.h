#pragma once

#include "common/DateFormats.h"

#include <QLineEdit>
#include <QTime>

#include <optional>

// A clock-time field of hours and minutes in the user's short time format.
// With a 12-hour format a time typed without an AM or PM mark is taken as PM.
// ":" types the time separator.
class TimeEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TimeEdit(QWidget* parent = nullptr);
    ~TimeEdit() override;

    std::optional<QTime> time() const;
    void setTime(const QTime& time);

    // With this on, a time separator typed alone reads as the program clock's now.
    void setNowShortcut(bool on) { m_nowShortcut = on; }

    static std::optional<QTime> readTime(const QString& text, const FormatSettings& fs = DateFormats::current());

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tidyText();

    bool m_nowShortcut = false;
};
