// libFuzzer target for the iCalendar reader: any bytes must give a plan or a
// reason, never a crash, a hang or a leak. The store is not touched. The same
// bytes go to the reader of one server object, and an edit of what it reads.
#include "calendar/ICalendar.h"
#include "calendar/ICalendarResource.h"
#include "common/Clock.h"
#include "common/DateFormats.h"

#include <QLocale>

#include <cstdint>
#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        DateFormats::setCurrent(FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
        Clock::setSource([] { return QDateTime(QDate(2003, 1, 14), QTime(10, 0)); });
        return true;
    }();
    (void)ready;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    ICalendar::ImportPlan plan;
    QString error;
    ICalendar::read(bytes, &plan, &error);
    if (const auto event = ICalendarResource::read(bytes, &error)) {
        EventRow after = event->row;
        after.description += QStringLiteral(" x");
        after.timeName = QStringLiteral("7:45 PM");
        after.weekBefore = after.weekBefore.isEmpty() ? QStringLiteral("Yes") : QString();
        ICalendarResource::applyEdit(bytes, *event, after);
    }
    return 0;
}
