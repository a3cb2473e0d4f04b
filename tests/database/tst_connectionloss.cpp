#include "app/Forms.h"
#include "database/ChangeWatch.h"
#include "database/CommandDeadline.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/Query.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A loopback TCP relay between the desk and the server. Paused, it stops forwarding
// and accepting but keeps every socket open: to the desk the server has stopped
// answering, as behind a stalled router, and nothing resets the connection.
class Relay
{
public:
    Relay(const QString& host, int port)
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(qPrintable(host), qPrintable(QString::number(port)), &hints, &found) != 0 || !found)
            qFatal("the server's host %s does not resolve", qPrintable(host));
        m_server = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
        freeaddrinfo(found);
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 16) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("the relay cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { forward(); });
    }
    ~Relay()
    {
        m_stop = true;
        m_thread.join();
        for (const auto& [desk, server] : m_pairs) {
            close(desk);
            close(server);
        }
        close(m_listener);
    }

    int port() const { return m_port; }
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }

private:
    void forward()
    {
        while (!m_stop) {
            if (m_paused) {
                usleep(20'000);
                continue;
            }
            std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
            for (const auto& [desk, server] : m_pairs) {
                watched.push_back({desk, POLLIN, 0});
                watched.push_back({server, POLLIN, 0});
            }
            if (poll(watched.data(), watched.size(), 20) <= 0)
                continue;
            if (watched[0].revents & POLLIN)
                accept();
            for (size_t i = 1; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                auto& pair = m_pairs[(i - 1) / 2];
                const int from = watched[i].fd;
                const int to = from == pair.first ? pair.second : pair.first;
                char buffer[16384];
                const ssize_t read = recv(from, buffer, sizeof buffer, 0);
                if (read <= 0 || send(to, buffer, size_t(read), MSG_NOSIGNAL) != read) {
                    // One side went away: so does the other, as through a real network.
                    shutdown(pair.first, SHUT_RDWR);
                    shutdown(pair.second, SHUT_RDWR);
                }
            }
        }
    }

    void accept()
    {
        const int desk = ::accept(m_listener, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&m_server), sizeof m_server) != 0) {
            close(desk);
            close(server);
            return;
        }
        m_pairs.emplace_back(desk, server);
    }

    sockaddr_in m_server{};
    int m_listener = -1;
    int m_port = 0;
    std::vector<std::pair<int, int>> m_pairs; // desk, server
    std::atomic<bool> m_paused = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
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
    void stalledNetworkEndsTheCommandAtItsDeadline();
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
    // The new connection reads pages in one order again, and plans each statement once,
    // as the first one did.
    QCOMPARE(db.scalar("SHOW synchronize_seqscans").toString(), QString("off"));
    QCOMPARE(db.scalar("SHOW max_parallel_workers_per_gather").toString(), QString("0"));
    QCOMPARE(db.scalar("SHOW plan_cache_mode").toString(), QString("force_generic_plan"));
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

void TestConnectionLoss::stalledNetworkEndsTheCommandAtItsDeadline()
{
    TestDatabase db;
    db.addReport(db.addEmployee(), db.addEmployer(), 1, Role::Employee, Role::SysAdmin);
    const int port = qEnvironmentVariableIntValue("PGPORT");
    Relay relay(qEnvironmentVariable("PGHOST", "localhost"), port > 0 ? port : 5432);
    Database::open(DatabaseLocation::postgres(db.location().conninfo + " host=127.0.0.1 port=" +
                                               QString::number(relay.port())));
    CommandDeadline::setLimit(std::chrono::seconds(4));
    const auto noDeadline = qScopeGuard([] { CommandDeadline::setLimit({}); });
    Forms forms;
    TSysOpHome& home = forms.SysOpHome();
    Global().UserRole = Role::SysAdmin;
    Global().UserID = -1;
    // A desk listening for other desks' work behind the same network.
    ChangeWatch watch;
    watch.start(this);
    QVERIFY(watch.isListening());

    // A write that the network cuts short leaves nothing behind.
    QElapsedTimer waited;
    waited.start();
    int attempts = 0;
    QVERIFY_THROWS_EXCEPTION(DbError, Database::transact([&] {
                                 ++attempts;
                                 addEmployee("Cut short 1");
                                 relay.pause();
                                 addEmployee("Cut short 2");
                             }));
    QVERIFY2(waited.elapsed() < 15'000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(attempts, 1);
    // The listener's check meets the stall too, and ends at the deadline instead of
    // holding the window.
    QTRY_VERIFY_WITH_TIMEOUT(!watch.isListening(), 15'000);
    // A command meets the stalled network while connecting again: it shows its error
    // box in time and the window answers again.
    waited.restart();
    TestSupport::UiScript ui;
    home.Button3Click();
    QVERIFY2(waited.elapsed() < 15'000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages.first().kind == Dialogs::MessageKind::Error);

    // Once the network answers again, the next command runs without a box.
    relay.resume();
    home.Button3Click();
    QCOMPARE(ui.texts().size(), 1);
    QCOMPARE(db.count("Employee", "Job LIKE 'Cut short%'"), 0);
}

KARVEL_TEST_MAIN(TestConnectionLoss)
#include "tst_connectionloss.moc"
