#include "navigation/logic/SignInThrottle.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using std::chrono::milliseconds;

// The sign-in throttle's schedule, on a clock the test moves by hand.
class TestSignInThrottle : public QObject
{
    Q_OBJECT

private slots:
    void schedule_data();
    void schedule();
    void waitsOnlyWhatRemains();
    void waitingKeepsEventsFlowing();
};

void TestSignInThrottle::schedule_data()
{
    QTest::addColumn<QStringList>("attempts"); // accounts that failed, "+A": A signed in
    QTest::addColumn<int>("later");            // ms from those attempts to the next
    QTest::addColumn<QString>("account");      // the next attempt's
    QTest::addColumn<int>("wait");             // ms it must wait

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
}

void TestSignInThrottle::schedule()
{
    QFETCH(QStringList, attempts);
    QFETCH(int, later);
    QFETCH(QString, account);
    QFETCH(int, wait);

    milliseconds now{5'000'000};
    SignInThrottle throttle([&now] { return now; }, [](milliseconds) { QFAIL("no wait expected"); });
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
    milliseconds now{0};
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

KARVEL_TEST_MAIN(TestSignInThrottle)
#include "tst_signinthrottle.moc"
