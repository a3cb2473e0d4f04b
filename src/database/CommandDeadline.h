#pragma once

#include <QSqlDatabase>
#include <chrono>

// A deadline for the statements of a desk's commands on PostgreSQL. A server that
// stops answering while its network path stays open (a stalled router, a frozen
// host) acknowledges nothing and resets nothing, so neither TCP's keepalives nor
// libpq's timeouts end the wait. While a CommandDeadline lives, a watchdog thread
// shuts the connection's socket down once the deadline has passed: libpq's blocked
// call then returns "server closed the connection", the command fails with that
// error, and the next command connects again. On SQLite it does nothing.
class CommandDeadline
{
public:
    explicit CommandDeadline(const QSqlDatabase& db);
    ~CommandDeadline();
    CommandDeadline(const CommandDeadline&) = delete;
    CommandDeadline& operator=(const CommandDeadline&) = delete;

    // How long a statement may take before its connection is cut; zero (the
    // default, for the admin tool's long work) sets no deadline. The program sets it
    // once at start-up, above the server's lock_timeout, so that a lock wait ends
    // with its own error first.
    static void setLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds limit();

private:
    bool m_armed = false;
};
