/*
 * Commits on the watched connection run the hook, which wakes a worker thread to copy the log
 * through its own connection. Flags under one mutex carry requests, progress and the stop between
 * threads. Requests made before the worker wakes merge into one copy.
 */
#include "common/StoreCheckpoint.h"

#include <sqlite3.h>

namespace {

// SQLite's own checkpoint after a commit, moved to the checkpointer thread.
constexpr int kCheckpointPages = 1000;

int walHook(void* checkpointer, sqlite3*, const char*, int pages)
{
    if (pages >= kCheckpointPages)
        static_cast<StoreCheckpointer*>(checkpointer)->request();
    // Any other code would make the committing statement report an error.
    return SQLITE_OK;
}

} // namespace

StoreCheckpointer::StoreCheckpointer(const QByteArray& fileName) : m_fileName(fileName), m_thread([this] { run(); })
{
}

StoreCheckpointer::~StoreCheckpointer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StoreCheckpointer::watch(sqlite3* db)
{
    sqlite3_wal_hook(db, walHook, this);
}

void StoreCheckpointer::request()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_all();
}

void StoreCheckpointer::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_requested && !m_running; });
}

void StoreCheckpointer::run()
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(m_fileName.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close_v2(db);
        // Without a connection the loop still answers requests, so waitIdle() returns.
        db = nullptr;
    } else {
        sqlite3_busy_timeout(db, 1000);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stop; });
        // A stop wins over a pending request, whose copy is skipped.
        if (m_stop)
            break;
        // Cleared before the copy, so a request arriving during it brings another pass.
        m_requested = false;
        m_running = true;
        // Unlocked while copying, so a commit's request() does not wait for the disk.
        lock.unlock();
        // A connection knows the store is in WAL mode once it has read it.
        if (db && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        m_running = false;
        m_idle.notify_all();
    }
    m_running = m_requested = false;
    m_idle.notify_all();
    lock.unlock();
    sqlite3_close_v2(db);
}
