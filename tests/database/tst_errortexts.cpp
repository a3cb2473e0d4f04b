/*
 * Makes database failures, some built by hand and others provoked on SQLite or PostgreSQL, and
 * checks the kind DbError gives each one and the words an operator then sees. The hand-made errors
 * go through DbError::fromSql or DbError::connectionFailed, and the provoked ones come from small
 * functions that a data table passes to one shared test. The later tests follow a failure to the
 * message box, either through a hook that records it or in a real QMessageBox. Connections opened
 * beside the program's own live in scope guards, because their locks and transactions must end
 * before the test database is used again or cleaned up.
 */
#include "app/Forms.h"
#include "app/Startup.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/ErrorTexts.h"
#include "database/PasswordFile.h"
#include "database/Schema.h"
#include "matching/ReportU.h"
#include "session/Global.h"
#include "session/Settings.h"
#include "support/DeskRole.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/socket.h>

// libpq's, which the program links; the tests have no libpq headers.
struct pg_conn;
extern "C" int PQsocket(const pg_conn* conn);

using Kind = DbError::Kind;
using TestSupport::onPostgres;
using TestSupport::TestDatabase;

// Lets a Kind travel through the QVariant columns of the data tables. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(DbError::Kind)

namespace {

// A connection of the test's own, removed again when done.
struct Desk {
    // Takes over the handle by value and moves it, so that a temporary passed in leaves no second
    // copy behind to keep the connection in use.
    explicit Desk(QSqlDatabase connection) : db(std::move(connection)) {}
    ~Desk()
    {
        // The name has to be read first: once the handle is emptied below, nothing here could say
        // which connection to remove.
        const QString name = db.connectionName();
        db.close();
        // Qt warns that a connection is still in use if it is removed while a handle refers to it,
        // so the member lets go before removeDatabase runs.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Two copies would both close and remove the same named connection.
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    QSqlDatabase db;
};

// The error of a statement that must fail; an empty one fails the test.
QSqlError failure(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    // Success only warns here. lastError() is then invalid, and provokedFailures turns that into a
    // test failure by checking isValid().
    if (query.exec(statement))
        qWarning("succeeded although it should fail: %s", qPrintable(statement));
    return query.lastError();
}

// For preparing statements that have to work. A failure ends the whole test program through
// qFatal, since a check made on a half-prepared database would prove nothing.
void run(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
}

// Opens the connection or ends the program, so callers never hold a closed handle. openMissingFile
// does without it because there the failed open is the result wanted.
QSqlDatabase opened(QSqlDatabase db)
{
    if (!db.open())
        qFatal("%s: %s", qPrintable(db.connectionName()), qPrintable(db.lastError().text()));
    return db;
}

// A SQLite connection to the test's file that gives up at once on a lock.
QSqlDatabase sqliteDesk(const TestDatabase& db, const QString& name, const QString& options = {})
{
    QSqlDatabase desk = QSqlDatabase::addDatabase("QSQLITE", name);
    desk.setDatabaseName(Database::filePath(db.directory()));
    // Connect options count only if they are set before the open. With options given, the string
    // becomes for example "QSQLITE_BUSY_TIMEOUT=0;QSQLITE_OPEN_READONLY"; without them no stray
    // semicolon is added.
    desk.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0" + (options.isEmpty() ? QString() : ';' + options));
    return opened(desk);
}

// Another desk takes the Report rows for itself and keeps them until it ends; the
// program's connection then waits only a moment for them.
void holdReportsFromTheProgram(TestDatabase& db, const QSqlDatabase& other)
{
    if (onPostgres()) {
        run(other, "BEGIN");
        // Locks the rows that exist at this moment, so the report under test must have been added
        // before. The transaction stays open, and the locks with it, until the other connection
        // closes.
        run(other, "SELECT * FROM Report FOR UPDATE");
        // Milliseconds, set on the program's side: its next statement that needs one of these rows
        // fails after 50 ms instead of waiting for the other desk.
        db.exec("SET lock_timeout = 50");
    } else {
        // SQLite has no row locks. BEGIN IMMEDIATE takes the write lock of the whole file at once,
        // without needing a write first.
        run(other, "BEGIN IMMEDIATE");
        db.exec("PRAGMA busy_timeout = 10");
    }
}

// Real failures, made on the engine under test.
using Provoke = QSqlError (*)(TestDatabase&);

QSqlError writeToReadOnlyFile(TestDatabase& db)
{
    // Root writes any file whatever its mode, so the file is opened read-only instead.
    const Desk desk(sqliteDesk(db, "read-only", "QSQLITE_OPEN_READONLY"));
    // The error is copied into the return value before the guard closes the connection, so it
    // outlives the desk. The other provoking functions rely on the same order.
    return failure(desk.db, "INSERT INTO City (Name) VALUES ('Atlantis')");
}

QSqlError openMissingFile(TestDatabase& db)
{
    Desk desk(QSqlDatabase::addDatabase("QSQLITE", "missing"));
    // SQLite would create a missing file but not a missing folder, so the path needs absent
    // directories for the open to fail.
    desk.db.setDatabaseName(db.directory() + "/no/such/folder/karvel.db");
    if (desk.db.open())
        qWarning("a file in a missing folder opened");
    return desk.db.lastError();
}

QSqlError writeWhileAnotherDeskWrites(TestDatabase& db)
{
    const Desk other(sqliteDesk(db, "other"));
    const Desk desk(sqliteDesk(db, "desk"));
    // With the write lock held here and a busy timeout of 0 on the second desk, the INSERT below
    // fails at once instead of waiting.
    run(other.db, "BEGIN IMMEDIATE");
    return failure(desk.db, "INSERT INTO City (Name) VALUES ('Atlantis')");
}

// With a rollback journal a writer may work beside readers until it commits, as only the commit
// needs the file for itself. The steps therefore run in this order: the desk writes, the reader
// starts reading, the desk commits and is refused.
QSqlError commitWhileAnotherDeskReads(TestDatabase& db)
{
    const Desk reader(sqliteDesk(db, "reader"));
    Desk desk(sqliteDesk(db, "desk"));
    run(desk.db, "BEGIN");
    run(desk.db, "INSERT INTO City (Name) VALUES ('Atlantis')");
    run(reader.db, "BEGIN");
    // A plain BEGIN takes no lock yet; this SELECT takes the shared one. The open transaction
    // keeps it although the query object inside run() is already gone.
    run(reader.db, "SELECT count(*) FROM City");
    if (desk.db.commit())
        qWarning("the commit went through beside a reader");
    // Qt reports the failed COMMIT without SQLite's code.
    const QSqlError error = desk.db.lastError();
    // The refused commit leaves the transaction open, so it is rolled back before the desk closes.
    // The error was copied first, so that nothing the rollback reports can replace it.
    desk.db.rollback();
    return error;
}

QSqlError fillTheFile(TestDatabase& db)
{
    const Desk desk(sqliteDesk(db, "desk"));
    QSqlQuery pages(desk.db);
    if (!pages.exec("PRAGMA page_count") || !pages.next())
        qFatal("no page count");
    // Caps the file at the pages it already has, so it cannot grow. The cap belongs to this
    // connection and is gone when the desk closes.
    run(desk.db, "PRAGMA max_page_count = " + pages.value(0).toString());
    // hex() writes two characters for each byte, so the name is 100,000 characters long and needs
    // new pages, which the cap refuses as a full disk would.
    return failure(desk.db, "INSERT INTO City (Name) VALUES (hex(zeroblob(50000)))");
}

// A PostgreSQL connection to the test's schema as the server's own user, or as `role`.
QSqlDatabase postgresDesk(const TestDatabase& db, const QString& name, const QString& role = {})
{
    QSqlDatabase desk = QSqlDatabase::addDatabase("QPSQL", name);
    // libpq lets a later keyword override an earlier one, so the appended user wins over one that
    // the test's conninfo may already name.
    desk.setConnectOptions(db.location().conninfo + (role.isEmpty() ? QString() : " user=" + role));
    return opened(desk);
}

QSqlError readWithoutRights(TestDatabase& db)
{
    // Tests of other processes use the same server at the same time.
    const QString role = QString("karvel_norights_%1").arg(QCoreApplication::applicationPid());
    // A new role that may sign in but is granted nothing on the test's schema. Roles belong to the
    // whole server rather than to one database, which is why the process id in the name matters.
    db.exec("CREATE ROLE " + role + DeskRole::signInClause());
    // The schema must be written out in the SELECT. PostgreSQL skips schemas a role may not use
    // when it looks up a bare name, and would report a missing table instead of missing rights.
    const QString schema = db.scalar("SELECT current_schema()").toString();
    // Declared outside the block so that it outlives the connection. The block signs the role out
    // before the role is dropped.
    QSqlError error;
    {
        const Desk desk(postgresDesk(db, "no-rights", role));
        error = failure(desk.db, "SELECT * FROM " + schema + ".Employee");
    }
    db.exec("DROP ROLE " + role);
    return error;
}

QSqlError endOwnConnection(TestDatabase& db)
{
    const Desk desk(postgresDesk(db, "ended"));
    // The server process is told to end itself, so the answer to this very statement is the FATAL
    // message of a terminated connection.
    return failure(desk.db, "SELECT pg_terminate_backend(pg_backend_pid())");
}

QSqlError cutTheConnection(TestDatabase& db)
{
    const Desk desk(postgresDesk(db, "cut"));
    // The driver's handle is a QVariant that holds the connection pointer. constData() gives the
    // address of that pointer, hence the cast to a pointer to a pointer and the dereference below.
    const QVariant handle = desk.db.driver()->handle();
    // As a network cut, or the program's own deadline, leaves it.
    ::shutdown(PQsocket(*static_cast<pg_conn* const*>(handle.constData())), SHUT_RDWR);
    // shutdown() stops traffic both ways but leaves the descriptor open, so libpq still owns it
    // and notices the loss only when this statement is sent.
    return failure(desk.db, "SELECT 1");
}

QSqlError runPastStatementTimeout(TestDatabase& db)
{
    const Desk desk(postgresDesk(db, "slow"));
    // 50 ms against the 5 seconds of the sleep below, so the server cancels the statement long
    // before it could finish.
    run(desk.db, "SET statement_timeout = 50");
    return failure(desk.db, "SELECT pg_sleep(5)");
}

QSqlError writeRowsAnotherDeskHolds(TestDatabase& db)
{
    const Desk other(postgresDesk(db, "other"));
    run(other.db, "BEGIN");
    // Locks every City row there is. In an empty table the DELETE below would find nothing to wait
    // for and would succeed.
    run(other.db, "SELECT * FROM City FOR UPDATE");
    const Desk desk(postgresDesk(db, "desk"));
    run(desk.db, "SET lock_timeout = 50");
    return failure(desk.db, "DELETE FROM City");
}

// Points libpq at a password file of the test's own for its lifetime.
struct PasswordFileAt {
    explicit PasswordFileAt(const QString& path) { qputenv("PGPASSFILE", path.toUtf8()); }
    // An unset variable is saved as a null array and one set to nothing as an empty array, so
    // isNull() decides between removing the variable and putting back its value.
    ~PasswordFileAt() { saved.isNull() ? qunsetenv("PGPASSFILE") : qputenv("PGPASSFILE", saved); }
    // A member initialiser runs before the constructor's body, so the old value is read before
    // qputenv replaces it, even though the member is declared last.
    QByteArray saved = qgetenv("PGPASSFILE");
};

// libpq's text of a connection that could not be made, as Qt's driver reports it.
QSqlError refusedConnection(const QString& libpqText)
{
    // No native error code is given, so the kind can come only from the words.
    return QSqlError("QPSQL: Unable to connect", libpqText, QSqlError::ConnectionError);
}

struct Box {
    Dialogs::MessageKind kind;
    QString text;
    QString details;
};

// Records the boxes with their details.
struct Boxes {
    Boxes()
    {
        // The hook keeps this object's address, so the recorder must stay where it is until its
        // destructor resets the hooks.
        Dialogs::setMessageHook(
            [this](Dialogs::MessageKind kind, const QString& text, const QString& details) {
                shown.append({kind, text, details});
            });
    }
    ~Boxes() { Dialogs::resetHooks(); }
    QList<Box> shown;
};

} // namespace

// Lets a data row carry a function pointer, so that one test body can run every provoking
// function.
Q_DECLARE_METATYPE(Provoke)

// Database failures in the operator's words: each kind is recognised from what the
// drivers really report, and the error box says what happened and what to do, with
// the driver's own words under its details.
class TestErrorTexts : public QObject
{
    Q_OBJECT

private slots:
    void reportedFailures_data();
    void reportedFailures();
    void provokedFailures_data();
    void provokedFailures();
    void connectionFailures_data();
    void connectionFailures();
    void passwordFileOpenToOthers_data();
    void passwordFileOpenToOthers();
    void newerDatabaseHasItsSentence();
    void everyKindHasOneSentence();
    void startupNamesTheFix();
    void windowShowsTheSentenceWithTheDriverText();
    void boxKeepsTheDriverTextUnderDetails();
};

// Each row gives an error as a driver would deliver it: native code, driver text and database
// text. Rows with an empty code can be recognised by their words alone, while the others have a
// code to go by.
void TestErrorTexts::reportedFailures_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<QString>("databaseText");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("conflict"); // worth running again at once

