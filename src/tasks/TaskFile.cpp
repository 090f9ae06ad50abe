/*
 * Turns the bytes of a task list file into rows and back, guards a window's list against
 * overwriting another program's changes, and orders rows for display. Reading goes from bytes to
 * text to lines to TaskRow; writing runs the other way and ends in writeBytes. A parsed row
 * carries its source line, which lets formatLine return an unedited row exactly as it was read.
 * TaskListFile expects open, then markChanged, then save, since save does nothing without a marked
 * change and compares the file with the digest taken earlier. Sorting arranges row indexes first
 * and moves the rows afterwards.
 */
#include "tasks/TaskFile.h"

#include "common/DateFormats.h"
#include "common/SaveFile.h"
#include "common/TextCodec.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <numeric>
#include <optional>

#include <unistd.h>

namespace {

const QChar kBar = QLatin1Char('|');

struct Reference
{
    QLatin1String text;
    QChar ch;
};
// "&" comes first so it is recognised before the others when escaping.
const Reference kReferences[] = {
    {QLatin1String("&#38;"), QLatin1Char('&')},
    {QLatin1String("&#124;"), QLatin1Char('|')},
    {QLatin1String("&#13;"), QLatin1Char('\r')},
    {QLatin1String("&#10;"), QLatin1Char('\n')},
};

// The reference starting at position i, if any.
const Reference* referenceAt(const QString& text, qsizetype i)
{
    // i must be a valid index. The size test has to stand before the look at i + 1, so that an "&"
    // at the very end of the text is not read past.
    if (text.at(i) != QLatin1Char('&') || i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('#'))
        return nullptr;
    for (const Reference& r : kReferences) {
        if (QStringView(text).mid(i).startsWith(r.text))
            return &r;
    }
    return nullptr;
}

// Text before the first "|" of rest, which loses it and the "|"; without a
// "|" the whole rest is taken.
QString takeField(QStringView& rest)
{
    const qsizetype bar = rest.indexOf(kBar);
    if (bar < 0) {
        const QString field = rest.toString();
        // An empty rest makes further calls return empty strings, so callers may ask for more
        // fields than the line holds.
        rest = QStringView();
        return field;
    }
    const QString field = rest.left(bar).toString();
    rest = rest.mid(bar + 1);
    return field;
}

} // namespace

namespace TaskFile {

// Drops fields from the front until field n is reached and returns it raw, with references still
// encoded. For "a|b", n = 1 gives "b" and n = 2 gives an empty string.
QString ListField(const QString& line, int n)
{
    QStringView rest(line);
    QString field;
    for (int i = 0; i <= n; ++i)
        field = takeField(rest);
    return field;
}

QString escapeField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // "a|b" becomes "a&#124;b". A typed "&#124;" becomes "&#38;#124;", because just its "&" is
    // replaced, while the "&" in "R&D" starts no reference and stays as it is.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == kBar)
            out += QLatin1String("&#124;");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("&#13;");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("&#10;");
        else if (referenceAt(text, i)) // a literal reference must not read as one
            out += QLatin1String("&#38;");
        else
            out += c;
    }
    return out;
}

