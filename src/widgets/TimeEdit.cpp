/*
 * Turns typed text into a QTime and writes it back in the user's short time format. When editing
 * finishes, tidyText reads the field through time(), which answers the lone-separator shortcut
 * itself and hands other text to readTime, and then setTime rewrites the field. Text that gives no
 * time stays as typed.
 */
#include "widgets/TimeEdit.h"

#include "common/Clock.h"

#include <QKeyEvent>

namespace {

bool usesTwelveHours(const FormatSettings& fs)
{
    const QString f = fs.shortTimeFormat.toLower();
    return f.contains(QLatin1String("ampm")) || f.contains(QLatin1String("am/pm")) || f.contains(QLatin1String("a/p"));
}

bool hasHalfMark(const QString& text, const FormatSettings& fs)
{
    // An empty mark is skipped because every string contains the empty string, so it would make
    // unmarked text count as marked.
    for (const QString& mark : {fs.amText, fs.pmText, QStringLiteral("AM"), QStringLiteral("PM")}) {
        if (!mark.isEmpty() && text.contains(mark, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

TimeEdit::TimeEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, &TimeEdit::tidyText);
}

TimeEdit::~TimeEdit()
{
    // Losing the focus while the base class tears the field down must not
    // reach tidyText on a half-destroyed object.
    disconnect(this, &QLineEdit::editingFinished, this, &TimeEdit::tidyText);
}

std::optional<QTime> TimeEdit::readTime(const QString& text, const FormatSettings& fs)
{
    auto t = DateFormats::parseTime(text, fs);
    if (!t)
        return std::nullopt;
    QTime time(t->hour(), t->minute()); // hours and minutes only
    // The field defaults to PM: "2:30" in a 12-hour format is 2:30 PM.
    if (usesTwelveHours(fs) && !hasHalfMark(text, fs) && time.hour() >= 1 && time.hour() < 12)
        time = time.addSecs(12 * 3600);
    // An unmarked 11:15 has become 23:15 here, while an hour of 12, 0 or 14 is outside the shifted
    // range and stays.
    return time;
}

std::optional<QTime> TimeEdit::time() const
{
    const QString t = text().trimmed();
    if (m_nowShortcut
        && (t == QLatin1String(":") || (t.size() == 1 && t.front() == DateFormats::current().timeSeparator))) {
        const QTime now = Clock::now().time();
        return QTime(now.hour(), now.minute());
    }
    return readTime(text());
}

void TimeEdit::setTime(const QTime& time)
{
    // The date is a filler, since "t" formats just the time part.
    setText(DateFormats::format(QStringLiteral("t"), QDateTime(QDate(2000, 1, 1), time)));
}

void TimeEdit::tidyText()
{
    if (const auto t = time())
        setTime(*t);
}

void TimeEdit::keyPressEvent(QKeyEvent* event)
{
    const QChar sep = DateFormats::current().timeSeparator;
    if (event->text() == QLatin1String(":") && sep != QLatin1Char(':')) {
        insert(QString(sep));
        return;
    }
    QLineEdit::keyPressEvent(event);
}