    // conflict is false unless a row says otherwise, so only failures that are worth repeating at
    // once pass true.
    const auto row = [](const char* tag, const QString& code, const QString& driver, const QString& database,
                        Kind kind, bool conflict = false) {
        QTest::newRow(tag) << code << driver << database << kind << conflict;
    };
    const QString pgRun = "QPSQL: Unable to create query";
    row("administrator ended the connection", "57P01", pgRun,
        "FATAL:  terminating connection due to administrator command\n(57P01)", Kind::ServerStopped);
    // The same event as the row above, but a failed BEGIN arrives without a code: the brackets
    // that Qt would fill with it are empty. The words must lead to the same kind.
    row("begin after the server ended it", "", "QPSQL: Could not begin transaction",
        "FATAL:  terminating connection due to administrator command\n()", Kind::ServerStopped);
    row("server shutting down", "57P02", pgRun,
        "FATAL:  terminating connection due to crash of another server "
        "process(57P02)",
        Kind::ServerStopped);
    row("server starting up", "", "QPSQL: Unable to connect",
        "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  the database system is starting up",
        Kind::ServerStopped);
    row("connection failure class", "08006", pgRun, "connection failure(08006)", Kind::ConnectionLost);
    row("server closed the connection", "", pgRun,
        "server closed the connection unexpectedly\n\tThis probably means the server terminated "
        "abnormally\n()",
        Kind::ConnectionLost);
    row("no connection", "", pgRun, "no connection to the server\n()", Kind::ConnectionLost);
    row("statement timeout", "57014", pgRun, "ERROR:  canceling statement due to statement timeout(57014)",
        Kind::Timeout);
    row("connect timeout", "", "QPSQL: Unable to connect",
        "connection to server at \"192.0.2.1\", port 5432 failed: timeout expired", Kind::Timeout);
    row("table without rights", "42501", pgRun, "ERROR:  permission denied for table report(42501)",
        Kind::PermissionDenied);
    row("read-only file", "8", "Unable to fetch row", "attempt to write a readonly database",
        Kind::PermissionDenied);
    // SQLite's extended codes keep the basic code in their low byte: 1032 is 4 * 256 + 8, so it
    // has to count as 8, the read-only code of the row above.
    row("file moved (extended read-only)", "1032", "Unable to fetch row",
        "attempt to write a readonly database", Kind::PermissionDenied);
    row("access refused", "3", "Unable to fetch row", "access permission denied", Kind::PermissionDenied);
    row("cannot open file", "14", "Error opening database", "unable to open database file",
        Kind::PermissionDenied);
    row("server disk full", "53100", pgRun,
        "ERROR:  could not extend file \"base/5/16384\": No space left on device(53100)", Kind::DiskFull);
    row("file disk full", "13", "Unable to fetch row", "database or disk is full", Kind::DiskFull);
    row("file busy", "5", "Unable to fetch row", "database is locked", Kind::Busy, true);
    // 517 is 2 * 256 + 5, which comes down to 5, the busy code of the row above.
    row("file busy (extended: snapshot)", "517", "Unable to fetch row", "database is locked", Kind::Busy,
        true);
    row("table locked", "6", "Unable to fetch row", "database table is locked", Kind::Busy, true);
    row("commit busy, without a code", "", "Unable to commit transaction", "database is locked", Kind::Busy,
        true);
    row("serialization failure", "40001", pgRun,
        "ERROR:  could not serialize access due to concurrent update(40001)", Kind::Busy, true);
    row("deadlock", "40P01", pgRun, "ERROR:  deadlock detected(40P01)", Kind::Busy, true);
    // The lock wait has already taken as long as a desk should wait.
    row("lock timeout", "55P03", pgRun, "ERROR:  canceling statement due to lock timeout(55P03)", Kind::Busy);
    // A code decides alone: words in a message that the program's own triggers raise count for nothing.
    row("raised text that reads like a lock", "P0001", pgRun, "ERROR:  database is locked(P0001)",
        Kind::Other);
    // The SQLite counterpart of the row above: code 19 is a constraint failure, so "permission
    // denied" in its text must not make it a refusal.
    row("constraint whose text reads like a refusal", "19", "Unable to fetch row",
        "permission denied by rule", Kind::Other);
    row("missing table", "1", "Unable to execute statement", "no such table: Hidden", Kind::Other);
}

