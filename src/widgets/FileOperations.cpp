// RunShellFileOperation: copy, move, delete and rename on lists of paths,
// with the questions a file manager asks.
#include "widgets/Unt_common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool present(const QFileInfo& fi)
{
    return fi.exists() || fi.isSymLink(); // a dangling link is still an entry
}

// The path with its parent folder resolved, the entry itself not followed, so
// that a link is handled as the link.
QString resolved(const QString& path)
{
    const QFileInfo fi(path);
    const QString parent = QFileInfo(fi.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist, and then the cleaned absolute
    // path serves. Otherwise, with /a/link leading to /b, the path /a/link/x becomes /b/x even
    // when x is itself a link.
    return parent.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : QDir(parent).filePath(fi.fileName());
}

bool renameEntry(const QString& from, const QString& to)
{
    const QFileInfo fi(from);
    // isDir() follows links, so a link to a folder has to be ruled out for it to be renamed as an
    // entry of its own.
    if (fi.isDir() && !fi.isSymLink())
        return QDir().rename(from, to);
    return QFile::rename(from, to);
}

// Hidden entries must be listed or rmdir() would fail on a folder that seems empty; System brings
// in dangling links and special files.
const QDir::Filters kEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// Deletes depth first, since a folder must be empty before rmdir() takes it. It stops at the first
// entry that cannot be removed and names it in failed; what was deleted before that stays deleted.
bool removeTree(const QString& path, QString* failed)
{
    const QFileInfo fi(path);
    // A link to a folder goes to QFile::remove() below, so the contents of the folder it leads to
    // are left alone.
    if (fi.isDir() && !fi.isSymLink()) {
        const QFileInfoList entries = QDir(path).entryInfoList(kEntries);
        for (const QFileInfo& e : entries) {
            if (!removeTree(e.filePath(), failed))
                return false;
        }
        if (QDir().rmdir(path))
            return true;
    } else if (QFile::remove(path)) {
        return true;
    }
    *failed = path;
    return false;
}

// Copies an entry and, for a real folder, its contents, making the folder before what goes in it.
// The first failure ends the copy with the source path in failed; clearing up the part already
// written is left to place().
bool copyTree(const QString& source, const QString& target, QString* failed)
{
    const QFileInfo fi(source);
    bool ok = false;
    // Links are tested first because isDir() and isFile() look at what a link leads to.
    // symLinkTarget() gives an absolute path, so the copy of a relative link still leads to the
    // same item.
    if (fi.isSymLink())
        ok = QFile::link(fi.symLinkTarget(), target);
    else if (fi.isDir())
        ok = QDir().mkdir(target);
    else if (fi.isFile())
        ok = QFile::copy(source, target);
    // Pipes, sockets and devices are not copied: reading a pipe could block forever.
    if (!ok) {
        *failed = source;
        return false;
    }
    if (fi.isDir() && !fi.isSymLink()) {
        const QFileInfoList entries = QDir(source).entryInfoList(kEntries);
        for (const QFileInfo& e : entries) {
            if (!copyTree(e.filePath(), QDir(target).filePath(e.fileName()), failed))
                return false;
        }
    }
    return true;
}

// Puts source at target, which does not exist yet. A copy that breaks off
// leaves nothing behind; a move falls back to copy and remove across disks.
bool place(const QString& source, const QString& target, bool move, QString* why)
{
    // A rename is tried first as it needs no copying; if it fails for whatever reason, the copy
    // below has its turn.
    if (move && renameEntry(source, target))
        return true;
    QString failed;
    if (!copyTree(source, target, &failed)) {
        QString ignored;
        // Nothing stood at target before, so whatever is there now came from this copy. A failure
        // to clear it is not reported, as the copy error matters more.
        if (present(QFileInfo(target)))
            removeTree(target, &ignored);
        *why = QStringLiteral("could not copy %1").arg(shown(failed));
        return false;
    }
    // The source is removed only after the whole copy succeeded. If that fails, the result is
    // false although target is complete, which transferOne() has to allow for.
    if (move && !removeTree(source, &failed)) {
        *why = QStringLiteral("it was copied, but %1 could not be removed").arg(shown(failed));
        return false;
    }
    return true;
}

// A free hidden name beside path for the old item while the new one is put in
// place; hidden, so folder scans pass over a remainder.
QString asideName(const QString& path)
{
    const QFileInfo fi(path);
    for (int n = 1;; ++n) {
        // The first candidate has no number, the second ends in 2, and so on until a name is free.
        const QString candidate = fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".chronvale-old")
                                                    + (n > 1 ? QString::number(n) : QString()));
        if (!present(QFileInfo(candidate)))
            return candidate;
    }
}

