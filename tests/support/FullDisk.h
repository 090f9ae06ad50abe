#pragma once

#include "common/SaveFile.h"

// Every file saved while this lives finds the disk full after spaceLeft
// bytes, with the errno a real full disk gives. Works without mounting.
class FullDisk
{
public:
    explicit FullDisk(qint64 spaceLeft = 0) { SaveFile::setSpaceLeft(spaceLeft); }
    ~FullDisk() { SaveFile::setSpaceLeft(-1); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
