#include "database/Database.h"
#include "database/DbError.h"
#include "navigation/logic/SignInThrottle.h"
#include "session/Global.h"
#include "support/OtherDesk.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <optional>

using std::chrono::milliseconds;
using TestSupport::TestDatabase;

namespace {

// A throttle that must never wait, on a clock the test moves by hand.
SignInThrottle throttleAt(const milliseconds& now)
{
    return SignInThrottle([&now] { return now; }, [](milliseconds) { QFAIL("no wait expected"); });
}

// Another desk's throttle on the database's own clock: "fail ACCOUNT [TIMES]" and
// "succeed ACCOUNT" answer "done", "remaining ACCOUNT" the milliseconds left.
int runDesk(const DatabaseLocation& location)
{
    try {
        Database::open(location);
    } catch (const DbError& error) {
        std::cout << "cannot open: " << error.what() << std::endl;
        return 1;
    }
    SignInThrottle throttle(&SignInThrottle::databaseNow, [](milliseconds) {});
    OtherDesk::serve([&](const QString& line) {
        const QStringList words = line.split(' ');
        const QString account = words.value(1) + (words.size() > 2 ? ' ' + words.value(2) : QString());
        if (words[0] == "remaining")
            return QString::number(throttle.remaining(account).count());
        if (words[0] == "succeed")
            throttle.succeeded(account);
        for (int i = 0; words[0] == "fail" && i < words.value(3, "1").toInt(); ++i)
            throttle.failed(account);
        return QStringLiteral("done");
    });
    Database::close();
    return 0;
}

} // namespace

// The sign-in throttle's schedule, on a clock the test moves by hand, and its count
// kept in the database for every desk.
class TestSignInThrottle : public QObject
{
    Q_OBJECT

private slots:
    void schedule_data();
    void schedule();
    void waitsOnlyWhatRemains();
    void waitingKeepsEventsFlowing();
    void countKeptOverARestart();
    void desksShareTheCount();
};

void TestSignInThrottle::schedule_data()
{
    QTest::addColumn<QStringList>("attempts"); // accounts that failed, "+A": A signed in
    QTest::addColumn<int>("later");            // ms from those attempts to the next
    QTest::addColumn<QString>("account");      // the next attempt's
    QTest::addColumn<int>("wait");             // ms it must wait

    const QString op = Role::SysAdmin;
    const auto times = [](int n, const QString& account) { return QStringList(n, account); };
    QTest::newRow("three failures are free") << times(3, "A") << 0 << "A" << 0;
    QTest::newRow("fourth failure: 1 s") << times(4, "A") << 0 << "A" << 1000;
    QTest::newRow("fifth: 2 s") << times(5, "A") << 0 << "A" << 2000;
    QTest::newRow("sixth: 4 s") << times(6, "A") << 0 << "A" << 4000;
    QTest::newRow("eighth: 16 s") << times(8, "A") << 0 << "A" << 16000;
    QTest::newRow("ninth: at most 30 s") << times(9, "A") << 0 << "A" << 30000;
    QTest::newRow("fortieth: still 30 s") << times(40, "A") << 0 << "A" << 30000;
    QTest::newRow("time spent since counts") << times(5, "A") << 1500 << "A" << 500;
    QTest::newRow("wait served") << times(5, "A") << 2000 << "A" << 0;
    // Another desk's clock ran ahead when it stamped the failures.
    QTest::newRow("a failure stamped ahead waits its delay only") << times(5, "A") << -60000 << "A" << 2000;
    QTest::newRow("failures on other accounts count in all")
        << QStringList{"B", "C", "D", "E"} << 0 << "A" << 1000;
    QTest::newRow("in all: fifth failure") << QStringList{"A", "B", "C", "D", "E"} << 0 << "F" << 2000;
    QTest::newRow("a success ends the account's run") << (times(4, "A") << "+A") << 0 << "A" << 0;
    QTest::newRow("a success forgives its own failures in all")
        << QStringList{"A", "A", "A", "B", "+A"} << 0 << "C" << 0;
    QTest::newRow("a success keeps the others' failures in all")
        << QStringList{"A", "B", "C", "D", "E", "+A"} << 0 << "A" << 1000;
    QTest::newRow("another account's success keeps mine") << (times(4, "A") << "+B") << 0 << "A" << 1000;
    QTest::newRow("failures again after a success") << QStringList{"A", "A", "A", "+A", "A"} << 0 << "A" << 0;
    // The operator's dialog counts on its own.
    QTest::newRow("operator: fourth failure") << times(4, op) << 0 << op << 1000;
    QTest::newRow("operator: the logins' failures do not count")
        << (times(5, "Employee 1") + times(5, "Employer 1")) << 0 << op << 0;
    QTest::newRow("login: the operator's failures do not count") << times(5, op) << 0 << "Employee 1" << 0;
    QTest::newRow("operator: a login's success keeps his failures")
        << (times(4, op) << "Employee 1" << "+Employee 1") << 0 << op << 1000;
    QTest::newRow("operator: his success ends his run") << (times(4, op) << "+" + op) << 0 << op << 0;
}

