#pragma once

#include <QtGlobal>

// While this lives, every file saved finds the disk full after spaceLeft
// bytes, and every store SQLite opens finds no room for a byte more, with
// the errors a real full disk gives. Works where mounting a small file
// system is not allowed.
class FullDisk
{
public:
    explicit FullDisk(qint64 spaceLeft = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
