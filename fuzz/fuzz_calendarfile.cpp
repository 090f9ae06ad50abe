// libFuzzer target for the calendar file reader: any bytes must give the key
// blocks below the target or a reason, never a crash, a hang or a leak. The
// store is not touched (parse only; apply writes what parse gave).
#include "common/CalendarFile.h"
#include "common/Settings.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString target = kStoreRoot + QStringLiteral("Events");
    QList<CalendarFile::KeyBlock> blocks;
    QString error;
    CalendarFile::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), target, &blocks,
                        &error);
    return 0;
}
