/*
 * Keeps the log-in start setting as a desktop entry file, with no other copy of the state:
 * isEnabled reads the file and setEnabled writes or deletes it. For writing, programToStart picks
 * the program, execValue quotes it and entryText puts it into the entry. All access goes through
 * entryPath, so reader and writer agree on the place.
 */
#include "shell/Autostart.h"

#include "common/SaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Autostart {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/chronvale.desktop");
}

// A file that is missing or cannot be opened counts as disabled.
bool isEnabled()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Keys count only inside this group; any other header, such as one for a desktop
            // action, switches reading off until the group comes again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        // Takes everything after the first "=", so a value may itself contain that sign:
        // "Exec=a=b" gives the key "Exec" and the value "a=b".
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    return true;
}

// Works in two passes, first the quoting escapes, then the string escapes. For example, /a b$c
// needs quotes for its space, becomes /a b\$c in the loop and ends as "/a b\\$c". Swapping the
// passes would leave the backslashes added by the loop single.
QString execValue(const QString& program)
{
    // The desktop entry format's reserved characters force quoting; inside
    // the quotes ", `, $ and \ take a backslash, and "%" is doubled as it
    // starts a field code everywhere.
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    // An empty program must be quoted too, or the value would vanish altogether.
    bool quote = program.isEmpty();
    for (const QChar c : program)
        quote = quote || reserved.contains(c);
    QString value;
    for (const QChar c : program) {
        if (c == QLatin1Char('%'))
            value += QStringLiteral("%%");
        else if (quote && QStringLiteral("\"`$\\").contains(c))
            value += QLatin1Char('\\') + c;
        else
            value += c;
    }
    // A bare value holds no backslash or line break, as those force quoting, so it needs no second
    // pass.
    if (!quote)
        return value;
    // The value is itself a string value, whose own escapes are read before
    // the quoting rules: a backslash is written twice, a line break as \n.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString entryText(const QString& program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Chronvale\n"
                          "Comment=Events calendar, alarms and task lists in the system tray\n"
                          "Icon=chronvale\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue(program));
}

QString programToStart()
{
    // Canonical paths resolve symbolic links, so a link on PATH that leads to this executable
    // counts as the same program.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("chronvale"));
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == self)
        return QStringLiteral("chronvale");
    return self;
}

bool setEnabled(bool enabled, QString* error)
{
    const QString path = entryPath();
    auto fail = [&](const QString& why) {
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
        return false;
    };
    if (!enabled) {
        QFile file(path);
        // A missing entry is already the wanted state, so disabling twice succeeds.
        if (file.exists() && !file.remove())
            return fail(file.errorString());
        return true;
    }
    // The autostart folder may not exist yet; mkpath also succeeds when it does.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("the folder cannot be made"));
    return SaveFile::write(path, entryText(programToStart()).toUtf8(), error);
}

} // namespace Autostart