void TestErrorTexts::reportedFailures()
{
    QFETCH(QString, code);
    QFETCH(QString, driverText);
    QFETCH(QString, databaseText);
    QFETCH(Kind, kind);
    QFETCH(bool, conflict);

    // The code goes in as the native error code, the fourth argument of QSqlError, where the
    // drivers put it as well.
    const DbError error =
        DbError::fromSql(QSqlError(driverText, databaseText, QSqlError::StatementError, code));

    QCOMPARE(error.kind(), kind);
    QCOMPARE(error.isConflict(), conflict);
    QVERIFY(error.message().contains(databaseText.trimmed()));
    // A kind without a sentence shows the raw message as the main text, and empty details keep the
    // same words from appearing twice. Other kinds show their sentence and move the raw message to
    // the details.
    if (kind == Kind::Other) {
        // Shown as the database gave it, nothing beneath.
        QCOMPARE(error.operatorText(), error.message());
        QVERIFY(error.details().isEmpty());
    } else {
        QCOMPARE(error.operatorText(), ErrorTexts::sentence(kind));
        QCOMPARE(error.details(), error.message());
    }
}

void TestErrorTexts::provokedFailures_data()
{
    QTest::addColumn<Provoke>("provoke");
    QTest::addColumn<Kind>("kind");
    if (onPostgres()) {
        // The explicit Provoke gives the row exactly the type its column was declared with, which
        // a bare function name would not.
        QTest::newRow("role without rights") << Provoke(readWithoutRights) << Kind::PermissionDenied;
        QTest::newRow("own connection ended") << Provoke(endOwnConnection) << Kind::ServerStopped;
        QTest::newRow("connection cut") << Provoke(cutTheConnection) << Kind::ConnectionLost;
        QTest::newRow("statement timeout") << Provoke(runPastStatementTimeout) << Kind::Timeout;
        QTest::newRow("rows held by another desk") << Provoke(writeRowsAnotherDeskHolds) << Kind::Busy;
    } else {
        QTest::newRow("read-only file") << Provoke(writeToReadOnlyFile) << Kind::PermissionDenied;
        QTest::newRow("file in a missing folder") << Provoke(openMissingFile) << Kind::PermissionDenied;
        QTest::newRow("file held by another desk") << Provoke(writeWhileAnotherDeskWrites) << Kind::Busy;
        QTest::newRow("commit beside a reader") << Provoke(commitWhileAnotherDeskReads) << Kind::Busy;
        QTest::newRow("file at its size limit") << Provoke(fillTheFile) << Kind::DiskFull;
    }
}

