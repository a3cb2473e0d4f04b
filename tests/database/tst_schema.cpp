/*
 * Checks the database layer against real databases: loading, column types, keys, upgrades,
 * transactions, and the helpers that turn entries into stored values. Database holds one current
 * connection for the whole program, so a test that reopens it first closes it and then calls open.
 * Each test sets up its own TestDatabase or temporary directory, so none depends on rows left by
 * another. The upgrade tests share one path: bring a database to an older schema, close it, let
 * Database::open upgrade it, then compare what is there. Files that need a special state are
 * edited by runRaw on a separate SQLite connection.
 */
#include "database/Database.h"
#include "database/DbError.h"
#include "database/PasswordHash.h"
#include "database/Query.h"
#include "database/Schema.h"
#include "database/SqlValues.h"
#include "navigation/logic/SignInThrottle.h"
#include "support/TallyCheck.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using TestSupport::TestDatabase;

// The tables enforce their column types, and the value rules turn entries into values.
class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void referenceDataIsLoaded();
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // for each row, so the two names must stay in step.
    void columnTypesAreEnforced_data();
    void columnTypesAreEnforced();
    void textIsStoredWhole();
    void keysIncreaseAndComeLast();
    void createRefusesExistingDatabase();
    void openNamesWhatIsMissing();
    void olderDatabaseIsUpgradedOnOpen();
    void upgradeKeepsSignInFailures();
    void upgradeCountsWhatIsThere();
    void newerDatabaseIsRefused();
    void transactionRollsBackOnError();
    void transactionEndsQuietlyOnAClosedDatabase();
    void transactionRollsBackOnlyItsOwnConnection();
    void sqlValue_data();
    void sqlValue();
    void sqlBool();
    void passwordHashes();
    void lowerFoldsEveryLetter();
};

void TestSchema::referenceDataIsLoaded()
{
    TestDatabase db;
    QVERIFY(db.count("City") > 50);
    // scalar takes the first row of the result, so the sort direction alone picks the lowest or
    // the highest ID.
    QCOMPARE(db.scalar("select Title from Degree order by ID").toString(), "Diploma");
    QCOMPARE(db.scalar("select Title from Degree order by ID desc").toString(), "Doctorate");
    // The comparison is made in SQL and comes back as one truth value, which reads as 1 when even
    // the longest name has at most 20 characters.
    QCOMPARE(db.scalar("select max(length(Name)) <= 20 from City").toInt(), 1);
}

void TestSchema::columnTypesAreEnforced_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("stored");
    QTest::newRow("integer refuses text") << "EmployerID" << QVariant("abc") << false;
    // The text converts to the number 12 without loss, whereas "abc" above has no number in it.
    QTest::newRow("integer takes a numeric text") << "EmployerID" << QVariant("12") << true;
    // 2147483648 is one more than 2147483647, the largest signed 32-bit value, so the first number
    // past the range is the one tried.
    QTest::newRow("integer refuses 2^31") << "Salary" << QVariant(qint64(2147483648LL)) << false;
    QTest::newRow("small integer takes 32767") << "Requests" << QVariant(32767) << true;
    QTest::newRow("small integer refuses 32768") << "Requests" << QVariant(32768) << false;
    // The lower end is -32768, so -32769 is the first value below it, as 32768 is the first above
    // 32767.
    QTest::newRow("small integer refuses -32769") << "Min. Age" << QVariant(-32769) << false;
    QTest::newRow("boolean takes true") << "Shift1" << QVariant(true) << true;
    QTest::newRow("boolean refuses 2") << "Shift1" << QVariant(2) << false;
    // PostgreSQL reads the words of its boolean type ("true", "yes") as the flag itself.
    QTest::newRow("boolean refuses text") << "Shift2" << QVariant("truly") << false;
    QTest::newRow("null is allowed") << "Requests" << QVariant() << true;
}

// Inserts a job with just the one column set, so the outcome depends on that column's type alone.
// A refused value must both throw and leave the table empty.
void TestSchema::columnTypesAreEnforced()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, stored);
    TestDatabase db;
    Query q;
    // Names such as "Min. Age" hold a dot and a blank, so the column goes through Schema::sqlName
    // before it joins the text. The value is bound, which lets its own type reach the database.
    q.setStatement({"insert into job (" + Schema::sqlName(column) + ") values (?);", {value}});
    if (stored) {
        q.execute();
        QCOMPARE(db.count("Job"), 1);
    } else {
        QVERIFY_THROWS_EXCEPTION(DbError, q.execute());
        QCOMPARE(db.count("Job"), 0);
    }
}

