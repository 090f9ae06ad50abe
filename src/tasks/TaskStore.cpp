/*
 * Maps the task tree to folders and suffixed list files below the application folder, and looks
 * after names, moves, priorities and stored window settings. Links and dot names are left out by
 * ScanFolder and by the two entry checks alike, so a scan and a later check agree on what belongs
 * to the tree. planMove only judges a move and changes nothing on disk; followMove then carries a
 * remembered path over to the new place. The priority list is kept in the order of
 * priorityLessThan, which addPriority relies on to find its insertion point.
 */
#include "tasks/TaskStore.h"

#include "common/AppPaths.h"
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "tasks/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kPrefs = QStringLiteral("Preferences");
const QString kPriorityFileName = QStringLiteral("Priority List.txt");

bool present(const QString& path)
{
    const QFileInfo fi(path);
    // exists() follows a link and is false when its target is gone. The link still occupies the
    // name, so it is tested for as well.
    return fi.exists() || fi.isSymLink();
}

bool hidden(const QString& name)
{
    return name.startsWith(QLatin1Char('.'));
}

} // namespace

namespace TaskStore {

QString rootFolder()
{
    return AppPaths::applicationFolder() + QLatin1Char('/') + kRootName;
}

bool ensureRootFolder(QString* error)
{
    const QString root = rootFolder();
    if (QFileInfo(root).isDir() || QDir().mkpath(root))
        return true;
    if (error)
        *error = QStringLiteral("Cannot create the folder %1.").arg(root);
    return false;
}

bool isFolderEntry(const QString& path)
{
    const QFileInfo fi(path);
    return !fi.isSymLink() && fi.isDir() && !hidden(fi.fileName());
}

bool isListEntry(const QString& path)
{
    const QFileInfo fi(path);
    return !fi.isSymLink() && fi.isFile() && !hidden(fi.fileName()) && fi.fileName().endsWith(kListSuffix);
}

bool nameLessThan(const QString& a, const QString& b)
{
    // Letter case second, as the desktop's file lists sort, also where the
    // locale compares plain bytes (the POSIX locale).
    int c = QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded());
    if (c == 0)
        c = QString::localeAwareCompare(a, b);
    // Different names that the locale ranks as equal are settled by plain comparison. Only
    // identical names then tie, and the order does not vary between scans, although std::sort is
    // not stable.
    return c != 0 ? c < 0 : a < b;
}

QList<Entry> ScanFolder(const QString& directory)
{
    QList<Entry> entries;
    // No symbolic links: the tree never leaves the task folders, nor loops.
    const QFileInfoList found =
        QDir(directory).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& fi : found) {
        const QString name = fi.fileName();
        if (hidden(name) || fi.isSymLink())
            continue;
        if (fi.isDir()) {
            // The folder's contents are scanned before its entry is added. A folder without lists
            // is kept, with no children.
            Entry e{name, false, ScanFolder(fi.filePath())};
            entries.append(std::move(e));
        } else if (fi.isFile() && name.endsWith(kListSuffix)) {
            entries.append(Entry{name.chopped(kListSuffix.size()), true, {}});
        }
    }
    // Folders and lists are sorted together by name, not in separate groups.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return nameLessThan(a.name, b.name); });
    return entries;
}

// Joined with backslashes, so this names a node and is no path on disk; diskPath builds that from
// the same kind of list.
QString NodePath(const QStringList& texts)
{
    return texts.join(QLatin1Char('\\'));
}

// Starts at the application folder, one level above rootFolder(), so texts must begin with the
// root folder's own name. The suffix is added for lists because their entry names come without it.
QString diskPath(const QStringList& texts, bool isList)
{
    QString path = AppPaths::applicationFolder();
    for (const QString& t : texts)
        path += QLatin1Char('/') + t;
    return isList ? path + kListSuffix : path;
}

QString freeFolderName(const QString& directory)
{
    const QString base = QStringLiteral("New Folder");
    QString name = base;
    // Tries "New Folder", then "New Folder(1)", "New Folder(2)" and so on, and takes the first
    // name that is free, so gaps are filled.
    for (int n = 1; present(directory + QLatin1Char('/') + name); ++n)
        name = base + QStringLiteral("(%1)").arg(n);
    return name;
}

QString freeListName(const QString& directory)
{
    const QString base = QStringLiteral("New List");
    QString name = base;
    for (int n = 1; present(directory + QLatin1Char('/') + name + kListSuffix); ++n)
        name = base + QStringLiteral("(%1)").arg(n);
    return name;
}

