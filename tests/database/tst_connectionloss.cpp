#include "database/Database.h"
#include "database/DbError.h"
#include "database/Query.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <unistd.h>

using TestSupport::TestDatabase;

namespace {

// Runs a server tool; fails the test with what it printed when it fails.
void runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(120'000);
    QVERIFY2(done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(program + ' ' + arguments.join(' ') + ": " + process.readAll()));
}

// Stops and starts the test server the way its owner would: through
// postgresql-common for a cluster it made (pg_virtualenv's), through pg_ctl otherwise.
class Server
{
public:
    explicit Server(TestDatabase& db)
        : m_cluster(db.scalar("SELECT current_setting('cluster_name')").toString()),
          m_dataDir(db.scalar("SELECT current_setting('data_directory')").toString()),
          m_major(db.scalar("SELECT current_setting('server_version_num')").toInt() / 10000)
    {
    }

    void restart() { control("restart"); }
    void stop() { control("stop"); }
    // pg_ctl's restart also starts a stopped server, with the options it last ran with.
    void start() { control(m_cluster.contains('/') ? "start" : "restart"); }

private:
    void control(const QString& action)
    {
        if (m_cluster.contains('/')) {
            runTool("pg_ctlcluster", {m_cluster.section('/', 0, 0), m_cluster.section('/', 1), action});
            return;
        }
        const QString pgCtl = QString("/usr/lib/postgresql/%1/bin/pg_ctl").arg(m_major);
        const QStringList arguments{"-D", m_dataDir, "-w", "-m", "fast", action};
        // pg_ctl refuses root: it runs as the owner of the data.
        if (geteuid() == 0)
            runTool("runuser", QStringList{"-u", QFileInfo(m_dataDir).owner(), "--", pgCtl} + arguments);
        else
            runTool(pgCtl, arguments);
    }

    QString m_cluster; // "15/regress"
    QString m_dataDir;
    int m_major;
};

qint64 employees()
{
    Query query;
    query.setStatement({"SELECT COUNT(*) AS n FROM Employee"});
    query.open();
    return query.readInt("n");
}

// Through the query layer, as the program writes.
void addEmployee(const QString& job)
{
    Query query;
    query.setStatement({"INSERT INTO Employee (Job) VALUES (?)", {job}});
    query.execute();
}

} // namespace

// A PostgreSQL server that restarts or drops the program's connection while the
// program runs: the command that meets the loss fails with the error, a later one
// runs on a new connection, and a transaction cut short leaves nothing behind.
class TestConnectionLoss : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lostConnectionIsMadeAgainOnTheNextCommand_data();
    void lostConnectionIsMadeAgainOnTheNextCommand();
    void serverDownFailsEachCommandUntilItIsBack();
    void transactionCutShortLeavesNothing();
};

void TestConnectionLoss::init()
{
    if (!TestSupport::onPostgres())
        QSKIP("SQLite has no server that could go away.");
}

void TestConnectionLoss::lostConnectionIsMadeAgainOnTheNextCommand_data()
{
    QTest::addColumn<bool>("restart"); // the whole server; otherwise only this connection ends
    QTest::newRow("server restarted") << true;
    QTest::newRow("connection ended by the server") << false;
}

void TestConnectionLoss::lostConnectionIsMadeAgainOnTheNextCommand()
{
    QFETCH(bool, restart);
    TestDatabase db;
    db.addEmployee();
    Server server(db);
    if (restart) {
        server.restart();
        if (QTest::currentTestFailed())
            return;
    } else {
        const QSqlDatabase other = db.otherDesk("administrator");
        const int backend = db.scalar("SELECT pg_backend_pid()").toInt();
        QSqlQuery(other).exec(QString("SELECT pg_terminate_backend(%1)").arg(backend));
    }

    try {
        employees();
        QFAIL("a statement on the lost connection succeeded");
    } catch (const DbError& error) {
        QVERIFY(!error.message().isEmpty());
    }
    QCOMPARE(employees(), 1);
    // The new connection reads pages in one order again, as the first one did.
    QCOMPARE(db.scalar("SHOW synchronize_seqscans").toString(), QString("off"));
    QCOMPARE(db.scalar("SHOW max_parallel_workers_per_gather").toString(), QString("0"));
    QSqlDatabase::removeDatabase("administrator");
}

void TestConnectionLoss::serverDownFailsEachCommandUntilItIsBack()
{
    TestDatabase db;
    Server server(db);
    server.stop();
    if (QTest::currentTestFailed())
        return;
    QVERIFY_THROWS_EXCEPTION(DbError, employees());
    try {
        employees();
        QFAIL("a statement ran while the server was down");
    } catch (const DbError& error) {
        QVERIFY2(error.message().startsWith("Cannot connect to the database"), qPrintable(error.message()));
    }
    server.start();
    QCOMPARE(employees(), 0);
    addEmployee("Driver");
    QCOMPARE(employees(), 1);
}

void TestConnectionLoss::transactionCutShortLeavesNothing()
{
    TestDatabase db;
    Server server(db);
    {
        Transaction transaction;
        addEmployee("Driver");
        server.restart();
        if (QTest::currentTestFailed())
            return;
        QVERIFY_THROWS_EXCEPTION(DbError, addEmployee("Cook"));
        // Still inside the transaction: a new connection would write this one alone.
        QVERIFY_THROWS_EXCEPTION(DbError, addEmployee("Nurse"));
        QVERIFY_THROWS_EXCEPTION(DbError, transaction.commit());
    }
    QCOMPARE(employees(), 0);
}

KARVEL_TEST_MAIN(TestConnectionLoss)
#include "tst_connectionloss.moc"
