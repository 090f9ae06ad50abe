#pragma once

// While it lives, file permissions bind this thread even when it runs as
// root: the capabilities that override them are taken out of its effective
// set and given back at the end. Lets tests build entries that cannot be
// read, written or deleted.
class HonouredFilePermissions
{
public:
    HonouredFilePermissions();
    ~HonouredFilePermissions();
    HonouredFilePermissions(const HonouredFilePermissions&) = delete;
    HonouredFilePermissions& operator=(const HonouredFilePermissions&) = delete;

    bool active() const { return m_active; }

private:
    bool m_dropped = false;
    bool m_active = false;
    unsigned m_saved[2] = {0, 0};
};