QString createNewFolder(const QString& directory, QString* name, QString* error)
{
    *name = freeFolderName(directory);
    const QString path = directory + QLatin1Char('/') + *name;
    // mkdir makes one level only, so directory must exist already. It also fails when the name has
    // been taken in the meantime. The name is set even then, so callers should go by the returned
    // path, which is empty on failure.
    if (!QDir().mkdir(path)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1.").arg(path);
        return {};
    }
    return path;
}

QString createNewList(const QString& directory, QString* name, QString* error)
{
    *name = freeListName(directory);
    const QString path = directory + QLatin1Char('/') + *name + kListSuffix;
    // One empty line is written, so the new file holds just CR LF; parseLines skips it and the
    // list opens without tasks.
    if (!TaskFile::writeLines(path, {QString()}, error))
        return {};
    return path;
}

// An empty result means the name can be used. For a list, the name is passed without its suffix.
QString nameProblem(const QString& name, bool isList)
{
    if (name.isEmpty())
        return QStringLiteral("The name may not be empty.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The name may not be \".\" or \"..\".");
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("The name may not hold \"/\".");
    if (name.contains(QChar(0)))
        return QStringLiteral("The name may not hold a null character.");
    if (hidden(name))
        return QStringLiteral("The name may not begin with \".\": it would be hidden.");
    const int limit = isList ? kMaxListNameBytes : kMaxFolderNameBytes;
    // Measured in bytes as stored on disk, where one letter can take several: in UTF-8 "é" takes
    // two.
    if (QFile::encodeName(name).size() > limit) {
        // How many of its characters fit, for the message.
        int fit = 0;
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < name.size(); ++fit) {
            // A surrogate pair is taken as one character, since half of it cannot be encoded
            // alone. With a limit of 10, six "é" reach 12 bytes at the sixth; the break skips
            // ++fit, so the message says 5.
            const qsizetype n = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            bytes += QStringView(name).mid(i, n).toUtf8().size();
            if (bytes > limit)
                break;
            i += n;
        }
        return QStringLiteral("The name is too long: it may have at most %1 of these characters.").arg(fit);
    }
    return {};
}

// The strings behind newPath and error are written without a null test, so both pointers must be
// valid, unlike the optional error of the create functions.
bool renameEntry(const QString& path, bool isList, const QString& newName, QString* newPath, QString* error)
{
    const QString problem = nameProblem(newName, isList);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    const QFileInfo fi(path);
    const QString target = fi.dir().filePath(isList ? newName + kListSuffix : newName);
    // An unchanged name succeeds without a look at the disk.
    if (target == path) {
        *newPath = target;
        return true;
    }
    if (!present(path)) {
        *error = QStringLiteral("It no longer exists.");
        return false;
    }
    // A rename that only changes letter case is fine; any other existing
    // entry is never replaced.
    if (present(target) && QFileInfo(target).canonicalFilePath() != fi.canonicalFilePath()) {
        *error = QStringLiteral("\"%1\" already exists.").arg(newName);
        return false;
    }
    const bool ok = isList ? QFile::rename(path, target) : QDir().rename(path, target);
    if (!ok) {
        *error = QStringLiteral("The file system refused it.");
        return false;
    }
    *newPath = target;
    return true;
}

MovePlan planMove(const QString& source, bool isList, const QString& folder)
{
    const QFileInfo src(source);
    const QString name = isList ? src.fileName().chopped(kListSuffix.size()) : src.fileName();
    const QString folderName = QFileInfo(folder).fileName();
    auto refused = [](const QString& why) { return MovePlan{MovePlan::Refused, why}; };
    if (!(isList ? isListEntry(source) : isFolderEntry(source)))
        return refused(QStringLiteral("\"%1\" no longer exists.").arg(name));
    if (!isFolderEntry(folder))
        return refused(QStringLiteral("The folder \"%1\" no longer exists.").arg(folderName));
    // Compared as resolved paths, so another spelling of a path is no way round.
    const QString from = src.canonicalFilePath();
    // Canonical paths are empty for entries that do not exist, so the existence checks above have
    // to come first.
    const QString into = QFileInfo(folder).canonicalFilePath();
    // Dropping an entry on itself or on the folder it is already in is no error: a default plan
    // without a reason is returned.
    if (from == into || src.dir().canonicalPath() == into)
        return {};
    // The added slash keeps neighbours apart: "/t/Work" may go into "/t/Workshop" but not into
    // "/t/Work/Old".
    if (!isList && into.startsWith(from + QLatin1Char('/')))
        return refused(QStringLiteral("The folder \"%1\" cannot be moved into one of its own folders.").arg(name));
    const QString target = QDir(folder).filePath(src.fileName());
    if (present(target)) {
        // Picks the word for the message. Anything that is neither a list of the tree nor a
        // folder, such as a hidden file, is called a file.
        const QString kind = isListEntry(target) ? QStringLiteral("list")
            : QFileInfo(target).isDir()           ? QStringLiteral("folder")
                                                  : QStringLiteral("file");
        return refused(QStringLiteral("\"%1\" cannot be moved: the folder \"%2\" already holds a %3 of that name.")
                           .arg(name, folderName, kind));
    }
    return {MovePlan::Move, {}};
}

