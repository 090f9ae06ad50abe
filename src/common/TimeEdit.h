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

    static std::optional<QTime> readTime(const QString& text, const FormatSettings& fs = DateFormats::current());

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tidyText();
};