QString unescapeField(const QString& text)
{
    if (!text.contains(QLatin1String("&#")))
        return text;
    QString out;
    out.reserve(text.size());
    // A single pass that steps over each decoded reference and does not look at its result again:
    // "&#38;#124;" gives back "&#124;" and not "|". Replacing one kind of reference after another
    // over the whole text could decode twice.
    for (qsizetype i = 0; i < text.size();) {
        if (const Reference* r = referenceAt(text, i)) {
            out += r->ch;
            i += r->text.size();
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

// Splits before unescaping, so a "|" that was written as a reference cannot end a field. The
// takeField calls share one view and must stay in file order. Fields missing from a short line
// come out empty, and done comes out false.
TaskRow parseLine(const QString& line)
{
    QStringView rest(line);
    TaskRow row;
    row.text = unescapeField(takeField(rest));
    row.date = unescapeField(takeField(rest));
    row.priority = unescapeField(takeField(rest));
    // A done field that is not a whole number reads as not done.
    bool ok = false;
    // Every number other than zero counts as done, so "7" and "-1" do as well as "1".
    const int done = takeField(rest).trimmed().toInt(&ok);
    row.done = ok && done != 0;
    row.line = line;
    return row;
}

QString formatLine(const TaskRow& row)
{
    // The old line is parsed again to find out whether the row was edited; the comparison leaves
    // out the line member itself. An unedited "Buy milk|||7|x" is returned unchanged, but with the
    // text now "Buy tea" the result is "Buy tea|||1|x": done is written afresh and the trailing
    // "x" is kept.
    if (!row.line.isEmpty() && parseLine(row.line) == row)
        return row.line;
    QString out = escapeField(row.text) + kBar + escapeField(row.date) + kBar + escapeField(row.priority) + kBar
        + (row.done ? QLatin1Char('1') : QLatin1Char('0')) + kBar;
    // Fields after the done field belong to whoever wrote them.
    QStringView rest(row.line);
    // Skips the four known fields of the old line. The loop stops early when a short line runs
    // out, and nothing is then appended.
    for (int i = 0; i < 4 && !rest.isEmpty(); ++i)
        takeField(rest);
    return out + rest.toString();
}

QString decodeWindows1252(const QByteArray& bytes)
{
    return TextCodec::decodeWindows1252(bytes);
}

QString decode(const QByteArray& bytes)
{
    return TextCodec::decode(bytes);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // "a\r\n\nb" gives "a", an empty line and "b". The pair is consumed together, since otherwise
    // every CR LF would add an empty line.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last line end is a line of its own, but a final line end adds no empty line
    // after it. Empty text gives no lines.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool readBytes(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    // The isFile test comes before open, so a folder or a named pipe is turned down without being
    // opened; opening a pipe that has no writer could block.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error state has to be asked for
    // separately. Without this test a partly read file would pass for the whole list and could be
    // saved that way.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool readLines(const QString& path, QStringList* lines, QString* error)
{
    QByteArray bytes;
    if (!readBytes(path, &bytes, error))
        return false;
    *lines = splitLines(decode(bytes));
    return true;
}

// The last line is ended like the others, and an empty list gives an empty file.
QByteArray encodeLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo target(path);
    // QSaveFile writes first to the file name followed by seven characters,
    // which a name near the file system's limit has no room for.
    const long limit = ::pathconf(QFile::encodeName(target.absolutePath()).constData(), _PC_NAME_MAX);
    // The limit counts bytes of the encoded name, not characters. With a limit of 255, a name of
    // 248 bytes still goes the direct way and one of 249 does not. pathconf gives -1 when it has
    // no limit to report, and 255 is then assumed.
    if (QFile::encodeName(target.fileName()).size() + 7 <= (limit > 0 ? limit : 255))
        return SaveFile::write(path, bytes, error);
    // The new file is then written whole under a short name beside it and takes the name in one step.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.XXXXXX.tmp"));
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    if (!temp.open()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, temp.errorString());
        return false;
    }
    // Closing does not delete the file; it goes when temp is destroyed, for as long as
    // auto-removal is on. From here on it is used by name.
    temp.close();
    const QString tempPath = temp.fileName();
    if (!SaveFile::write(tempPath, bytes, error)) {
        // Shows the user the path that was asked for in place of the temporary one.
        if (error)
            error->replace(QDir::toNativeSeparators(tempPath), QDir::toNativeSeparators(path));
        return false;
    }
    // Done before the rename, so the file does not appear under its real name with the owner-only
    // access of a temporary file. An existing target passes on its permissions; a new file becomes
    // readable by all and writable by its owner.
    QFile::setPermissions(tempPath, target.exists() ? target.permissions()
                                                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ReadUser | QFileDevice::WriteUser
                                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The system call is used because QFile::rename refuses a target that already exists.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, SaveFile::reason(errno));
        return false;
    }
    // Switched off only after the rename has succeeded, so the failing returns above still delete
    // the temporary file.
    temp.setAutoRemove(false);
    return true;
}

bool writeLines(const QString& path, const QStringList& lines, QString* error)
{
    return writeBytes(path, encodeLines(lines), error);
}

QList<TaskRow> parseLines(const QStringList& lines)
{
    QList<TaskRow> rows;
    rows.reserve(lines.size());
    for (const QString& line : lines) {
        // Empty lines make no row, so they are gone after a load and a save. appendRows works on
        // lines instead and keeps them.
        if (!line.isEmpty())
            rows.append(parseLine(line));
    }
    return rows;
}

bool load(const QString& path, QList<TaskRow>* rows, QString* error)
{
    QStringList lines;
    // On failure the caller's rows are left untouched.
    if (!readLines(path, &lines, error))
        return false;
    *rows = parseLines(lines);
    return true;
}

QStringList formatLines(const QList<TaskRow>& rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const TaskRow& row : rows)
        lines.append(formatLine(row));
    return lines;
}

bool save(const QString& path, const QList<TaskRow>& rows, QString* error)
{
    return writeLines(path, formatLines(rows), error);
}

// Existing lines are not parsed, but the whole file is decoded and encoded again, so it ends up in
// UTF-8 with CR LF line ends whatever it had before. A last line without a line end gets one,
// which keeps the first new task off it.
bool appendRows(const QString& path, const QList<TaskRow>& rows, QString* error)
{
    QStringList lines;
    if (!readLines(path, &lines, error))
        return false;
    for (const TaskRow& row : rows)
        lines.append(formatLine(row));
    return writeLines(path, lines, error);
}

} // namespace TaskFile

