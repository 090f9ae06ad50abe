#pragma once

#include <QByteArray>
#include <QString>

// Text files that users carry between machines: written in UTF-8 without a
// byte-order mark; read as UTF-8 when the bytes are valid UTF-8 (a leading
// byte-order mark is dropped), otherwise as Windows-1252.
namespace TextCodec {

QString decode(const QByteArray& bytes);
QString decodeWindows1252(const QByteArray& bytes);
// The same text as UTF-8 bytes: valid UTF-8 comes back as it is (without a
// byte-order mark), without a trip through QString.
QByteArray toUtf8(const QByteArray& bytes);

} // namespace TextCodec