void TestErrorTexts::provokedFailures()
{
    QFETCH(Provoke, provoke);
    QFETCH(Kind, kind);
    // A new database for each row, so a lock, a role or a changed setting from one provocation
    // cannot reach the next.
    TestDatabase db;

    const QSqlError error = provoke(db);

    // failure() returns an invalid error when the statement went through. Without this check that
    // would show up as a wrong kind and hide the real cause.
    QVERIFY2(error.isValid(), "the statement did not fail");
    const DbError dbError = DbError::fromSql(error);
    // Compared by hand so that a mismatch prints the driver's code and message, which is what a
    // new rule of recognition would need.
    QVERIFY2(dbError.kind() == kind,
             qPrintable(QString("code '%1': %2").arg(error.nativeErrorCode(), dbError.message())));
    QCOMPARE(dbError.operatorText(), ErrorTexts::sentence(kind));
    QVERIFY2(dbError.details().contains(error.databaseText().trimmed()), qPrintable(dbError.details()));
}

void TestErrorTexts::connectionFailures_data()
{
    QTest::addColumn<QString>("libpqText");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("fix"); // named in the sentence

    // libpq 15's own words. The test server trusts every connection, so these cannot be provoked.
    const QString at = "connection to server at \"db.example\" (192.0.2.1), port 5432 failed: ";
    QTest::newRow("no password") << at + "fe_sendauth: no password supplied\n"
                                 << Kind::NoPassword << "~/.pgpass";
    QTest::newRow("wrong password") << at + "FATAL:  password authentication failed for user \"desk\"\n"
                                    << Kind::WrongPassword << "~/.pgpass";
    QTest::newRow("certificate not verified") << at + "SSL error: certificate verify failed\n"
                                              << Kind::CertificateRejected << "root certificate";
    QTest::newRow("certificate for another host")
        << at + "server certificate for \"db.other\" does not match host name \"db.example\"\n"
        << Kind::CertificateRejected << "certificate";
    // This text lacks the common prefix, because a name that cannot be resolved fails before there
    // is an address to connect to.
    QTest::newRow("host unknown")
        << "could not translate host name \"db.example\" to address: Name or service "
           "not known\n"
        << Kind::UnknownHost << "host";
    QTest::newRow("address not allowed")
        << at +
               "FATAL:  no pg_hba.conf entry for host \"192.0.2.7\", user \"desk\", database \"karvel\", SSL "
               "encryption\n"
        << Kind::AddressRefused << "pg_hba.conf";
    // Its SQLSTATE is that of pg_hba.conf's refusal too: the text alone cannot say which.
    QTest::newRow("role unknown") << at + "FATAL:  role \"desk\" does not exist\n" << Kind::Other << "";
}

