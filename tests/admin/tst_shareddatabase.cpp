/*
 * Tests what a desk may do in a PostgreSQL database that belongs to another role, and what the
 * administrator's commands say about such a database. A test starts with a TestDatabase on the
 * owner's connection and makes a DeskRole for it; after signIn the statements on the program's
 * connection run with that role's rights. Rights are judged by the SQLSTATE that refusal returns,
 * the commands by exit status and output. The tests share the settings file and the global state,
 * so cleanup resets both after each run.
 */
#include "app/Forms.h"
#include "browsers/EmployeesListU.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "database/DeskRights.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "session/Settings.h"
#include "statistics/logic/StatisticsFigures.h"
#include "database/Schema.h"
#include "support/DeskRole.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using TestSupport::child;
using TestSupport::runAdmin;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// The SQLSTATE of a statement run on the program's connection; empty when it succeeded.
QString refusal(const QString& statement)
{
    QSqlQuery query(Database::connection());
    return query.exec(statement) ? QString() : query.lastError().nativeErrorCode();
}

// PostgreSQL's code for a missing right. A misspelt statement or an unknown table gives another
// code, so neither can pass for a refusal.
const QString kInsufficientPrivilege = QStringLiteral("42501");

// Makes one row each of employer, job, job seeker, report and decision, in an order that has every
// ID ready before it is used. Tests that expect a count of 1 rely on this.
void addHistory(TestDatabase& db)
{
    const qint64 employer = db.addEmployer();
    const qint64 job = db.addJob(employer);
    const qint64 employee = db.addEmployee();
    db.addReport(employee, employer, job, Role::Employee, Role::SysAdmin);
    db.exec("INSERT INTO Decision (Outcome, RequestedBy, EmployeeID, EmployerID, JobID, RequestedAt, DecidedAt) "
            "VALUES ('accepted', 'Employee', ?, ?, ?, '2026-12-01T10:00:00Z', '2026-12-02T10:00:00Z')",
            {employee, employer, job});
}

} // namespace

// A PostgreSQL database shared by desks: the desks' role and its limits, upgrades that
// keep its rights, and the administrator's commands that list desks and check a database.
class TestSharedDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void desksRoleDoesTheOperatorsWork();
    void desksRoleCannotChangeTablesOrHistory_data();
    void desksRoleCannotChangeTablesOrHistory();
    void upgradeByTheOwnerKeepsTheDesksRights();
    void initGrantsTheDesksRole_data();
    void initGrantsTheDesksRole();
    void checkReportsWhatIsNotInOrder_data();
    void checkReportsWhatIsNotInOrder();
    void checkMakesNoDatabase();
    void desksListsTheConnectedDesksAndRestoreShowsThem();
    void operatorHomeSaysWhenSignedInAsOwner();
};

// Qt Test runs this before every test and every row of data, and a skip here skips the test
// itself.
void TestSharedDatabase::init()
{
    const QByteArray test = QTest::currentTestFunction();
    // The two tests that also run on SQLite are known here by name. Renaming one without changing
    // this line would make it skip there unnoticed.
    if (!TestSupport::onPostgres() && test != "checkReportsWhatIsNotInOrder" && test != "checkMakesNoDatabase")
        QSKIP("SQLite has no roles: whoever can open the file can change it.");
}

void TestSharedDatabase::cleanup()
{
    // Some tests store a database location in the settings. Left behind, it would send a later
    // command to the wrong database.
    QFile::remove(Settings::filePath());
    Global() = GlobalState{};
}

// The work of the operator's windows that the workflow tests do not reach: the
// statistics, the export of a list and the failed sign-ins every desk counts.
void TestSharedDatabase::desksRoleDoesTheOperatorsWork()
{
    TestDatabase db;
    addHistory(db);
    DeskRole desk(db);
    desk.signIn();

    // Read after signIn, so the statistics have to manage with the desk's rights alone.
    const StatisticsFigures figures = StatisticsFigures::read(QDateTime::fromString("2026-12-15T12:00:00Z", Qt::ISODate));
    QCOMPARE(figures.decisions.rows.size(), 12);

    QTemporaryDir folder;
    const QString file = folder.filePath("employees.csv");
    Global().UserRole = Role::SysAdmin;
    Forms forms;
    UiScript ui;
    // The answer to the file dialog that the export opens.
    ui.saveAnswers = {file};
    // Registered before showModal, which returns only once the window is closed. The handler has
    // to press the button and close the window itself.
    ui.onModal("TEmployeesList", [](Window& shown) {
        child<QPushButton>(shown, "ExportButton")->click();
        shown.closeWith(2);
    });
    forms.EmployeesList().showModal();
    // Whatever the script ran into is collected in problems and checked only after the window has
    // closed.
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join("; ")));
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll().count('\n'), 2); // heading and the one job seeker

    QCOMPARE(refusal("INSERT INTO SignInFailure (Account, Failures, LastFailure) VALUES ('Employee 1', 1, 'x')"),
             QString());
    // A desk may add, change and delete failed sign-ins, but of the history this test only asks
    // for adding; changing and deleting it are refused in the next test.
    QCOMPARE(refusal("UPDATE SignInFailure SET Failures = 2"), QString());
    QCOMPARE(refusal("DELETE FROM SignInFailure"), QString());
    QCOMPARE(refusal("INSERT INTO Decision (Outcome) VALUES ('rejected')"), QString());
}