// Runs one request over a list of paths. The three public methods carry on with the remaining
// items after one fails and return false if any did; ask() and fail() are where the flags decide
// what the user sees.
class FileOperation
{
public:
    FileOperation(QWidget* owner, int flags) : m_owner(owner), m_flags(flags) {}

    bool remove(const QStringList& sources);
    bool rename(const QStringList& sources, const QStringList& targets);
    bool transfer(bool move, const QStringList& sources, const QStringList& targets);

private:
    bool ask(const QString& question)
    {
        // Without confirmation each question counts as answered yes, including the one about
        // replacing an existing item.
        if (m_flags & ShellNoConfirmation)
            return true;
        return ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNo, m_owner) == MsgButton::Yes;
    }
    bool fail(const QString& text)
    {
        if (!(m_flags & ShellNoErrorUi))
            ShowAppMessage(text, MsgIcon::Warning, MsgButtons::Ok, m_owner);
        // Always false, so a caller can report and give up in one statement; hiding the message
        // does not hide the failure.
        return false;
    }
    bool transferOne(bool move, const QString& source, const QString& target);

    QWidget* m_owner;
    int m_flags;
};

bool FileOperation::remove(const QStringList& sources)
{
    QString question;
    if (sources.size() == 1) {
        const QFileInfo fi(sources.first());
        question = fi.isDir() && !fi.isSymLink()
            ? QStringLiteral("Are you sure you want to permanently delete the folder '%1' and all of its contents?")
            : QStringLiteral("Are you sure you want to permanently delete '%1'?");
        // A path that ends in a slash has an empty file name, so the whole path is shown instead.
        question = question.arg(fi.fileName().isEmpty() ? shown(sources.first()) : fi.fileName());
    } else {
        question = QStringLiteral("Are you sure you want to permanently delete these %1 items?").arg(sources.size());
    }
    // One question covers the whole list, before anything is deleted.
    if (!ask(question))
        return false;
    bool ok = true;
    for (const QString& path : sources) {
        QString failed;
        if (!present(QFileInfo(path)))
            ok = fail(QStringLiteral("Cannot delete %1: it does not exist.").arg(shown(path)));
        else if (!removeTree(path, &failed))
            ok = fail(QStringLiteral("Cannot delete %1: %2 could not be removed.").arg(shown(path), shown(failed)));
    }
    return ok;
}

bool FileOperation::rename(const QStringList& sources, const QStringList& targets)
{
    if (targets.size() != sources.size())
        return fail(QStringLiteral("Cannot rename: each item needs exactly one new name."));
    bool ok = true;
    for (int i = 0; i < sources.size(); ++i) {
        const QString& source = sources[i];
        const QFileInfo fi(source);
        // A bare new name stays in the item's folder.
        const QString target = QFileInfo(targets[i]).isRelative() ? fi.dir().filePath(targets[i]) : targets[i];
        if (!present(fi)) {
            ok = fail(QStringLiteral("Cannot rename %1: it does not exist.").arg(shown(source)));
            continue;
        }
        // This comes before the test for an existing target, which would otherwise report the item
        // as being in its own way.
        if (resolved(source) == resolved(target))
            continue;
        if (present(QFileInfo(target))) {
            ok = fail(QStringLiteral("Cannot rename %1: %2 already exists.").arg(shown(source), shown(target)));
            continue;
        }
        if (!renameEntry(source, target))
            ok = fail(QStringLiteral("Cannot rename %1 to %2.").arg(shown(source), shown(target)));
    }
    return ok;
}

bool FileOperation::transfer(bool move, const QStringList& sources, const QStringList& targets)
{
    const QString verb = move ? QStringLiteral("move") : QStringLiteral("copy");
    QStringList destinations;
    // A single target is a folder if it already is one or if several items go there. Copying a.txt
    // to /b gives /b/a.txt when /b is a folder; otherwise the copy itself is named /b.
    const bool intoFolder =
        targets.size() == 1 && (sources.size() > 1 || QFileInfo(targets.first()).isDir());
    if (intoFolder) {
        const QString folder = targets.first();
        // mkpath() also creates missing parent folders.
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            return fail(QStringLiteral("Cannot %1 to %2: the folder cannot be created.").arg(verb, shown(folder)));
        for (const QString& s : sources)
            destinations << QDir(folder).filePath(QFileInfo(s).fileName());
    } else if (targets.size() == sources.size()) {
        destinations = targets;
    } else {
        return fail(QStringLiteral("Cannot %1: give one target folder, or one target for each item.").arg(verb));
    }
    bool ok = true;
    // transferOne() stands before "&& ok" so that it still runs for the items after a failed one.
    for (int i = 0; i < sources.size(); ++i)
        ok = transferOne(move, sources[i], destinations[i]) && ok;
    return ok;
}

