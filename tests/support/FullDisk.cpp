/*
 * Puts a wrapper VFS in front of SQLite's default one. It passes calls on, but while g_full is set
 * it fails writes, growing truncates and shared-memory extensions. A FullDisk object raises the
 * flag and makes the wrapper the default; its end undoes both, so a database still open through
 * the wrapper can write again. SaveFile is given its limit separately, for files that do not go
 * through SQLite. Flag and default are process-wide, so the end of one object also ends the effect
 * of another.
 */
#include "support/FullDisk.h"

#include "common/SaveFile.h"

#include <sqlite3.h>

#include <cerrno>

namespace {

// An SQLite file system over the real one that refuses to grow any file.
bool g_full = false;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// SQLite allocates szOsFile bytes for an open file and passes them around as sqlite3_file*. base
// must stay the first member, or the casts between the two types would no longer point at it.
struct File
{
    sqlite3_file base;
    sqlite3_file* real; // allocated right behind this
};

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

// Sets errno as a failed system call would, beside SQLite's own code.
int noSpace()
{
    errno = ENOSPC;
    return SQLITE_FULL;
}

int fClose(sqlite3_file* f)
{
    return real(f)->pMethods->xClose(real(f));
}
int fRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
int fWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    // A write is refused even when it lies within the file's present size.
    return g_full ? noSpace() : real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int fTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    sqlite3_int64 now = 0;
    // Only growth is refused: with 8192 bytes in the file, a truncate to 4096 goes through and one
    // to 12288 gives SQLITE_FULL. If the size cannot be read, the real file decides.
    if (g_full && real(f)->pMethods->xFileSize(real(f), &now) == SQLITE_OK && size > now)
        return noSpace();
    return real(f)->pMethods->xTruncate(real(f), size);
}
int fSync(sqlite3_file* f, int flags)
{
    return real(f)->pMethods->xSync(real(f), flags);
}
int fFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int fLock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int fUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int fCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int fFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int fSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int fDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int fShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    // Growing the log's index is where a full disk first shows.
    if (g_full && extend) {
        *out = nullptr;
        errno = ENOSPC;
        return SQLITE_IOERR_SHMSIZE;
    }
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int fShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void fShmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int fShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int fFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int fUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, p);
}

// Version 3 tells SQLite that the shared-memory and the fetch methods are there to call. The
// entries are positional and must keep the order of the struct.
const sqlite3_io_methods kMethods = {3,
                                     fClose,
                                     fRead,
                                     fWrite,
                                     fTruncate,
                                     fSync,
                                     fFileSize,
                                     fLock,
                                     fUnlock,
                                     fCheckReservedLock,
                                     fFileControl,
                                     fSectorSize,
                                     fDeviceCharacteristics,
                                     fShmMap,
                                     fShmLock,
                                     fShmBarrier,
                                     fShmUnmap,
                                     fFetch,
                                     fUnfetch};

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<File*>(f);
    // The first byte behind File, where the enlarged szOsFile leaves room for the real VFS's own
    // file object.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open. It is therefore set
    // just when the real file has methods to forward to, and null otherwise.
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return rc;
}
int vDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int vFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
int vGetLastError(sqlite3_vfs*, int size, char* text)
{
    return g_real->xGetLastError(g_real, size, text);
}

void install()
{
    // g_real doubles as the mark that the set-up is done, so later FullDisk objects reuse the same
    // wrapper.
    if (g_real)
        return;
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    // The copy keeps the entries not replaced below, such as those for time and randomness,
    // pointing at the real functions.
    g_vfs = *g_real;
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.zName = "chronvale-full-disk";
    g_vfs.xOpen = vOpen;
    g_vfs.xDelete = vDelete;
    g_vfs.xAccess = vAccess;
    g_vfs.xFullPathname = vFullPathname;
    g_vfs.xGetLastError = vGetLastError;
    // Registered here without becoming the default; the constructor sees to that.
    sqlite3_vfs_register(&g_vfs, 0);
}

} // namespace

FullDisk::FullDisk(qint64 spaceLeft)
{
    SaveFile::setSpaceLeft(spaceLeft);
    install();
    g_full = true;
    sqlite3_vfs_register(&g_vfs, 1); // the default for stores opened from now on
}

FullDisk::~FullDisk()
{
    g_full = false;
    // Only the default changes. g_vfs stays registered, as a database opened meanwhile still works
    // through it.
    sqlite3_vfs_register(g_real, 1);
    SaveFile::setSpaceLeft(-1);
}