// Dropping or altering needs ownership, the other statements a right that was not granted.
// PostgreSQL answers both with the same code, so one comparison serves all rows.
void TestSharedDatabase::desksRoleCannotChangeTablesOrHistory_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("drop a table") << "DROP TABLE Employee_City";
    QTest::newRow("empty a table") << "TRUNCATE Report";
    QTest::newRow("add a column") << "ALTER TABLE Job ADD COLUMN Extra integer";
    QTest::newRow("drop an index") << "DROP INDEX Job_Location";
    QTest::newRow("make a table") << "CREATE TABLE Extra (X integer)";
    QTest::newRow("rewrite a decision") << "UPDATE Decision SET Outcome = 'rejected'";
    QTest::newRow("delete a decision") << "DELETE FROM Decision";
    QTest::newRow("empty the decisions") << "TRUNCATE Decision";
    QTest::newRow("change the schema version") << "UPDATE SchemaVersion SET \"Version\" = 9";
    // setval needs the UPDATE right on the sequence, while drawing the next key needs only USAGE.
    // A desk can therefore add rows without being able to move the counter.
    QTest::newRow("move the keys on") << "SELECT setval('employee_id_seq', 1000)";
}

void TestSharedDatabase::desksRoleCannotChangeTablesOrHistory()
{
    QFETCH(QString, statement);
    TestDatabase db;
    // Puts a decision and a report in place, so that a statement that got through would show in
    // the counts as well.
    addHistory(db);
    DeskRole desk(db);
    desk.signIn();
    QCOMPARE(refusal(statement), kInsufficientPrivilege);
    QCOMPARE(db.count("Decision"), 1);
    QCOMPARE(db.count("Report"), 1);
}

// A desk meets a database of the first schema and waits for the owner, who brings it
// up to date; the role that held the desks' rights before holds them on the new tables
// too, and nothing more.
void TestSharedDatabase::upgradeByTheOwnerKeepsTheDesksRights()
{
    TestDatabase db;
    // The role is made before the schema is taken back, so the upgrade meets a role that already
    // held the desks' rights.
    DeskRole desk(db);
    for (const QString& statement : TestSupport::undoSchemaTo(1, Engine::Postgres))
        db.exec(statement);
    try {
        // Signing in opens the database and must throw. The next line is reached only if it did
        // not.
        desk.signIn();
        QFAIL("a desk's role opened a database of an older schema");
    } catch (const DbError& error) {
        // Only the end of the message is compared; what it says before that is left open.
        QVERIFY2(error.message().endsWith(QString("has schema 1 and this Karvel needs %1, which only the owner of "
                                                  "its tables may bring it to: run karvel-admin upgrade as the owner.")
                                              .arg(Schema::kVersion)),
                 qPrintable(error.message()));
    }

    // Run with the owner's connection, as the message above asks.
    const auto upgrade = runAdmin({"upgrade", "--postgres", db.location().conninfo});
    QVERIFY2(upgrade.status == 0, qPrintable(upgrade.out + upgrade.err));
    Database::open(db.location());
    QCOMPARE(db.scalar("SELECT \"Version\" FROM SchemaVersion").toInt(), Schema::kVersion);

    const auto check = runAdmin({"check", "--postgres", db.location().conninfo});
    QVERIFY2(check.status == 0, qPrintable(check.out + check.err));
    QVERIFY2(check.out.contains("Desks' rights of " + desk.name() + ": as a desk needs"), qPrintable(check.out));

    // The same role that was turned away above now gets in, without having been granted anything
    // by the test.
    desk.signIn();
    QCOMPARE(refusal("INSERT INTO SignInFailure (Account, Failures) VALUES ('Employee 1', 1)"), QString());
    QCOMPARE(refusal("INSERT INTO Decision (Outcome) VALUES ('accepted')"), QString());
    QCOMPARE(refusal("DELETE FROM Decision"), kInsufficientPrivilege);
}