void TestSchema::textIsStoredWhole()
{
    TestDatabase db;
    const QString longName(300, QChar('x'));
    const qint64 id = db.addEmployee({{"First Name", longName}, {"Resume", QString(10000, 'r')}});
    // Reading back the full 300 characters shows that the text was neither cut nor refused for its
    // length.
    QCOMPARE(db.scalar("select \"First Name\" from Employee where ID = ?", {id}).toString(), longName);
    QCOMPARE(db.scalar("select length(Resume) from Employee").toInt(), 10000);
}

void TestSchema::keysIncreaseAndComeLast()
{
    TestDatabase db;
    const qint64 first = db.addEmployee();
    // With the table empty, a key worked out as the highest present plus one would start over and
    // repeat the first key.
    db.exec("delete from Employee");
    const qint64 second = db.addEmployee();
    QVERIFY(second > first); // keys are never reused
    Query q;
    q.setStatement({"select * from Employee;"});
    db.addEmployee();
    // The query is opened only after the third insert, so its last row is the newest one: if
    // second is 2, the ID read here is 3.
    q.open();
    q.last();
    QCOMPARE(q.readInt("ID"), second + 1);
}

void TestSchema::createRefusesExistingDatabase()
{
    TestDatabase db;
    db.addEmployee();
    QVERIFY_THROWS_EXCEPTION(DbError, Database::create(db.location()));
    // The row added before is still there, so the refused create has not replaced the existing
    // database.
    QCOMPARE(db.count("Employee"), 1);
}

// Tries two incomplete databases: a directory without the file, where the message must hold the
// expected path, and a file without one table, where it must name that table.
void TestSchema::openNamesWhatIsMissing()
{
    QTemporaryDir empty;
    try {
        Database::open(empty.path());
        QFAIL("opening a missing database must fail");
    } catch (const DbError& error) {
        QVERIFY(error.message().contains(Database::filePath(empty.path())));
    }
    QVERIFY(!Database::isOpen());

    QTemporaryDir dir;
    Database::create(dir.path());
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase is called. Qt warns that a connection is still in use when a copy of it
        // is left at that point.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(Database::filePath(dir.path()));
        QVERIFY(raw.open());
        QSqlQuery(raw).exec("DROP TABLE Report");
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw");
    try {
        Database::open(dir.path());
        QFAIL("a missing table must be named");
    } catch (const DbError& error) {
        QVERIFY2(error.message().contains("no table Report"), qPrintable(error.message()));
    }
}

