/*
 * Makes repeated failed sign-ins wait longer and longer, with the counts in the table
 * SignInFailure, so that they hold across desks and restarts. A caller first lets awaitTurn wait
 * out the remaining delay, then checks the password and reports to failed or succeeded. Job
 * seekers' and employers' logins count under their own key and a shared one, the operator only
 * under his own. The clock and the waiter are passed in; the program's single instance uses the
 * database's time and a local event loop.
 */
#include "SignInThrottle.h"

#include "database/Database.h"
#include "database/DatabaseClock.h"
#include "database/Fetch.h"
#include "session/Global.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

using std::chrono::milliseconds;

namespace {

constexpr int kFreeFailures = 3;
constexpr milliseconds kFirstDelay{1000};
constexpr milliseconds kLongestDelay{30000};

// The failures at every login together; no account's key looks like it.
const QString kAllLogins = QStringLiteral("all logins");

// The keys whose failures an attempt for `account` counts with.
QStringList keysOf(const QString& account)
{
    // Kept off the shared key, so failures at the other logins do not delay the operator, nor his
    // theirs.
    if (account == Role::SysAdmin)
        return {account};
    return {account, kAllLogins};
}

QString timeText(milliseconds time)
{
    // The text is in UTC and ends in Z, so timeOf reads back the same instant whatever the desk's
    // time zone.
    return QDateTime::fromMSecsSinceEpoch(time.count(), Qt::UTC).toString(Qt::ISODateWithMs);
}

milliseconds timeOf(const QVariant& text)
{
    return milliseconds{QDateTime::fromString(text.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch()};
}

} // namespace

SignInThrottle::SignInThrottle(Clock clock, Waiter wait) : m_clock(std::move(clock)), m_wait(std::move(wait)) {}

QString SignInThrottle::loginAccount(const QString& table, int id)
{
    // The table name keeps equal IDs apart: employee 7 and employer 7 have separate counts.
    return table + ' ' + QString::number(id);
}

// Three failures cost nothing. The fourth gives 1 s, then 2, 4, 8 and 16 s; the ninth would give
// 32 s and is cut to 30 s, as are all later ones.
milliseconds SignInThrottle::delayAfter(int failures)
{
    if (failures <= kFreeFailures)
        return milliseconds{0};
    // 2^5 s already exceeds the longest delay; a smaller shift cannot overflow.
    const int doublings = std::min(failures - kFreeFailures - 1, 5);
    return std::min(kFirstDelay * (1 << doublings), kLongestDelay);
}

milliseconds SignInThrottle::remaining(const QString& account) const
{
    const QStringList keys = keysOf(account);
    const QList<QVariantList> rows =
        Fetch::rows({"SELECT Failures, LastFailure FROM SignInFailure WHERE Account IN (" +
                         QStringList(keys.size(), QStringLiteral("?")).join(", ") + ")",
                     QVariantList(keys.begin(), keys.end())});
    if (rows.isEmpty())
        return milliseconds{0};
    const milliseconds now = m_clock();
    milliseconds longest{0};
    for (const QVariantList& row : rows) {
        // Five failures give 2000 ms; if the last was 500 ms ago, 1500 ms are left. A stamp 10 s
        // ahead would give 12000 ms and is clamped to 2000; a delay already over gives 0.
        const milliseconds delay = delayAfter(row.value(0).toInt());
        // A failure stamped ahead of this clock (another desk's SQLite clock runs
        // fast) still waits no longer than its delay.
        const milliseconds left = std::clamp(timeOf(row.value(1)) + delay - now, milliseconds{0}, delay);
        // The delays of the two keys run side by side, so the longer one counts, not their sum.
        longest = std::max(longest, left);
    }
    return longest;
}

void SignInThrottle::awaitTurn(const QString& account)
{
    const milliseconds wait = remaining(account);
    if (wait > milliseconds{0})
        m_wait(wait);
}

void SignInThrottle::failed(const QString& account)
{
    // One transaction, so the account's count and the shared count rise together or not at all.
    Database::transact([&] {
        const QString now = timeText(m_clock());
        // One statement counts the failure, so two desks failing at once both count.
        for (const QString& key : keysOf(account))
            Fetch::run({"INSERT INTO SignInFailure (Account, Failures, LastFailure) VALUES (?, 1, ?) "
                        "ON CONFLICT (Account) DO UPDATE SET Failures = SignInFailure.Failures + 1, "
                        "LastFailure = excluded.LastFailure",
                        {key, now}})
                .finish();
    });
}

void SignInThrottle::succeeded(const QString& account)
{
    // Most sign-ins follow no failure: they write nothing.
    if (Fetch::rows({"SELECT 1 FROM SignInFailure WHERE Account = ?", {account}}).isEmpty())
        return;
    Database::transact([&] {
        // RETURNING tells how many failures the account had, which is its part of the shared
        // count: with 4 of 10, 6 remain for the others.
        const QList<QVariantList> ended =
            Fetch::rows({"DELETE FROM SignInFailure WHERE Account = ? RETURNING Failures", {account}});
        // No row means that another desk cleared the account since the check above; subtracting
        // again would take away other accounts' failures.
        if (ended.isEmpty() || !keysOf(account).contains(kAllLogins))
            return;
        Fetch::run({"UPDATE SignInFailure SET Failures = Failures - ? WHERE Account = ?",
                    {ended.first().value(0), kAllLogins}})
            .finish();
        Fetch::run({"DELETE FROM SignInFailure WHERE Account = ? AND Failures <= 0", {kAllLogins}}).finish();
    });
}

milliseconds SignInThrottle::databaseNow()
{
    return milliseconds{DatabaseClock::now().toMSecsSinceEpoch()};
}

void SignInThrottle::waitInEventLoop(milliseconds delay)
{
    // The nested loop goes on handling events, so the dialog may be closed before this returns;
    // callers have to check for that.
    QEventLoop loop;
    QTimer::singleShot(delay, &loop, &QEventLoop::quit);
    loop.exec();
}

SignInThrottle& signInThrottle()
{
    static SignInThrottle throttle(&SignInThrottle::databaseNow, &SignInThrottle::waitInEventLoop);
    return throttle;
}
