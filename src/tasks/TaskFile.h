#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One task of a list: a row of the Task Lists window.
struct TaskRow
{
    QString text;
    QString date;
    QString priority;
    bool done = false;
    // The line the row was read from. While the row still reads the same it
    // is written back as it was, so fields after the done field, done values
    // other than 0 and 1 and the like survive a save of the list.
    QString line;

    bool operator==(const TaskRow& o) const
    {
        return text == o.text && date == o.date && priority == o.priority && done == o.done;
    }
};

// The task list file (".lst"): one task per line, written as
// text|date|priority|done| with "1" or "0" for done. Text fields carry "|",
// carriage returns and line feeds as the character references "&#124;",
// "&#13;" and "&#10;" ("&#38;" for an "&" that would start one), so a line
// that holds none of these four sequences reads exactly as it always did.
namespace TaskFile {

// Field n (from 0) of a line: the text before the next "|". The last field
// of a line cut short (no trailing "|") is the rest of the line, so a line
// without any "|" is a task whose text is the whole line.
QString ListField(const QString& line, int n);

QString escapeField(const QString& text);
QString unescapeField(const QString& text);

TaskRow parseLine(const QString& line);
// The row's own line while it reads the same; otherwise its four fields,
// followed by what came after the done field of that line.
QString formatLine(const TaskRow& row);

// File bytes as text: UTF-8 (a byte-order mark is dropped) when valid,
// otherwise Windows-1252, as lists carried over from elsewhere are written.
QString decode(const QByteArray& bytes);
QString decodeWindows1252(const QByteArray& bytes);
// A carriage return, a line feed or the pair ends a line.
QStringList splitLines(const QString& text);

// Reads a whole file. False with a readable reason on failure.
bool readBytes(const QString& path, QByteArray* bytes, QString* error);
// Reads the lines of a text file. False with a readable reason on failure.
bool readLines(const QString& path, QStringList* lines, QString* error);
// The lines in UTF-8, each ended by CR LF.
QByteArray encodeLines(const QStringList& lines);
// Replaces the file with the bytes in one step: a crash or a full disk
// leaves the old file whole.
bool writeBytes(const QString& path, const QByteArray& bytes, QString* error);
bool writeLines(const QString& path, const QStringList& lines, QString* error);

// The tasks of a list file; empty lines are skipped.
QList<TaskRow> parseLines(const QStringList& lines);
bool load(const QString& path, QList<TaskRow>* rows, QString* error);
bool save(const QString& path, const QList<TaskRow>& rows, QString* error);
QStringList formatLines(const QList<TaskRow>& rows);
// Adds tasks after the last line of an existing list file, its other lines
// kept as they are, in one replacing write. Fails when the file cannot be read.
bool appendRows(const QString& path, const QList<TaskRow>& rows, QString* error);

} // namespace TaskFile

// The list a window shows: its file, whether the rows shown hold a change
// not yet written, and what the file held when it was read or last written
// here. A list that was only looked at is never written, and a change is
// never written over another program's change unasked.
class TaskListFile
{
public:
    enum class SaveResult { Saved, NothingToSave, ChangedOnDisk, Failed };

    const QString& path() const { return m_path; }
    bool isOpen() const { return !m_path.isEmpty(); }
    // Reads the list at path; when it cannot be read nothing is open.
    bool open(const QString& path, QList<TaskRow>* rows, QString* error);
    void close();
    // The file took another path with what it holds (a rename or a move).
    void setPath(const QString& path) { m_path = path; }

    bool hasChanges() const { return m_changed; }
    void markChanged() { m_changed = true; }
    // Writes the rows when they hold a change. Gives ChangedOnDisk, writing
    // nothing, when the file no longer holds what it held here, unless
    // overwrite is set. A file that is gone is written anew.
    SaveResult save(const QList<TaskRow>& rows, bool overwrite, QString* error);
    // Asks, after ChangedOnDisk, whether to write anyway (Yes) or read the file again (No).
    QString changedOnDiskQuestion() const;

private:
    QString m_path;
    QByteArray m_digest; // of the bytes read or last written
    bool m_changed = false;
};

// The task list's sort: column 0 task text and 2 priority in byte order
// (code point order), column 1 dates latest first. The reverse flag negates
// every comparison, except that a date that does not read sorts after every
// real date in both directions.
namespace TaskOrder {

int compare(const TaskRow& a, const TaskRow& b, int column, bool reverse);
// A stable sort of rows by the rule above.
void sort(QList<TaskRow>& rows, int column, bool reverse);
// The permutation that sorts rows: order[i] is the index of the row shown at i.
QList<int> sortedOrder(const QList<TaskRow>& rows, int column, bool reverse);

} // namespace TaskOrder
