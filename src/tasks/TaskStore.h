#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The task folders on disk: the "Task Folders" tree of the application
// folder, its folders and ".lst" lists, the priority file and the task
// preferences. No widgets: the Task Lists window shows what this finds.
namespace TaskStore {

inline const QString kRootName = QStringLiteral("Task Folders");
inline const QString kListSuffix = QStringLiteral(".lst");

// A folder or list found on disk; children sorted by name as the tree shows them.
struct Entry
{
    QString name; // a list's name is its file name without ".lst"
    bool isList = false;
    QList<Entry> children;
};

// The root directory; created when missing so new folders and lists have a home.
QString rootFolder();
bool ensureRootFolder(QString* error = nullptr);

// A plain directory is a folder; a regular file whose name ends in ".lst"
// (case-sensitive) is a list. Hidden entries and symbolic links are neither.
bool isFolderEntry(const QString& path);
bool isListEntry(const QString& path);
// The folders and lists below a directory, recursively, sorted.
QList<Entry> ScanFolder(const QString& directory);
// Children of a node are sorted by name with the locale's text comparison.
bool nameLessThan(const QString& a, const QString& b);

// A node path from the node texts, root first: "Task Folders\Work\Errands".
QString NodePath(const QStringList& texts);
// The disk path of a node from its texts (root first); a list gets ".lst".
// Built from the texts themselves, so a name holding "\" stays one name.
QString diskPath(const QStringList& texts, bool isList);

// The first free "New Folder", "New Folder(1)", ... in a directory; the
// name, and with it the path, of the new folder. Empty when it failed.
QString createNewFolder(const QString& directory, QString* name, QString* error);
// The first free "New List.lst", "New List(1).lst", ..., written with one
// empty line. Returns its path; the name is given without ".lst".
QString createNewList(const QString& directory, QString* name, QString* error);
// The first free names, without creating anything.
QString freeFolderName(const QString& directory);
QString freeListName(const QString& directory);

// Longest names in bytes of UTF-8. A file name may have 255; a list's file
// name also leaves room for the seven characters its save adds to the name
// of the new file it writes first.
inline constexpr int kMaxFolderNameBytes = 255;
inline constexpr int kMaxListNameBytes = 255 - 7 - 4;

// Why a typed name cannot name a folder or list: the empty text when it can.
// Refused: empty, "." and "..", "/" or a NUL inside, a leading "." (hidden),
// longer than the limit above.
QString nameProblem(const QString& name, bool isList);
// Renames a folder directory or a list file (path with ".lst") to a new
// name in the same directory. The new path comes back; never replaces an
// existing entry. False with a reason the user can read.
bool renameEntry(const QString& path, bool isList, const QString& newName, QString* newPath, QString* error);

// What dropping a folder or list onto a folder comes to.
struct MovePlan
{
    enum Kind { Move, Nothing, Refused };
    Kind kind = Nothing;
    QString problem; // why it is refused, for the user
};
// Checks a move of a folder, or a list (path with ".lst"), into a folder.
// Nothing to do when it is that folder or already in it. Refused, with a
// reason, when a folder would go into one of its own folders, when the target
// already holds an entry of that name (never replaced), or when either is gone.
MovePlan planMove(const QString& source, bool isList, const QString& folder);
// A path at or below from, carried over to to; other paths stay as they are.
QString followMove(const QString& path, const QString& from, const QString& to);

// The priority choices.
QString priorityFile();
QStringList defaultPriorities();
// The file's lines (empty lines skipped), sorted; nothing when there is no file.
std::optional<QStringList> loadPriorities(QString* error = nullptr);
bool writePriorities(const QStringList& entries, QString* error);
// Sorted order of the priority field: case-insensitive, locale-aware.
bool priorityLessThan(const QString& a, const QString& b);
void sortPriorities(QStringList& entries);
// The index of the entry equal to text regardless of case, or -1.
int findPriority(const QStringList& entries, const QString& text);
// Adds a new, non-empty text in its sorted place; false when it was there.
bool addPriority(QStringList& entries, const QString& text);

// The task preferences of the "Preferences" key.
struct Prefs
{
    int lastTaskList = 1;
    std::optional<int> lastPriority;
    std::array<std::optional<int>, 3> columnWidths;
    bool onTop = false;

    static Prefs load();
};
// Writes "Last Task List" (only when a node is selected), "Last Priority"
// and the column widths in one store transaction.
bool saveClosingPrefs(std::optional<int> lastTaskList, int lastPriority, const std::array<int, 3>& widths);
bool saveOnTop(bool onTop);
inline constexpr std::array<int, 3> kDesignColumnWidths = {200, 75, 50};

} // namespace TaskStore
