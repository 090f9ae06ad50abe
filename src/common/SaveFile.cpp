/*
 * Writes a whole file through QSaveFile's temporary file and turns a failure into a sentence for
 * the user. write sends the bytes with writeAll, syncs them and commits; an error on the way is
 * worded by reason or by QSaveFile and wrapped by message. g_spaceLeft, shared by all writes, can
 * cap how many bytes each one takes.
 */
#include "common/SaveFile.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace SaveFile {

namespace {

qint64 g_spaceLeft = -1;

// Every byte, or false with errno set.
bool writeAll(int fd, const char* data, qint64 size)
{
    // With 10 bytes to write and g_spaceLeft at 4, four are written and the call then fails with
    // ENOSPC; the cap itself is not used up, so the next file gets 4 again.
    qint64 room = g_spaceLeft < 0 ? size : qMin(size, g_spaceLeft);
    qint64 done = 0;
    while (done < room) {
        const ssize_t n = ::write(fd, data + done, size_t(room - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    if (done < size) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

QString message(const QString& path, const QString& why)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the path stays as it
    // is.
    return QStringLiteral("%1 could not be written: %2.").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

QString reason(int errnum)
{
    switch (errnum) {
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    case EFBIG:
        return QStringLiteral("the file would be larger than the system allows");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    default:
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const int errnum = errno;
        if (error)
            *error = message(path, errnum == ENOSPC || errnum == EDQUOT ? reason(errnum) : file.errorString());
        return false;
    }
    // Straight to the descriptor, unbuffered, so each failure is seen with its
    // errno; then onto the disk (where the file system can sync) before the new file takes the old one's name.
    const int fd = file.handle();
    if (!writeAll(fd, bytes.constData(), bytes.size()) || (::fsync(fd) != 0 && errno != EINVAL)) {
        // Saved first, since cancelWriting may change errno.
        const int errnum = errno;
        file.cancelWriting();
        if (error)
            *error = message(path, reason(errnum));
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = message(path, file.errorString());
        return false;
    }
    return true;
}

void setSpaceLeft(qint64 bytes)
{
    g_spaceLeft = bytes;
}

} // namespace SaveFile
