/*
 * Appends one line per call to a file named by the environment, and gives up silently when that
 * file cannot be opened.
 */
#include "shell/ShellEventLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

void LogShellEvent(const QString& event)
{
    // Read once, at the first call; later changes to the environment go unnoticed.
    static const QString path = qEnvironmentVariable("CHRONVALE_EVENT_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(QStringLiteral("%1 %2 %3\n")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QDateTime::currentMSecsSinceEpoch())
                   .arg(event)
                   .toUtf8());
}