void TestErrorTexts::connectionFailures()
{
    QFETCH(QString, libpqText);
    QFETCH(Kind, kind);
    QFETCH(QString, fix);
    QTemporaryDir home;
    // Points libpq's password file at a path that does not exist. Otherwise a .pgpass of whoever
    // runs the tests, if readable by others, could turn NoPassword into PasswordFileOpen.
    const PasswordFileAt noFile(home.filePath("none"));

    const DbError error =
        DbError::connectionFailed("PostgreSQL (host=db.example)", refusedConnection(libpqText));

    QCOMPARE(error.kind(), kind);
    // For the row of kind Other the fix is empty, and every string contains the empty string, so
    // that row is judged by the checks below alone.
    QVERIFY2(error.operatorText().contains(fix), qPrintable(error.operatorText()));
    // The full text with the place of the database stands in the details when there is a sentence
    // above it, and in the main text when there is none.
    const QString shownBeneath = kind == Kind::Other ? error.operatorText() : error.details();
    QVERIFY(shownBeneath.startsWith("Cannot connect to the database PostgreSQL (host=db.example)"));
    QVERIFY2(shownBeneath.contains(libpqText.trimmed()), qPrintable(shownBeneath));
}

// libpq ignores a password file to which group or others have any access, and then reports merely
// that no password was supplied. The rows stand for modes 0600, 0640, 0604 and 0602; only the
// first is acceptable.
void TestErrorTexts::passwordFileOpenToOthers_data()
{
    QTest::addColumn<QFileDevice::Permissions>("mode");
    QTest::addColumn<Kind>("kind");
    const QFileDevice::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("owner only") << owner << Kind::NoPassword;
    QTest::newRow("group may read") << (owner | QFile::ReadGroup) << Kind::PasswordFileOpen;
    QTest::newRow("world may read") << (owner | QFile::ReadOther) << Kind::PasswordFileOpen;
    QTest::newRow("world may write") << (owner | QFile::WriteOther) << Kind::PasswordFileOpen;
}

