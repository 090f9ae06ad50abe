/*
 * Takes a few capability bits out of the calling thread's effective set in the constructor and
 * puts the saved sets back in the destructor. Both must run on the same thread, since pid 0 in the
 * header means the caller.
 */
#include "support/FilePermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_LINUX_IMMUTABLE);

bool readCaps(__user_cap_data_struct* data)
{
    // Version 3 fills two structs of 32 bits each, so data must have room for both; the bits in
    // kOverrides lie in the first.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool writeCaps(__user_cap_data_struct* data)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

HonouredFilePermissions::HonouredFilePermissions()
{
    __user_cap_data_struct data[2] = {};
    if (!readCaps(data))
        return;
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // With nothing to drop, permissions bind already: the object is active, yet the destructor has
    // nothing to restore.
    if (!(data[0].effective & kOverrides)) {
        m_active = true;
        return;
    }
    // The permitted set keeps the bits, which is what lets the destructor raise them again.
    data[0].effective &= ~kOverrides;
    m_dropped = writeCaps(data);
    m_active = m_dropped;
}

HonouredFilePermissions::~HonouredFilePermissions()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (!readCaps(data))
        return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    writeCaps(data);
}
