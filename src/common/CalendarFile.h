#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The calendar file (".cvc"): a key of the settings store with everything
// below it, as REGEDIT4 text.
//
//   REGEDIT4
//   (empty line)
//   [HKEY_CURRENT_USER\Software\Keldmark\Chronvale\Events]
//   "value name"="value text"
//   [HKEY_CURRENT_USER\Software\Keldmark\Chronvale\Events\1/14/2003]
//   ...
//
// Every line ends with CR LF; the file is UTF-8 without a byte-order mark.
// Names and texts are written as stored, nothing escaped: the reader cuts a
// value line by position (the name sits between the first character and the
// character before the first "=", the text between the character after it
// and the last one), so backslashes and quotes come back as they were.
//
// A text holding a line break (or another control character except tab)
// cannot be cut that way. Such a text is written in the registry editor's
// hexadecimal form,
//   "value name"=hex(1):4c,69,6e,65,0d,0a,...
// the bytes of its UTF-8 form as two-digit hexadecimal numbers separated by
// commas. A plain value line always ends with a double quote, a hexadecimal
// one never does, so files without such texts are exactly as before and read
// exactly as before.
namespace CalendarFile {

// Longest line the reader takes and the writer writes, in characters, and the
// largest file the reader opens. Past these it is not a calendar file.
constexpr qsizetype kMaxLineLength = 4 * 1024 * 1024;
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

// "[HKEY_CURRENT_USER" + full path + "]"; the full path begins with "\".
QString keyLine(const QString& fullPath);
// The plain form, or the hexadecimal form for a text that needs it.
QString valueLine(const QString& name, const QString& text);
bool needsHexForm(const QString& text);
// The lines in UTF-8, each ended by CR LF.
QByteArray encode(const QStringList& lines);

// One key line of the file below the target key, with the value lines that
// follow it: the path is the store's full path, the values are (name, text)
// in file order; an empty text deletes the value.
struct KeyBlock
{
    QString path;
    QList<QPair<QString, QString>> values;
};

// What an import of the bytes writes below the target key (a full path).
// False, with a reason, when the bytes are not a calendar file: control
// characters of binary data, a line longer than kMaxLineLength, more than
// kMaxFileSize bytes, or no key line at all.
bool parse(const QByteArray& bytes, const QString& targetKey, QList<KeyBlock>* blocks, QString* error);
// Writes the blocks into the program's store in one transaction: every key
// line inside the target makes its key, every value lands, or nothing does.
bool apply(const QList<KeyBlock>& blocks, QString* error);

} // namespace CalendarFile

// Writes the key at the full path and everything below it to the file,
// replacing any file of that name only once the new one is complete. A
// missing key gives the three header lines. False, with a reason, on any
// error of the store or the file.
bool ExportCalendarFile(const QString& keyPath, const QString& fileName, QString* error = nullptr);
// Adds the value lines of the key, then each subkey's key line and its own
// lines, depth first. True for a missing key (nothing added); false when a
// name cannot be written into the file.
bool AppendKeyLines(const QString& keyPath, QStringList& lines, QString* error = nullptr);
// Reads a calendar file into the store below the target key (a full path),
// all of it or nothing. False, with a reason, when the file cannot be read,
// is not a calendar file or the store refuses the writes.
bool ImportCalendarFile(const QString& keyPath, const QString& fileName, QString* error = nullptr);