void TestErrorTexts::passwordFileOpenToOthers()
{
    QFETCH(QFileDevice::Permissions, mode);
    QFETCH(Kind, kind);
    QTemporaryDir home;
    const QString path = home.filePath("pgpass");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("*:*:*:desk:secret\n");
    file.close();
    // Set explicitly after writing, because the mode of a newly created file depends on the umask
    // of the process.
    QVERIFY(QFile::setPermissions(path, mode));
    const PasswordFileAt passwordFile(path);
    // Makes sure the program looks at the file this test prepared; otherwise the kinds below would
    // describe some other file.
    QCOMPARE(PasswordFile::path(), path);

    // The refusal is word for word the same in each row, so a difference in kind can come only
    // from the mode of the file.
    const DbError error = DbError::connectionFailed(
        "PostgreSQL (host=db.example)",
        refusedConnection(
            "connection to server at \"db.example\" (192.0.2.1), port 5432 failed: fe_sendauth: no "
            "password supplied\n"));

    QCOMPARE(error.kind(), kind);
    // Holds in both directions: the path must appear when the file is open to others and must be
    // absent when it is not.
    QCOMPARE(error.details().contains(path), kind == Kind::PasswordFileOpen);
    QVERIFY(error.details().contains("fe_sendauth: no password supplied"));
}

