#pragma once

#include <QString>
#include <chrono>
#include <functional>

// Slows down the guessing of passwords. After repeated failures an attempt waits
// before it is checked. The failures are kept in the database, so that every desk,
// and a desk started again, counts the same run. At the logins they count per account
// and over all accounts, so that neither one account's password nor one password
// tried on many accounts can be guessed at full speed. The operator's dialog counts
// under its own key alone: no login's failure delays it, and its failures delay no login.
class SignInThrottle
{
public:
    // The time since 1970 in UTC, as every desk reads it.
    using Clock = std::function<std::chrono::milliseconds()>;
    using Waiter = std::function<void(std::chrono::milliseconds)>;

    SignInThrottle(Clock clock, Waiter wait);

    // The key of an account at the login: "Employee 12". The operator's is Role::SysAdmin.
    static QString loginAccount(const QString& table, int id);

    // How long an attempt for `account` must still wait before it is checked.
    std::chrono::milliseconds remaining(const QString& account) const;
    // Waits that long through the waiter.
    void awaitTurn(const QString& account);

    void failed(const QString& account);
    // Ends the account's run of failures. Its own failures were typing errors, so
    // they stop counting in all too; failures on other accounts still count.
    void succeeded(const QString& account);

    // The database's clock: the server's on PostgreSQL, shared by every desk.
    static std::chrono::milliseconds databaseNow();
    // Runs a local event loop for `delay`, so the windows stay responsive.
    static void waitInEventLoop(std::chrono::milliseconds delay);

private:
    // The wait that `failures` failures in a row impose, counted from the last one:
    // none for the first three, then 1 s, doubling up to 30 s.
    static std::chrono::milliseconds delayAfter(int failures);

    Clock m_clock;
    Waiter m_wait;
};

// The program's throttle, on the database's clock and waiting in a local event loop.
SignInThrottle& signInThrottle();