namespace {

// Runs statements on a connection of its own to the database file of `directory`.
void runRaw(const QString& directory, const QStringList& statements)
{
    {
        // The connection has its own name, so the program's default connection stays untouched.
        // The name is free again after removeDatabase, which lets the helper be called repeatedly.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(Database::filePath(directory));
        QVERIFY(raw.open());
        for (const QString& statement : statements) {
            // Each statement gets a query of its own, because the SQLite driver runs one statement
            // per call.
            QSqlQuery query(raw);
            QVERIFY2(query.exec(statement), qPrintable(statement + ": " + query.lastError().text()));
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw");
}

// Takes the database back to `version`.
void undoSchemaTo(TestDatabase& db, int version)
{
    // TestSupport supplies the statements for the engine under test, and they run on the open
    // connection. Callers must therefore undo first and close afterwards.
    for (const QString& statement : TestSupport::undoSchemaTo(version, TestSupport::testEngine()))
        db.exec(statement);
}

} // namespace

void TestSchema::olderDatabaseIsUpgradedOnOpen()
{
    // A database as the first version made it: its tables and indexes, no version.
    QTemporaryDir dir;
    runRaw(dir.path(), Schema::ddl(Engine::Sqlite) +
                           QStringList{"INSERT INTO City (Name) VALUES ('Oslo'), ('Lima')",
                                       "INSERT INTO Degree (ID, Title) VALUES (1, 'Diploma'), (2, 'Bachelor')",
                                       "INSERT INTO Employee (\"First Name\", Found) VALUES ('Ava', 0), ('Bo', 1)",
                                       "INSERT INTO Employee_City VALUES (1, 'Oslo'), (1, 'Lima'), (2, 'Oslo')",
                                       "INSERT INTO Employee_Degree VALUES (1, 2, 'Law')"});
    Database::open(dir.path());
    const auto scalar = [](const QString& text) {
        // The connection is fetched on each call rather than kept, so the lambda still works after
        // the database is closed and opened again below.
        QSqlQuery query(Database::connection());
        // A failure ends the program here, since QVERIFY returns without a value and cannot be
        // used in a function that returns one.
        if (!query.exec(text) || !query.next())
            qFatal("%s: %s", qPrintable(text), qPrintable(query.lastError().text()));
        return query.value(0);
    };
    QCOMPARE(scalar("SELECT \"Version\" FROM SchemaVersion").toInt(), Schema::kVersion);
    QCOMPARE(scalar("SELECT count(*) FROM SchemaVersion").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM Employee").toInt(), 2);
    QCOMPARE(scalar("SELECT count(*) FROM Employee_City").toInt(), 3);
    QCOMPARE(scalar("SELECT count(*) FROM Employee_Degree").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'Employee_City_EmployeeID_City'").toInt(), 1);
    // The upgraded database reads like a new one, and opening it again changes nothing.
    Query cities;
    cities.setStatement({"select * from Employee_City order by City;"});
    cities.setFiltered(true);
    cities.setFilter("EmployeeID = 1");
    cities.open();
    // Job seeker 1 has Oslo and Lima, inserted in that order, so reading Lima first shows that the
    // filter kept the statement's sorting.
    QCOMPARE(cities.readText("City"), "Lima");
    cities.close();
    Database::close();
    Database::open(dir.path());
    QCOMPARE(scalar("SELECT count(*) FROM SchemaVersion").toInt(), 1);
    QCOMPARE(scalar("SELECT count(*) FROM Employee").toInt(), 2);
    Database::close();
}

void TestSchema::upgradeKeepsSignInFailures()
{
    // A database as version 2 left it: failed sign-ins were counted in memory only.
    TestDatabase db;
    // The reopening below is what runs the upgrade; the undone schema has to be in place before
    // the close.
    undoSchemaTo(db, 2);
    Database::close();

    Database::open(db.location());

    QCOMPARE(db.scalar("SELECT \"Version\" FROM SchemaVersion").toInt(), Schema::kVersion);
    const std::chrono::milliseconds now{1'800'000'000'000};
    // The clock stands still and the waiting function does nothing, so the test takes no real time
    // and the remaining wait is exact.
    SignInThrottle throttle([now] { return now; }, [](std::chrono::milliseconds) {});
    for (int i = 0; i < 4; ++i)
        throttle.failed("Employer 3");
    // With no time passing, the whole wait after four failures is still left: 1000 milliseconds.
    QCOMPARE(throttle.remaining("Employer 3").count(), 1000);
    // One row per account, whatever the engine.
    const QString again = "INSERT INTO SignInFailure (Account, Failures) VALUES ('Employer 3', 1)";
    // The account already has its row from the failures above, so a second one must be refused by
    // the table itself.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.exec(again));
}

void TestSchema::upgradeCountsWhatIsThere()
{
    // Rows written before the counts were kept, the statistics' faulty cases among them.
    TestDatabase db;
    undoSchemaTo(db, 3);
    const qint64 employer = db.addEmployer();
    db.addJob(employer, {{"Location", "Oslo"}, {"Requests", 2}});
    // No employer was added under this key, so the job points to one that does not exist.
    db.addJob(employer + 1, {{"Location", "Lima"}, {"Requests", 3}});
    db.addEmployee({{"Job", "Cook"}});
    db.addEmployee({{"Job", "Cook"}, {"Password", "out"}});
    Database::close();

    Database::open(db.location());

    QCOMPARE(db.scalar("SELECT \"Version\" FROM SchemaVersion").toInt(), Schema::kVersion);
    KARVEL_COMPARE_TALLIES();
    // Two job seekers ask for Cook and differ only in their password entry; the expected count is
    // 1, not 2.
    QCOMPARE(TallyCheck::keptWaiting().value("Cook"), 1);
    // And the database keeps them from now on.
    db.addEmployee({{"Job", "Cook"}});
    KARVEL_COMPARE_TALLIES();
}

void TestSchema::newerDatabaseIsRefused()
{
    QTemporaryDir dir;
    Database::create(dir.path());
    // One above the current version is the smallest number that counts as newer, and it keeps the
    // test valid when kVersion grows.
    runRaw(dir.path(), {"UPDATE SchemaVersion SET \"Version\" = " + QString::number(Schema::kVersion + 1)});
    try {
        Database::open(dir.path());
        QFAIL("a database of a later version must be refused");
    } catch (const DbError& error) {
        QVERIFY2(error.message().contains("newer version"), qPrintable(error.message()));
    }
    QVERIFY(!Database::isOpen());
}

void TestSchema::transactionRollsBackOnError()
{
    TestDatabase db;
    try {
        // The exception leaves the block without a commit, so the destructor rolls the insert back
        // before the handler is entered.
        Transaction transaction;
        db.addEmployee();
        throw DbError("failure part-way");
    } catch (const DbError&) {
    }
    QCOMPARE(db.count("Employee"), 0);
    {
        Transaction transaction;
        db.addEmployee();
        // Without this call the end of the block would undo the second insert as it did the first.
        transaction.commit();
    }
    QCOMPARE(db.count("Employee"), 1);
}

void TestSchema::transactionEndsQuietlyOnAClosedDatabase()
{
    TestDatabase db;
    {
        Transaction transaction;
        db.addEmployee();
        Database::close();
    } // the rollback finds no database and must not throw
    Database::open(db.location());
    // The insert was never committed, so it is gone once its connection is closed.
    QCOMPARE(db.count("Employee"), 0);
}

void TestSchema::transactionRollsBackOnlyItsOwnConnection()
{
    TestDatabase db;
    {
        Transaction transaction;
        db.addEmployee();
        Database::close();
        Database::open(db.location());
        // This transaction is begun directly on the new connection, so no Transaction object owns
        // it. If the older object rolled back whatever connection is current, the employer added
        // next would be lost.
        QVERIFY(Database::connection().transaction());
        db.addEmployer();
    } // the closed connection's transaction ends; the new one stays open
    QVERIFY(Database::connection().commit());
    QCOMPARE(db.count("Employee"), 0);
    QCOMPARE(db.count("Employer"), 1);
}

void TestSchema::sqlValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNull");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("dash") << "-" << true;
    // Only the exact entries "" and "-" mean null; blanks are not trimmed first, so " -" stays
    // ordinary text and comes back with its blank.
    QTest::newRow("blank dash") << " -" << false;
    QTest::newRow("two dashes") << "--" << false;
    QTest::newRow("text") << "Paris" << false;
}

void TestSchema::sqlValue()
{
    QFETCH(QString, text);
    QFETCH(bool, isNull);
    const QVariant value = SqlValue(text);
    QCOMPARE(value.isNull(), isNull);
    if (!isNull)
        QCOMPARE(value.toString(), text);
}

void TestSchema::sqlBool()
{
    QCOMPARE(SqlBoolWord(true), "True");
    QCOMPARE(SqlBoolWord(false), "False");
    TestDatabase db;
    Query q;
    q.setStatement({"insert into job (Shift1, Shift2) values (?, ?);", {SqlBool(true), SqlBool(false)}});
    q.execute();
    QCOMPARE(db.count("Job", "Shift1 = TRUE and Shift2 = FALSE"), 1);
}

void TestSchema::passwordHashes()
{
    const QString stored = PasswordHash::hash("secret1");
    QVERIFY(stored.startsWith("$argon2id$"));
    QVERIFY(stored != "out");
    QVERIFY(PasswordHash::verify("secret1", stored));
    QVERIFY(!PasswordHash::verify("Secret1", stored));
    // The password column can hold the word "out" instead of a hash. It must never let anyone sign
    // in, not even with the same word, so verify may not fall back to comparing texts.
    QVERIFY(!PasswordHash::verify("out", "out"));
    QVERIFY(!PasswordHash::verify("", "out"));
    // Two hashes of one password differ, so a stored hash can be checked only through verify,
    // never by hashing again and comparing.
    QVERIFY(PasswordHash::hash("secret1") != stored); // salted
}

// SQLite's built-in lower changes only the letters A to Z, so accented capitals show whether the
// connection folds the others too.
void TestSchema::lowerFoldsEveryLetter()
{
    TestDatabase db;
    db.addEmployee({{"Job", QString::fromUtf8("ÉLECTRICIEN Über")}});
    QCOMPARE(db.scalar("select lower(Job) from Employee").toString(), QString::fromUtf8("électricien über"));
    QCOMPARE(db.scalar("select count(*) from Employee where lower(Job) like lower(?)",
                       {QString::fromUtf8("%électricien ü%")})
                 .toInt(),
             1);
    // Null must stay null and not turn into an empty text.
    QVERIFY(db.scalar("select lower(NULL)").isNull());
}

KARVEL_TEST_MAIN(TestSchema)
#include "tst_schema.moc"
