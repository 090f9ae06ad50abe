/*
 * Turns the bytes of a text file into a QString or UTF-8 bytes, trying UTF-8 first and rereading
 * everything as Windows-1252 if that fails.
 */
#include "common/TextCodec.h"

#include <QStringDecoder>

namespace {

// Windows-1252 in 0x80..0x9F; the five unassigned bytes keep their C1 codes.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

namespace TextCodec {

QString decodeWindows1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (const char c : bytes) {
        // Outside 0x80..0x9F a Windows-1252 byte equals its Unicode code point; inside, 0x80 takes
        // entry 0, U+20AC.
        const auto b = static_cast<unsigned char>(c);
        *d++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // The decoder converts when its result is assigned to a QString, so the error state can only
    // be asked after that.
    if (utf8.hasError())
        return decodeWindows1252(bytes);
    return text;
}

QByteArray toUtf8(const QByteArray& bytes)
{
    if (!bytes.isValidUtf8())
        return decodeWindows1252(bytes).toUtf8();
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}

} // namespace TextCodec