bool FileOperation::transferOne(bool move, const QString& source, const QString& target)
{
    const QString verb = move ? QStringLiteral("move") : QStringLiteral("copy");
    const QFileInfo src(source);
    if (!present(src))
        return fail(QStringLiteral("Cannot %1 %2: it does not exist.").arg(verb, shown(source)));
    // Comparing resolved paths catches the same item reached by two routes, such as through a
    // linked folder.
    const QString from = resolved(source);
    const QString to = resolved(target);
    if (from == to) {
        if (move)
            return true; // already where it should be
        return fail(QStringLiteral("Cannot copy %1 onto itself.").arg(shown(source)));
    }
    // A folder copied into itself would keep meeting its own copy. The added slash keeps /a/data2
    // from passing as a place inside /a/data.
    if (src.isDir() && !src.isSymLink() && to.startsWith(from + QLatin1Char('/')))
        return fail(QStringLiteral("Cannot %1 %2: the destination folder is inside the source folder.")
                        .arg(verb, shown(source)));

    QString why;
    const QFileInfo dst(target);
    if (!present(dst)) {
        // The parent folder is not created here, unlike the single target folder in transfer().
        if (!QFileInfo(dst.absolutePath()).isDir())
            return fail(QStringLiteral("Cannot %1 %2: the folder %3 does not exist.")
                            .arg(verb, shown(source), shown(dst.absolutePath())));
        if (!place(source, target, move, &why))
            return fail(QStringLiteral("Cannot %1 %2: %3.").arg(verb, shown(source), why));
        return true;
    }

    // Answering no leaves both items as they were and counts as not done, without a further
    // message.
    if (!ask(QStringLiteral("%1 already exists in %2.\n\nDo you want to replace it?")
                 .arg(dst.fileName(), shown(dst.absolutePath()))))
        return false;
    // The old item is moved aside whole and comes back if the new one cannot
    // be put in place; it is deleted only once the new one stands.
    const QString aside = asideName(target);
    if (!renameEntry(target, aside))
        return fail(QStringLiteral("Cannot replace %1: it cannot be moved aside.").arg(shown(target)));
    // A move that was copied but whose source could not be removed counts as placed, so the old
    // item is not brought back over the new one.
    if (!place(source, target, move, &why) && !(move && present(QFileInfo(target)))) {
        // If even the way back fails, the message tells the user under which name the old item
        // remains.
        if (!renameEntry(aside, target))
            return fail(QStringLiteral("Cannot %1 %2: %3. The old %4 is kept as %5.")
                            .arg(verb, shown(source), why, dst.fileName(), shown(aside)));
        return fail(QStringLiteral("Cannot %1 %2: %3.").arg(verb, shown(source), why));
    }
    // place() fills why only when it returns false, so this is the move whose source stayed
    // behind. The user is told, yet the result is still true.
    if (!why.isEmpty())
        fail(QStringLiteral("%1 was moved to %2, but %3.").arg(shown(source), shown(target), why));
    QString failed;
    // A remainder of the old item is reported but does not make the operation fail, since the new
    // item is in place.
    if (!removeTree(aside, &failed))
        fail(QStringLiteral("%1 was replaced, but what is left of the old item, %2, could not be removed: %3 could "
                            "not be deleted.")
                 .arg(shown(target), shown(aside), shown(failed)));
    return true;
}

} // namespace

bool RunShellFileOperation(QWidget* owner, ShellOperation operation, const QStringList& sources, int flags,
                           const QStringList& targets)
{
    QStringList items = sources;
    // Empty paths are dropped before the count is compared with the targets; if none are left the
    // result is false without a message.
    items.removeAll(QString());
    if (items.isEmpty())
        return false;
    FileOperation op(owner, flags);
    switch (operation) {
    case ShellOperation::Delete: return op.remove(items);
    case ShellOperation::Rename: return op.rename(items, targets);
    case ShellOperation::Copy: return op.transfer(false, items, targets);
    case ShellOperation::Move: return op.transfer(true, items, targets);
    }
    return false;
}
