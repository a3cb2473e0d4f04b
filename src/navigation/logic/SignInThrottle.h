#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>

// Slows down the guessing of passwords at this desk. After repeated failures an
// attempt waits before it is checked, counted per account and over all accounts,
// so that neither one account's password nor one password tried on many accounts
// can be guessed at full speed. Kept in memory for the run of the program.
class SignInThrottle
{
public:
    using Clock = std::function<std::chrono::milliseconds()>; // a monotonic "now"
    using Waiter = std::function<void(std::chrono::milliseconds)>;

    SignInThrottle(Clock clock, Waiter wait);

    // How long an attempt for `account` must still wait before it is checked.
    std::chrono::milliseconds remaining(const QString& account) const;
    // Waits that long through the waiter.
    void awaitTurn(const QString& account);

    void failed(const QString& account);
    // Ends the account's run of failures. Its own failures were typing errors, so
    // they stop counting in all too; failures on other accounts still count.
    void succeeded(const QString& account);

    static std::chrono::milliseconds steadyNow();
    // Runs a local event loop for `delay`, so the windows stay responsive.
    static void waitInEventLoop(std::chrono::milliseconds delay);

private:
    struct Failures {
        int count = 0;
        std::chrono::milliseconds last{0};
    };
    // The wait that `failures` failures in a row impose, counted from the last one:
    // none for the first three, then 1 s, doubling up to 30 s.
    static std::chrono::milliseconds delayAfter(int failures);

    std::chrono::milliseconds remaining(const Failures& failures) const;

    Clock m_clock;
    Waiter m_wait;
    QHash<QString, Failures> m_accounts;
    Failures m_all;
};

// The program's throttle, on the steady clock and waiting in a local event loop.
SignInThrottle& signInThrottle();
