#pragma once

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies a store's log into its file on a connection and thread of its own
// once the log has grown, so that a large commit returns as soon as its log
// is safely on disk. A checkpoint cut short by the program's end is harmless.
class StoreCheckpointer
{
public:
    explicit StoreCheckpointer(const QByteArray& fileName);
    ~StoreCheckpointer();
    StoreCheckpointer(const StoreCheckpointer&) = delete;
    StoreCheckpointer& operator=(const StoreCheckpointer&) = delete;

    // Takes over SQLite's own checkpoint after the connection's commits.
    void watch(sqlite3* db);
    void request();
    // Waits until the copies asked for so far have been made.
    void waitIdle();

private:
    void run();

    const QByteArray m_fileName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_requested = false;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is ready
};
