// libFuzzer target for the iCalendar reader: any bytes must give a plan or a
// reason, never a crash, a hang or a leak. The store is not touched.
#include "calendar/ICalendar.h"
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
    ICalendar::ImportPlan plan;
    QString error;
    ICalendar::read(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &plan, &error);
    return 0;
}