void TestErrorTexts::newerDatabaseHasItsSentence()
{
    TestDatabase db;
    // One above the highest version this program knows, which is the smallest step that has to be
    // refused.
    db.exec("UPDATE SchemaVersion SET \"Version\" = " + QString::number(Schema::kVersion + 1));
    // The program's connection is closed first so that the open below starts afresh and reads the
    // changed version.
    Database::close();
    try {
        Database::open(db.location());
        QFAIL("a database of a later version opened");
    } catch (const DbError& error) {
        QCOMPARE(error.kind(), Kind::NewerDatabase);
        QCOMPARE(error.operatorText(), ErrorTexts::sentence(Kind::NewerDatabase));
        QVERIFY2(error.details().contains("newer version"), qPrintable(error.details()));
    }
}

void TestErrorTexts::everyKindHasOneSentence()
{
    QList<Kind> kinds;
    for (const ErrorTexts::Entry& entry : ErrorTexts::table()) {
        QVERIFY2(!kinds.contains(entry.kind), "a kind listed twice");
        kinds << entry.kind;
        QVERIFY(!entry.sentence.isEmpty());
        // One sentence: a single full stop, at the end.
        QCOMPARE(entry.sentence.count(". "), 0);
        QVERIFY(entry.sentence.endsWith('.'));
    }
    // Takes the kinds to be numbered with Other at 0 and AddressRefused last, so that its value
    // equals the number of the others. A kind added after AddressRefused has to take its place
    // here.
    QCOMPARE(kinds.size(), int(Kind::AddressRefused)); // every kind but Other
    QVERIFY(!kinds.contains(Kind::Other));
    QVERIFY(ErrorTexts::sentence(Kind::Other).isEmpty());
}

