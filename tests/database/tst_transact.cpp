#include "database/ChangeWatch.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/Fetch.h"
#include "database/Query.h"
#include "database/Schema.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

using TestSupport::TestDatabase;
using TestSupport::onPostgres;

namespace {

void runOn(QSqlDatabase db, const QString& text)
{
    QSqlQuery query(db);
    if (!query.exec(text))
        qFatal("%s: %s", qPrintable(text), qPrintable(query.lastError().text()));
}

// Another desk that reads on SQLite and holds its read lock for a while, as the last
// step of a backup does: a commit cannot finish before the lock is let go.
class HeldReadLock
{
public:
    HeldReadLock(const QString& path, int milliseconds)
    {
        m_thread = std::thread([this, path, milliseconds] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
                db.setDatabaseName(path);
                if (db.open()) {
                    runOn(db, "BEGIN");
                    QSqlQuery read(db);
                    read.exec("SELECT count(*) FROM Employee");
                    read.next();
                    m_holding = true;
                    QThread::msleep(milliseconds);
                    read.finish();
                    runOn(db, "ROLLBACK");
                }
                db.close();
            }
            QSqlDatabase::removeDatabase("reader");
            m_holding = true; // even when it failed to open, nobody waits for ever
        });
        while (!m_holding)
            QThread::msleep(5);
    }
    ~HeldReadLock() { m_thread.join(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_holding = false;
};

// Whether another desk sees a commit of this one: PostgreSQL delivers a notification,
// SQLite changes the file's data version.
class OtherDeskWatch
{
public:
    explicit OtherDeskWatch(TestDatabase& db) : m_db(db.otherDesk("watch"))
    {
        if (onPostgres()) {
            m_db.driver()->subscribeToNotification(ChangeWatch::channel(m_db));
            QObject::connect(m_db.driver(), &QSqlDriver::notification, [this] { ++m_notified; });
        } else {
            m_version = dataVersion();
        }
    }
    ~OtherDeskWatch()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("watch");
    }

    bool sawChange()
    {
        if (onPostgres()) {
            // Notifications arrive through the event loop.
            QTest::qWait(300);
            const bool seen = m_notified > 0;
            m_notified = 0;
            return seen;
        }
        const qint64 version = dataVersion();
        const bool seen = version != m_version;
        m_version = version;
        return seen;
    }

private:
    qint64 dataVersion()
    {
        QSqlQuery query(m_db);
        if (!query.exec("PRAGMA data_version") || !query.next())
            qFatal("PRAGMA data_version: %s", qPrintable(query.lastError().text()));
        return query.value(0).toLongLong();
    }

    QSqlDatabase m_db;
    int m_notified = 0;
    qint64 m_version = 0;
};

// The schema as the first version made it: the tables and indexes, no version table.
void makeFirstVersion(TestDatabase& db)
{
    QSqlDatabase raw = db.otherDesk("raw");
    for (const Schema::Table& table : Schema::tables())
        runOn(raw, "DROP TABLE " + Schema::sqlName(table.name));
    runOn(raw, "DROP TABLE " + Schema::versionTable());
    for (const QString& statement : Schema::ddl(TestSupport::testEngine()))
        runOn(raw, statement);
    raw.close();
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("raw");
}

} // namespace

class TestTransact : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void workIsCommittedOnceOrNotAtAll();
    void conflictRunsTheWholeUnitAgain();
    void otherDesksHearOnlyCommittedWork();
    void failedStatementIsPreparedAfresh();
    void desksUpgradingAtOnceRunEachStepOnce();
};

void TestTransact::cleanup()
{
    Database::close();
}

void TestTransact::workIsCommittedOnceOrNotAtAll()
{
    TestDatabase db;
    Database::transact([&] { db.addEmployee({{"Job", "Kept"}}); });
    QVERIFY_THROWS_EXCEPTION(DbError, Database::transact([&] {
                                 db.addEmployee({{"Job", "Dropped"}});
                                 throw DbError("the unit fails part-way");
                             }));
    QCOMPARE(db.count("Employee", "Job = 'Kept'"), 1);
    QCOMPARE(db.count("Employee", "Job = 'Dropped'"), 0);
    // A unit inside a unit is part of it: the outer failure undoes both.
    QVERIFY_THROWS_EXCEPTION(DbError, Database::transact([&] {
                                 Database::transact([&] { db.addEmployee({{"Job", "Inner"}}); });
                                 throw DbError("the outer unit fails");
                             }));
    QCOMPARE(db.count("Employee", "Job = 'Inner'"), 0);
}