void TestSharedDatabase::initGrantsTheDesksRole_data()
{
    QTest::addColumn<bool>("ownerMayMakeRoles");
    QTest::newRow("owner may make roles") << true;
    QTest::newRow("owner may not") << false;
}

// init --postgres in an empty database: the tables, and the desks' group role with its
// rights, or the commands the administrator runs when the owner may not make roles.
void TestSharedDatabase::initGrantsTheDesksRole()
{
    QFETCH(bool, ownerMayMakeRoles);
    // Roles belong to the whole server, not to one schema. The process ID and a 0 or 1, as in
    // 4711_1, keep test runs at the same time and the two rows of data apart.
    const QString tag = QString("%1_%2").arg(QCoreApplication::applicationPid()).arg(ownerMayMakeRoles);
    const QString schema = "karvel_test_init_" + tag;
    const QString owner = "karvel_owner_test_" + tag;
    const QString deskRole = "karvel_desks_test_" + tag;
    DeskRole::onServer("CREATE ROLE " + owner + DeskRole::signInClause() + (ownerMayMakeRoles ? " CREATEROLE" : ""));
    // Owning the schema lets the role create tables in it without any further right.
    DeskRole::onServer("CREATE SCHEMA " + schema + " AUTHORIZATION " + owner);
    // The search path makes table names without a schema land in the new one, so it acts as an
    // empty database.
    const QString conninfo = "options='-csearch_path=" + schema + "' user=" + owner;
    const auto made = runAdmin({"init", "--postgres", conninfo, "--desk-role", deskRole});
    // Without CREATEROLE init still succeeds and prints what the administrator has to run. The
    // test then does his part: it makes the role on the server and calls grant-desk as the owner.
    if (!ownerMayMakeRoles) {
        QVERIFY2(made.status == 0, qPrintable(made.out + made.err));
        QVERIFY2(made.out.contains("sudo -u postgres createuser --no-login " + deskRole), qPrintable(made.out));
        DeskRole::onServer("CREATE ROLE " + deskRole + " NOLOGIN");
        const auto granted = runAdmin({"grant-desk", deskRole, "--postgres", conninfo});
        QVERIFY2(granted.status == 0, qPrintable(granted.out + granted.err));
    }
    const auto check = runAdmin({"check", "--postgres", conninfo});
    QSqlDatabase server = QSqlDatabase::database("desk-role-server");
    QSqlQuery login(server);
    // Read now and kept in canLogIn, because the role is gone by the time the checks run.
    QVERIFY(login.exec("SELECT rolcanlogin FROM pg_roles WHERE rolname = '" + deskRole + "'") && login.next());
    const bool canLogIn = login.value(0).toBool();
    login.finish();
    // PostgreSQL refuses to drop a role while it owns something or holds a right. So the schema
    // goes first with its tables, then the rights left to the desks' role, then the roles.
    DeskRole::onServer("DROP SCHEMA " + schema + " CASCADE");
    DeskRole::onServer("DROP OWNED BY " + deskRole);
    DeskRole::onServer("DROP ROLE " + deskRole);
    DeskRole::onServer("DROP ROLE " + owner);
    // These checks wait until the roles are dropped, because a failed one returns at once and
    // would leave them on the server.
    QVERIFY2(made.status == 0, qPrintable(made.out + made.err));
    QVERIFY2(check.status == 0, qPrintable(check.out + check.err));
    QVERIFY2(check.out.contains("Desks' rights of " + deskRole + ": as a desk needs"), qPrintable(check.out));
    QVERIFY(!canLogIn);
}

// In a change, %1 stands for the name of the desks' role and also marks the row as one about
// rights. An empty reported text means the database must be found sound.
void TestSharedDatabase::checkReportsWhatIsNotInOrder_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reported");
    QTest::newRow("sound") << "" << "";
    QTest::newRow("a column missing") << "ALTER TABLE Job DROP COLUMN Notes" << "the table Job has no column Notes";
    QTest::newRow("a table missing") << "DROP TABLE SignInFailure" << "the table SignInFailure is missing";
    QTest::newRow("an older schema") << "UPDATE SchemaVersion SET \"Version\" = 2" << "an older schema";
    QTest::newRow("a right too many") << "GRANT TRUNCATE ON Report TO %1" << "Report has TRUNCATE";
    QTest::newRow("history open to rewriting") << "GRANT UPDATE ON Decision TO %1" << "Decision has UPDATE";
    QTest::newRow("a right missing") << "REVOKE INSERT ON Decision FROM %1" << "Decision lacks INSERT";
    // Only the rights on Employee are taken away, yet this must be enough for the role no longer
    // to count as the desks' role.
    QTest::newRow("no desks' role") << "REVOKE ALL ON Employee FROM %1" << "no role holds the desks' rights";
}