namespace {

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

bool TaskListFile::open(const QString& path, QList<TaskRow>* rows, QString* error)
{
    QByteArray bytes;
    if (!TaskFile::readBytes(path, &bytes, error)) {
        // A failed open also lets go of the list that was open before, so a later save cannot
        // write to its path.
        close();
        return false;
    }
    *rows = TaskFile::parseLines(TaskFile::splitLines(TaskFile::decode(bytes)));
    m_path = path;
    // Taken from the raw bytes and not the decoded text, so a change of encoding or line ends
    // alone also counts as a change on disk.
    m_digest = digestOf(bytes);
    m_changed = false;
    return true;
}

void TaskListFile::close()
{
    m_path.clear();
    m_digest.clear();
    m_changed = false;
}

TaskListFile::SaveResult TaskListFile::save(const QList<TaskRow>& rows, bool overwrite, QString* error)
{
    if (!isOpen() || !m_changed)
        return SaveResult::NothingToSave;
    if (!overwrite && QFileInfo::exists(m_path)) {
        QByteArray now;
        if (!TaskFile::readBytes(m_path, &now, error))
            return SaveResult::Failed;
        // The caller is expected to ask the user and, on Yes, call again with overwrite set. The
        // change mark stays, so that second call still has something to save.
        if (digestOf(now) != m_digest)
            return SaveResult::ChangedOnDisk;
    }
    const QByteArray bytes = TaskFile::encodeLines(TaskFile::formatLines(rows));
    if (!TaskFile::writeBytes(m_path, bytes, error))
        return SaveResult::Failed;
    // The next save must compare with what was just written; keeping the old digest would report
    // this save as another program's change. Neither member is touched when the write fails, so it
    // can be tried again.
    m_digest = digestOf(bytes);
    m_changed = false;
    return SaveResult::Saved;
}

QString TaskListFile::changedOnDiskQuestion() const
{
    return QStringLiteral("Another program has changed the list \"%1\" since it was opened here.\n\n"
                          "Yes: replace it with the list shown here; the other program's changes are lost.\n"
                          "No: load it again as it is now; the changes made here are lost.")
        .arg(QFileInfo(m_path).completeBaseName());
}

namespace {

// Texts in byte order of their UTF-8 form, which is code point order.
int compareCodePoints(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // Surrogates (0xD800..0xDFFF) stand for code points above 0xFFFF.
        const bool xs = x >= 0xD800 && x <= 0xDFFF;
        const bool ys = y >= 0xD800 && y <= 0xDFFF;
        // U+FF5E compared with U+1F600, stored as 0xD83D 0xDE00: by plain value 0xD83D would come
        // first, but only the second text has a surrogate here, so U+FF5E is placed first.
        if (xs != ys)
            return xs ? 1 : -1;
        return x < y ? -1 : 1;
    }
    // One text is the beginning of the other, or they are equal; the shorter goes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Negative means a goes before b. The two dates matter for column 1 only, and a column other than
// 1 or 2 compares the text.
int compareWithDates(const TaskRow& a, const TaskRow& b, const std::optional<QDate>& da,
                     const std::optional<QDate>& db, int column, bool reverse)
{
    int raw = 0;
    switch (column) {
    case 1:
        if (!da || !db) {
            // A date that does not read goes last, whatever the direction.
            if (da.has_value() == db.has_value())
                return 0;
            return da ? -1 : 1;
        }
        // The later date gives -1, which puts the latest first before reverse is applied.
        raw = *da > *db ? -1 : (*da == *db ? 0 : 1);
        break;
    case 2:
        raw = compareCodePoints(a.priority, b.priority);
        break;
    default:
        raw = compareCodePoints(a.text, b.text);
        break;
    }
    return reverse ? -raw : raw;
}

// Folds an invalid date into "no date", so the comparison has a single case to test.
std::optional<QDate> readDate(const QString& text)
{
    auto d = DateFormats::parseDate(text);
    return d && d->isValid() ? d : std::nullopt;
}

} // namespace

namespace TaskOrder {

int compare(const TaskRow& a, const TaskRow& b, int column, bool reverse)
{
    std::optional<QDate> da, db;
    if (column == 1) {
        da = readDate(a.date);
        db = readDate(b.date);
    }
    return compareWithDates(a, b, da, db, column, reverse);
}

QList<int> sortedOrder(const QList<TaskRow>& rows, int column, bool reverse)
{
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Dates are read once per row here, since the sort calls its comparison many times. For other
    // columns the list is empty and must not be indexed, which is why none stands in.
    QList<std::optional<QDate>> dates(column == 1 ? rows.size() : 0);
    if (column == 1) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            dates[i] = readDate(rows.at(i).date);
    }
    static const std::optional<QDate> none;
    // Dates of 2 January, unreadable and 5 January give the order 2, 0, 1, and reversed 0, 2, 1.
    // Equal rows keep their present order in both directions, because reverse negates the
    // comparison and does not turn the result round.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const auto& dx = column == 1 ? dates.at(x) : none;
        const auto& dy = column == 1 ? dates.at(y) : none;
        return compareWithDates(rows.at(x), rows.at(y), dx, dy, column, reverse) < 0;
    });
    return order;
}

void sort(QList<TaskRow>& rows, int column, bool reverse)
{
    const QList<int> order = sortedOrder(rows, column, reverse);
    QList<TaskRow> sorted;
    sorted.reserve(rows.size());
    for (int i : order)
        sorted.append(rows.at(i));
    rows = std::move(sorted);
}

} // namespace TaskOrder
