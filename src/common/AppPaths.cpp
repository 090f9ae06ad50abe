/*
 * Decides where the program keeps its data, its settings store and its shipped files, and copies
 * the shipped files into the data folder. CHRONVALE_HOME, when set, puts data and store together
 * in one folder.
 */
#include "common/AppPaths.h"

#include "chronvale_paths.h"
#include "common/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {

QString homeOverride()
{
    return qEnvironmentVariable("CHRONVALE_HOME");
}

QString& shippedOverride()
{
    static QString folder;
    return folder;
}

// Creates the folder with its parents, so callers can write into it at once; a failure to create
// it is not reported.
QString ensured(const QString& dir)
{
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

} // namespace

namespace AppPaths {

QString applicationFolder()
{
    const QString home = homeOverride();
    if (!home.isEmpty())
        return ensured(home);
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/chronvale"));
}

QString storeFile()
{
    const QString home = homeOverride();
    const QString dir = !home.isEmpty()
        ? home
        : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/chronvale");
    return ensured(dir) + QStringLiteral("/settings.db");
}

QString shippedFolder()
{
    // An explicit folder wins and is returned without checking that it exists.
    if (!shippedOverride().isEmpty())
        return shippedOverride();
    QStringList candidates;
    // Relative first, so a copy moved to another prefix uses its own files.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/chronvale");
    candidates << QStringLiteral(CHRONVALE_INSTALL_DATADIR "/chronvale");
    for (const QString& dir : std::as_const(candidates)) {
        if (QFileInfo(dir).isDir())
            return QDir::cleanPath(dir);
    }
    return QString();
}

void setShippedFolder(const QString& folder)
{
    shippedOverride() = folder;
}

int installShippedFiles()
{
    const QString root = shippedFolder();
    const QString target = applicationFolder();
    // Nothing to copy, or source and target are the same folder.
    if (root.isEmpty() || QDir(root) == QDir(target))
        return 0;
    int copied = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Keeps the subfolder: root /a/b and source /a/b/c/d.txt give target plus /c/d.txt.
        const QString dest = target + source.mid(root.size());
        // Existing files stay, so the user's changes survive and repeated runs add only what is
        // absent.
        if (QFileInfo::exists(dest))
            continue;
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile in(source);
        if (in.open(QIODevice::ReadOnly) && SaveFile::write(dest, in.readAll()))
            ++copied;
    }
    return copied;
}

} // namespace AppPaths
