#pragma once

#include <QByteArray>
#include <QString>

// A file's whole contents, or nothing when it cannot be read.
QByteArray readBytes(const QString& path);
// Replaces the file with bytes; false unless every byte was written.
bool writeBytes(const QString& path, const QByteArray& bytes);
// Fills the file system of folder until it takes no more.
void fillUp(const QString& folder);