void TestTransact::conflictRunsTheWholeUnitAgain()
{
    TestDatabase db;
    int attempts = 0;
    if (onPostgres()) {
        // The server picks this desk as a serialization failure's victim once.
        db.exec("CREATE FUNCTION serialization_failure() RETURNS void LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'could not serialize access' USING ERRCODE = '40001'; END $$");
        Database::transact([&] {
            ++attempts;
            db.addEmployee({{"Job", "Once"}});
            if (attempts == 1) {
                Query failing;
                failing.setStatement({"SELECT serialization_failure()"});
                failing.execute();
            }
        });
    } else {
        // A reader holds the file past the busy timeout, so the first COMMIT fails busy;
        // the reader is gone by the time the unit has run again.
        HeldReadLock reader(Database::filePath(db.directory()), 6500);
        Database::transact([&] {
            ++attempts;
            db.addEmployee({{"Job", "Once"}});
        });
    }
    QCOMPARE(attempts, 2);
    QCOMPARE(db.count("Employee", "Job = 'Once'"), 1);
}

void TestTransact::otherDesksHearOnlyCommittedWork()
{
    TestDatabase db;
    OtherDeskWatch watch(db);
    QVERIFY_THROWS_EXCEPTION(DbError, Database::transact([&] {
                                 db.addEmployee({{"Job", "Rolled back"}});
                                 throw DbError("the unit fails");
                             }));
    QVERIFY(!watch.sawChange());
    Database::transact([&] { db.addEmployee({{"Job", "Committed"}}); });
    QVERIFY(watch.sawChange());
}

void TestTransact::failedStatementIsPreparedAfresh()
{
    TestDatabase db;
    const Statement everyDegree("SELECT * FROM Degree ORDER BY ID");
    const int columns = int(Fetch::rows(everyDegree).first().size());
    // Another desk's upgrade adds a column: PostgreSQL refuses a kept statement whose
    // result changed shape, once; the statement is then prepared again.
    db.onOtherDesk({"ALTER TABLE Degree ADD COLUMN Extra integer"});
    try {
        Fetch::rows(everyDegree);
    } catch (const DbError&) {
    }
    QCOMPARE(int(Fetch::rows(everyDegree).first().size()), columns + 1);
}

void TestTransact::desksUpgradingAtOnceRunEachStepOnce()
{
    TestDatabase db;
    makeFirstVersion(db);
    Database::close();
    const DatabaseLocation& location = db.location();
    const bool postgres = location.engine == Engine::Postgres;
    const QStringList arguments{"--open", postgres ? "postgres" : "sqlite",
                                postgres ? location.conninfo : location.directory};
    // Several rounds: the desks start together, and each must find the schema current.
    QList<QProcess*> desks;
    for (int i = 0; i < 4; ++i) {
        auto* desk = new QProcess(this);
        desk->setProcessChannelMode(QProcess::MergedChannels);
        desks << desk;
    }
    for (QProcess* desk : desks)
        desk->start(QCoreApplication::applicationFilePath(), arguments);
    for (QProcess* desk : desks) {
        QVERIFY(desk->waitForFinished(60000));
        QVERIFY2(desk->exitCode() == 0, desk->readAll().constData());
        delete desk;
    }
    Database::open(location);
    QCOMPARE(db.scalar("SELECT \"Version\" FROM SchemaVersion").toInt(), Schema::kVersion);
    QCOMPARE(db.count("SchemaVersion"), 1);
}

// `--open ENGINE WHERE` opens the database as a desk starting up would, and ends.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestSupport::initTestProcess();
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == "--open") {
        const DatabaseLocation location = arguments[2] == "postgres" ? DatabaseLocation::postgres(arguments[3])
                                                                     : DatabaseLocation::sqlite(arguments[3]);
        try {
            Database::open(location);
        } catch (const DbError& error) {
            fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        Database::close();
        return 0;
    }
    TestTransact test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transact.moc"