void TestSharedDatabase::checkReportsWhatIsNotInOrder()
{
    QFETCH(QString, change);
    QFETCH(QString, reported);
    const bool aboutRights = change.contains("%1");
    if (aboutRights && !TestSupport::onPostgres())
        QSKIP("SQLite has no roles to hold rights.");
    TestDatabase db;
    addHistory(db);
    // Stays empty on SQLite. Its name is used only for rows about rights, which have been skipped
    // there by then.
    std::optional<DeskRole> desk;
    if (TestSupport::onPostgres())
        desk.emplace(db);
    if (!change.isEmpty())
        db.exec(aboutRights ? change.arg(desk->name()) : change);
    // check is called without a location below, so it has to take the one in the settings.
    Settings::setDatabaseLocation(db.location());
    const auto check = runAdmin({"check"});
    QVERIFY2(check.out.contains("Schema version: "), qPrintable(check.out));
    // Expected in every row, since no change touches the columns of Employee. A column added to
    // that table changes both numbers; the 1 row comes from addHistory.
    QVERIFY2(check.out.contains("Employee: 20 of 20 columns, 1 row"), qPrintable(check.out));
    if (reported.isEmpty()) {
        QCOMPARE(check.status, 0);
        QVERIFY2(check.out.contains("The database is sound for Karvel."), qPrintable(check.out));
    } else {
        // A fault found is reported on the normal output with status 1, while a database that
        // cannot be found, as in the next test, goes to the error output.
        QCOMPARE(check.status, 1);
        QVERIFY2(check.out.contains("Not in order:"), qPrintable(check.out));
        QVERIFY2(check.out.contains(reported), qPrintable(check.out));
    }
}

void TestSharedDatabase::checkMakesNoDatabase()
{
    if (TestSupport::onPostgres())
        QSKIP("A PostgreSQL database exists only once made on the server.");
    QTemporaryDir empty;
    Settings::setDatabaseDir(empty.path());
    const auto check = runAdmin({"check"});
    QCOMPARE(check.status, 1);
    QVERIFY2(check.err.contains("No database found at"), qPrintable(check.err));
    // SQLite by default creates a file that it is asked to open, so a mere check could leave an
    // empty database behind.
    QVERIFY(QDir(empty.path()).isEmpty());
}

void TestSharedDatabase::desksListsTheConnectedDesksAndRestoreShowsThem()
{
    TestDatabase db; // the program's connection is a desk
    // Only the start of a desk's name, up to the slash; what follows is not compared.
    const QString deskName = "Karvel " + QSysInfo::machineHostName() + '/';
    // Asked by a role that is no superuser, which sees less of others' sessions.
    const DeskRole asker(db);
    // The tool's own session is given the name admin, so that the check below can tell whether it
    // lists itself.
    const auto desks = runAdmin({"desks", "--postgres", asker.location().conninfo + " application_name=admin"});
    QVERIFY2(desks.status == 0, qPrintable(desks.err));
    QVERIFY2(desks.out.contains(deskName), qPrintable(desks.out));
    QVERIFY2(desks.out.contains("address hidden from this role"), qPrintable(desks.out));
    QVERIFY2(!desks.out.contains("admin  ("), qPrintable(desks.out)); // not the tool itself

    Settings::setDatabaseLocation(db.location());
    const auto restore = runAdmin({"restore", "/tmp/karvel.dump"});
    QCOMPARE(restore.status, 0);
    const qsizetype listed = restore.out.indexOf(deskName);
    // The desks must be named before the pg_restore command, so the administrator sees who is
    // connected before he reaches it. indexOf gives -1 for a text not found, so the check also
    // fails if either is absent.
    QVERIFY2(listed >= 0 && listed < restore.out.indexOf("pg_restore"), qPrintable(restore.out));
}

void TestSharedDatabase::operatorHomeSaysWhenSignedInAsOwner()
{
    TestDatabase db;
    DeskRole desk(db);
    // The owner comes first because the connection starts as his; signIn then changes it to the
    // desk for the second pass.
    for (const bool asOwner : {true, false}) {
        if (!asOwner)
            desk.signIn();
        Forms forms;
        TSysOpHome& home = forms.SysOpHome();
        // Called directly to fill the window's labels for the role now signed in.
        home.FormShow();
        auto* line = child<QLabel>(home, "OwnerLabel");
        // isHidden tells of the label's own setting, whether or not its window is on the screen;
        // isVisible would also depend on the window.
        QCOMPARE(!line->isHidden(), asOwner);
        QVERIFY(line->text().contains("owner"));
        home.closeWith(2);
    }
}

KARVEL_TEST_MAIN(TestSharedDatabase)
#include "tst_shareddatabase.moc"
