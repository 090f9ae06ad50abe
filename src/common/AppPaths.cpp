#include "common/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString homeOverride()
{
    return qEnvironmentVariable("CHRONVALE_HOME");
}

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

int installShippedFiles()
{
    const QString root = QStringLiteral(":/shipped");
    const QString target = applicationFolder();
    int copied = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString dest = target + source.mid(root.size());
        if (QFileInfo::exists(dest))
            continue;
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile in(source);
        QSaveFile out(dest);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            continue;
        out.write(in.readAll());
        if (out.commit())
            ++copied;
    }
    return copied;
}

} // namespace AppPaths
