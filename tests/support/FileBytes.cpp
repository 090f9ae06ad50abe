/*
 * Small helpers that read or replace a file in one call and use up a disk's free space.
 */
#include "support/FileBytes.h"

#include <QFile>

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void fillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    // Blocks go first for speed, then single bytes take the rest that is smaller than a block.
    // Unbuffered lets each write report the disk's own answer.
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) { }
    const QByteArray byte(1, 'f');
    while (filler.write(byte) == 1) { }
}