void TestErrorTexts::startupNamesTheFix()
{
    // A name under .invalid never resolves (RFC 6761): libpq's real refusal.
    Settings::setDatabaseLocation(
        DatabaseLocation::postgres("host=karvel-no-such-host.invalid sslmode=verify-full connect_timeout=5"));
    // Must exist before runKarvel, so that the box shown during startup is recorded.
    const Boxes boxes;

    // Startup has to give up with exit code 1. No database is reached, so the test runs alike on
    // either engine.
    QCOMPARE(runKarvel(), 1);

    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].kind, Dialogs::MessageKind::Error);
    QCOMPARE(boxes.shown[0].text, ErrorTexts::sentence(Kind::UnknownHost));
    QVERIFY2(boxes.shown[0].details.contains("could not translate host name \"karvel-no-such-host.invalid\""),
             qPrintable(boxes.shown[0].details));
}

void TestErrorTexts::windowShowsTheSentenceWithTheDriverText()
{
    TestDatabase db;
    const qint64 ann = db.addEmployee({{"First Name", "Ann"}});
    const qint64 acme = db.addEmployer({{"Title", "Acme Ltd"}});
    const qint64 job = db.addJob(acme);
    db.addReport(ann, acme, job, "Employer", "Employee");
    Global().UserRole = "Employee";
    Global().UserID = int(ann);
    Forms forms;
    TReport& reader = forms.Report();
    // Loads the report before the other desk takes its lock, so that the delete is the step that
    // fails. The recorder starts after it and sees just the boxes of the click.
    reader.FormShow();
    const Boxes boxes;
    {
        // The block ends the other desk's transaction before the rows are counted and the test
        // database is cleaned up.
        const Desk other(db.otherDesk("other"));
        holdReportsFromTheProgram(db, other.db);

        reader.NextButtonClick(); // deletes the report it shows

        QCOMPARE(boxes.shown.size(), 1);
    }
    QCOMPARE(boxes.shown[0].kind, Dialogs::MessageKind::Error);
    QCOMPARE(boxes.shown[0].text, ErrorTexts::sentence(Kind::Busy));
    const QString driverText =
        onPostgres() ? "canceling statement due to lock timeout" : "database is locked";
    QVERIFY2(boxes.shown[0].details.contains(driverText), qPrintable(boxes.shown[0].details));
    // The refused delete must leave the report in place.
    QCOMPARE(db.count("Report"), 1);
}

void TestErrorTexts::boxKeepsTheDriverTextUnderDetails()
{
    const DbError error = DbError::fromSql(
        QSqlError("Unable to commit transaction", "database is locked", QSqlError::TransactionError));
    QString text;
    QString details;
    QStringList problems;
    // Dialogs::error does not return until its box is closed, so the box is examined from a timer
    // that fires inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        const QDeadlineTimer deadline(10'000);
        // Looks for the box every 10 ms for up to 10 seconds, in case the timer fires before the
        // box is active.
        while (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) && !deadline.hasExpired())
            QTest::qWait(10);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // A QVERIFY here would leave just the lambda and not the test, so the problem is noted
            // and checked after the box has closed.
            problems << "no box";
            return;
        }
        text = box->text();
        details = box->detailedText();
        // Comes last: the texts are already copied, and accepting the box lets Dialogs::error
        // return.
        box->accept();
    });

    Dialogs::error(error);

    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
    QCOMPARE(text, ErrorTexts::sentence(Kind::Busy));
    QVERIFY2(details.contains("Unable to commit transaction: database is locked"), qPrintable(details));
}

KARVEL_TEST_MAIN(TestErrorTexts)
#include "tst_errortexts.moc"
