#include "CommandDeadline.h"

#include "ConnectionSetup.h"

#include <QSqlDriver>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::chrono::milliseconds::rep> g_limit = 0;

// One thread for the process, started at the first deadline; it sleeps until the
// armed deadline passes or is disarmed. One command runs at a time on the desk's
// thread, so one deadline is armed at a time.
class Watchdog
{
public:
    static Watchdog& instance()
    {
        // Never destroyed: its thread waits on it until the process ends.
        static Watchdog* const watchdog = new Watchdog;
        return *watchdog;
    }

    void arm(int socket, Clock::time_point deadline)
    {
        std::lock_guard lock(m_mutex);
        m_socket = socket;
        m_deadline = deadline;
        m_wake.notify_one();
    }

    void disarm()
    {
        std::lock_guard lock(m_mutex);
        m_socket = -1;
        m_wake.notify_one();
    }

private:
    Watchdog()
    {
        std::thread([this] { watch(); }).detach();
    }

    [[noreturn]] void watch()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_socket >= 0; });
            if (m_wake.wait_until(lock, m_deadline, [this] { return m_socket < 0; }))
                continue;
            // Past the deadline with the command still waiting: cut the connection.
            shutdown(m_socket, SHUT_RDWR);
            m_socket = -1;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_socket = -1;
    Clock::time_point m_deadline;
};

int socketOf(const QSqlDatabase& db)
{
    if (!db.isOpen())
        return -1;
    PGconn* const pg = ConnectionSetup::postgresConnection(db);
    return pg ? PQsocket(pg) : -1;
}

} // namespace

CommandDeadline::CommandDeadline(const QSqlDatabase& db)
{
    const std::chrono::milliseconds limit = CommandDeadline::limit();
    if (limit.count() <= 0)
        return;
    const int socket = socketOf(db);
    if (socket < 0)
        return;
    Watchdog::instance().arm(socket, Clock::now() + limit);
    m_armed = true;
}

CommandDeadline::~CommandDeadline()
{
    if (m_armed)
        Watchdog::instance().disarm();
}

void CommandDeadline::setLimit(std::chrono::milliseconds limit)
{
    g_limit = limit.count();
}

std::chrono::milliseconds CommandDeadline::limit()
{
    return std::chrono::milliseconds(g_limit.load());
}
