#include "SignInThrottle.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

using std::chrono::milliseconds;

namespace {

constexpr int kFreeFailures = 3;
constexpr milliseconds kFirstDelay{1000};
constexpr milliseconds kLongestDelay{30000};

} // namespace

SignInThrottle::SignInThrottle(Clock clock, Waiter wait) : m_clock(std::move(clock)), m_wait(std::move(wait)) {}

milliseconds SignInThrottle::delayAfter(int failures)
{
    if (failures <= kFreeFailures)
        return milliseconds{0};
    // 2^5 s already exceeds the longest delay; a smaller shift cannot overflow.
    const int doublings = std::min(failures - kFreeFailures - 1, 5);
    return std::min(kFirstDelay * (1 << doublings), kLongestDelay);
}

milliseconds SignInThrottle::remaining(const Failures& failures) const
{
    const milliseconds end = failures.last + delayAfter(failures.count);
    return std::max(end - m_clock(), milliseconds{0});
}

milliseconds SignInThrottle::remaining(const QString& account) const
{
    return std::max(remaining(m_accounts.value(account)), remaining(m_all));
}

void SignInThrottle::awaitTurn(const QString& account)
{
    const milliseconds wait = remaining(account);
    if (wait > milliseconds{0})
        m_wait(wait);
}

void SignInThrottle::failed(const QString& account)
{
    const milliseconds now = m_clock();
    for (Failures* failures : {&m_accounts[account], &m_all}) {
        ++failures->count;
        failures->last = now;
    }
}

void SignInThrottle::succeeded(const QString& account)
{
    m_all.count -= m_accounts.take(account).count;
}

milliseconds SignInThrottle::steadyNow()
{
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void SignInThrottle::waitInEventLoop(milliseconds delay)
{
    QEventLoop loop;
    QTimer::singleShot(delay, &loop, &QEventLoop::quit);
    loop.exec();
}

SignInThrottle& signInThrottle()
{
    static SignInThrottle throttle(&SignInThrottle::steadyNow, &SignInThrottle::waitInEventLoop);
    return throttle;
}
