#pragma once

#include <QByteArray>
#include <QString>

// Writing a whole file so that the old one is replaced only once every byte
// of the new one is on disk. Every file the program writes goes through here:
// QSaveFile alone reports success when its last buffered write failed.
namespace SaveFile {

// Replaces the file at path with bytes. On failure the old file is as it was,
// no temporary file is left, and error says which file and why, in words a
// user reads ("the disk is full", not a code).
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The words for a failed write's errno.
QString reason(int errnum);

// For tests: each file written from now on takes only this many bytes before
// the disk answers that it is full; negative puts the real disk back.
void setSpaceLeft(qint64 bytes);

} // namespace SaveFile