void TestSignInThrottle::schedule()
{
    QFETCH(QStringList, attempts);
    QFETCH(int, later);
    QFETCH(QString, account);
    QFETCH(int, wait);
    TestDatabase db;
    milliseconds now{1'800'000'000'000};
    SignInThrottle throttle = throttleAt(now);
    for (const QString& attempt : attempts) {
        if (attempt.startsWith('+'))
            throttle.succeeded(attempt.mid(1));
        else
            throttle.failed(attempt);
    }
    now += milliseconds{later};
    QCOMPARE(throttle.remaining(account).count(), wait);
}

void TestSignInThrottle::waitsOnlyWhatRemains()
{
    TestDatabase db;
    milliseconds now{1'800'000'000'000};
    QList<qint64> waits;
    const auto recordWait = [&](milliseconds wait) {
        waits << wait.count();
        now += wait;
    };
    SignInThrottle throttle([&now] { return now; }, recordWait);
    for (int i = 0; i < 5; ++i) {
        throttle.awaitTurn("A");
        throttle.failed("A");
        now += milliseconds{300}; // typing the next attempt
    }
    throttle.awaitTurn("A");
    QCOMPARE(waits, (QList<qint64>{700, 1700})); // after the fourth and the fifth failure
}

void TestSignInThrottle::waitingKeepsEventsFlowing()
{
    bool delivered = false;
    QTimer::singleShot(0, this, [&delivered] { delivered = true; });
    SignInThrottle::waitInEventLoop(milliseconds{20});
    QVERIFY(delivered);
}

void TestSignInThrottle::countKeptOverARestart()
{
    TestDatabase db;
    milliseconds now{1'800'000'000'000};
    for (int i = 0; i < 5; ++i)
        throttleAt(now).failed("Employee 7");
    Database::close();

    // The desk starts again: a throttle of its own, the count where it was.
    Database::open(db.location());
    QCOMPARE(throttleAt(now).remaining("Employee 7").count(), 2000);
    QCOMPARE(throttleAt(now).remaining("Employee 8").count(), 2000); // in all
    QCOMPARE(throttleAt(now).remaining(Role::SysAdmin).count(), 0);
}

void TestSignInThrottle::desksShareTheCount()
{
    TestDatabase db;
    OtherDesk there(db.location());
    SignInThrottle here(&SignInThrottle::databaseNow, [](milliseconds) {});
    const QString account = SignInThrottle::loginAccount(Role::Employee, 7);

    // Two failures here and two there make four: the next attempt waits at either desk.
    here.failed(account);
    here.failed(account);
    QCOMPARE(there.ask("fail " + account.toUtf8() + " 2"), "done");
    const milliseconds left = here.remaining(account);
    QVERIFY2(left > milliseconds{0} && left <= milliseconds{1000}, qPrintable(QString::number(left.count())));
    const int thereLeft = there.ask("remaining " + account.toUtf8()).toInt();
    QVERIFY2(thereLeft > 0 && thereLeft <= 1000, qPrintable(QString::number(thereLeft)));
    QCOMPARE(there.ask("remaining SysAdmin"), "0");

    // A sign-in here ends the run there too.
    here.succeeded(account);
    QCOMPARE(there.ask("remaining " + account.toUtf8()), "0");

    // Failures at both desks at the same moment all count.
    there.send("fail " + account.toUtf8() + " 25");
    for (int i = 0; i < 25; ++i)
        here.failed(account);
    QCOMPARE(there.answer(), "done");
    QCOMPARE(db.scalar("SELECT Failures FROM SignInFailure WHERE Account = ?", {account}).toInt(), 50);
}

KARVEL_TEST_MAIN_WITH_DESKS(TestSignInThrottle, runDesk)

#include "tst_signinthrottle.moc"