// With from "/t/Work" and to "/t/Old/Work", "/t/Work/a" becomes "/t/Old/Work/a", while
// "/t/Workshop" stays. The paths are compared as plain text, so they must be spelled the same way.
QString followMove(const QString& path, const QString& from, const QString& to)
{
    if (path == from)
        return to;
    if (path.startsWith(from + QLatin1Char('/')))
        return to + path.mid(from.size());
    return path;
}

QString priorityFile()
{
    return AppPaths::applicationFolder() + QLatin1Char('/') + kPriorityFileName;
}

QStringList defaultPriorities()
{
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("High"), QStringLiteral("Low"), QStringLiteral("Top")};
}

bool priorityLessThan(const QString& a, const QString& b)
{
    return nameLessThan(a, b);
}

void sortPriorities(QStringList& entries)
{
    std::stable_sort(entries.begin(), entries.end(), priorityLessThan);
}

// Without a file the result is empty and error is left alone; a file that cannot be read also
// gives no result but sets error. A file without entries gives an empty list, which is a result.
std::optional<QStringList> loadPriorities(QString* error)
{
    const QString path = priorityFile();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QStringList lines;
    if (!TaskFile::readLines(path, &lines, error))
        return std::nullopt;
    lines.removeAll(QString());
    sortPriorities(lines);
    return lines;
}

bool writePriorities(const QStringList& entries, QString* error)
{
    return TaskFile::writeLines(priorityFile(), entries, error);
}

int findPriority(const QStringList& entries, const QString& text)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Entries must already be sorted by priorityLessThan, or upper_bound finds a wrong place. "high"
// is refused when "High" is present, as findPriority ignores case.
bool addPriority(QStringList& entries, const QString& text)
{
    if (text.isEmpty() || findPriority(entries, text) >= 0)
        return false;
    const auto at = std::upper_bound(entries.begin(), entries.end(), text, priorityLessThan);
    entries.insert(at, text);
    return true;
}

Prefs Prefs::load()
{
    Prefs p;
    const QString last = ReadSetting(kPrefs, QStringLiteral("Last Task List"));
    // A missing or unreadable number falls back to 1; the priority and the column widths get no
    // such default here.
    p.lastTaskList = last.isEmpty() ? 1 : ParseStoredNumber(last).value_or(1);
    p.lastPriority = ParseStoredNumber(ReadSetting(kPrefs, QStringLiteral("Last Priority")));
    for (int c = 0; c < 3; ++c)
        p.columnWidths[size_t(c)] = ParseStoredNumber(ReadSetting(kPrefs, QStringLiteral("Task Column%1").arg(c)));
    p.onTop = ReadSetting(kPrefs, QStringLiteral("Task List OnTop")) == QLatin1String("Yes");
    return p;
}

// Without a lastTaskList the stored value is left as it is. Each write stands before "&& ok", so
// one failure does not keep the later settings from being written.
bool saveClosingPrefs(std::optional<int> lastTaskList, int lastPriority, const std::array<int, 3>& widths)
{
    SettingsStore::Transaction tx(SettingsStore::instance());
    bool ok = true;
    if (lastTaskList)
        ok = WriteSetting(kPrefs, QStringLiteral("Last Task List"), QString::number(*lastTaskList)) && ok;
    ok = WriteSetting(kPrefs, QStringLiteral("Last Priority"), QString::number(lastPriority)) && ok;
    for (int c = 0; c < 3; ++c)
        ok = WriteSetting(kPrefs, QStringLiteral("Task Column%1").arg(c), QString::number(widths[size_t(c)])) && ok;
    // commit comes first in the condition, so it runs even after a failed write; the result is
    // true only if everything succeeded.
    return tx.commit() && ok;
}

bool saveOnTop(bool onTop)
{
    // load compares with exactly "Yes", so the two spellings must match.
    return WriteSetting(kPrefs, QStringLiteral("Task List OnTop"), onTop ? QStringLiteral("Yes") : QStringLiteral("No"));
}

} // namespace TaskStore
