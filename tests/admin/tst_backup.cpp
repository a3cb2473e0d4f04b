/*
 * Runs the administration tool's backup and restore commands against temporary databases and
 * checks what they leave on disk. A test points the settings at its own database, calls runAdmin
 * with the command's arguments, then compares exit status, messages, file contents, folder
 * listings and modes with what it recorded beforehand. The settings file is the state the tests
 * share, so the location has to be set before runAdmin, and cleanup() removes the file between
 * tests. SteadyWriter supplies commits from a second thread while a backup runs, and FileSizeLimit
 * makes writes fail during a restore. On PostgreSQL the copying tests skip, and the last one runs
 * the printed commands in a shell.
 */
#include "database/Database.h"
#include "database/DbError.h"
#include "database/Schema.h"
#include "session/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::AdminOutcome;
using TestSupport::fileMode;
using TestSupport::onPostgres;
using TestSupport::runAdmin;
using TestSupport::TestDatabase;
using TestSupport::UsualUmask;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that must
// tell a missing file from an empty one also compare the folder's entries().
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file. A short write counts as a failure and ends the test program, since a
// half-written fixture would make later checks meaningless.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Statements on a SQLite file through a connection of the test's own; the first
// column of the last statement's first row. Throws on any error.
QVariant onFile(const QString& path, const QStringList& statements)
{
    // The connection name is fixed, so two calls must not overlap. SteadyWriter uses a name of its
    // own, which lets the main thread call this while the writer runs.
    const QString name = "karvel-test-file";
    QVariant result;
    {
        // The inner scope ends the life of the QSqlDatabase handle before removeDatabase() below;
        // Qt requires that no handle or query still refers to a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        QString failure;
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            for (const QString& statement : statements) {
                if (!query.exec(statement)) {
                    failure = statement + ": " + query.lastError().text();
                    break;
                }
                // Overwritten by each statement, so a last statement that returns no row leaves an
                // invalid QVariant, which toInt() turns into 0 and toString() into an empty
                // string.
                result = query.next() ? query.value(0) : QVariant();
            }
        }
        db.close();
        if (!failure.isEmpty()) {
            // The throw leaves from inside the scope, so the handle is emptied by hand here;
            // otherwise db would still refer to the connection while it is removed. The query is
            // already gone with the else branch.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw std::runtime_error(qPrintable(failure));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The job seekers' first names in the program's database.
QStringList names()
{
    QStringList list;
    for (const QVariantMap& row : TestSupport::rows("SELECT \"First Name\" FROM Employee ORDER BY ID"))
        list << row["First Name"].toString();
    return list;
}

// The same in the database file at `path`.
QStringList namesIn(const QString& path)
{
    // The inner SELECT sorts before group_concat joins, so rows with IDs 1 and 2 come back as
    // "Backed up,Later" and split into two names. A first name with a comma in it would split as
    // well, so fixtures must not use one.
    const QString list = onFile(path, {"SELECT group_concat(\"First Name\", ',') FROM "
                                       "(SELECT \"First Name\" FROM Employee ORDER BY ID)"})
                             .toString();
    // An empty table makes group_concat return NULL. Splitting the resulting empty string would
    // give a list with one empty name, hence the separate case.
    return list.isEmpty() ? QStringList() : list.split(',');
}

QStringList entries(const QString& folder)
{
    // Hidden files are listed too, so a leftover temporary file shows even if its name starts with
    // a dot. Sorting by name makes two listings comparable and puts "karvel.db" before
    // "karvel.db.replaced-...", on which the restore tests rely when they take last().
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The group that the desk users share: one other than the test's own when it may
// give a file any group (as root), so that a file made with the test's group shows.
gid_t deskGroup()
{
    // The number needs no entry in the group database, since root may chown to any group id.
    // Without root the process's own group is used, because giving a file to a group one does not
    // belong to would fail.
    return geteuid() == 0 ? gid_t(4242) : getegid();
}

gid_t fileGroup(const QString& path)
{
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return info.st_gid;
}

// The folder set up for the desk users' group, as the README says: the database
// shared by the group, read and written by its members only.
void shareWithTheDesks(const QString& database)
{
    const QByteArray path = QFile::encodeName(database);
    // An owner of -1 tells chown to leave the owner as it is, so only the group changes. Mode 0660
    // differs from the 0600 that the other tests expect, so a restore that fell back to owner-only
    // access would be noticed.
    if (chown(path.constData(), uid_t(-1), deskGroup()) != 0 || chmod(path.constData(), 0660) != 0)
        qFatal("cannot give %s to the desks' group", qPrintable(database));
}

// No file of this process grows beyond `bytes` while it lives, as when the disk is
// full: a write past it fails (and raises no signal).
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is lowered. By default SIGXFSZ ends the process; when
    // it is ignored, the write past the limit returns an error that the code under test can
    // handle.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Only the soft limit is lowered. The hard limit keeps its value, because an unprivileged
        // process could not raise it again and the destructor would be unable to restore the old
        // state.
        const rlimit limit{bytes, m_saved.rlim_max};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            qFatal("cannot limit the size of files");
    }
    // Undone in reverse order: the limit goes first, so there is no moment at which it is in force
    // while the signal has its old, possibly fatal, handling.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }
    // A copy would put the saved limit back when it is destroyed, lifting the restriction while
    // the other object still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    sighandler_t m_handler;
};

// The execute bit is needed because the shell starts these scripts by name through PATH.
void writeScript(const QString& path, const QByteArray& text)
{
    write(path, text);
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot make %s executable", qPrintable(path));
}

// Job seekers of some 4 KB each, `rows` of them: a database of several copy steps.
void addFiller(TestDatabase& db, int rows)
{
    // hex() doubles the 2000 zero bytes to 4000 characters, so 5000 rows make about 20 MB. The
    // counter emits 1 before it tests the bound, so even `rows` = 0 would insert one row. The job
    // 'Filler' keeps these rows out of the 'Probe' counts of SteadyWriter.
    db.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO Employee (\"First Name\", Job, Resume) "
                    "SELECT 'Filler', 'Filler', hex(zeroblob(2000)) FROM n")
                .arg(rows));
}

// Another desk that keeps writing on a connection of its own. Each transaction adds one
// job seeker and one city row for him, so in every state that was ever committed the
// two counts of its rows are equal.
class SteadyWriter
{
public:
    // A desk pauses for `pause` between its transactions; one that never does commits
    // in a tight loop and leaves the file free only for moments.
    explicit SteadyWriter(const QString& path, std::chrono::milliseconds pause = std::chrono::milliseconds(5))
        : m_pause(pause), m_thread(QThread::create([this, path] { run(path); }))
    {
        // Started in the constructor's body, once the members that run() uses exist. The lambda
        // holds its own copy of `path`, since the caller's string may be gone before the thread
        // reads it.
        m_thread->start();
    }
    ~SteadyWriter() { stop(); }

    // May be called again, as the destructor does after a test has stopped the writer: waiting for
    // a finished thread returns at once. The wait is also what makes it valid to read m_failure
    // from the calling thread afterwards.
    void stop()
    {
        m_stop = true;
        m_thread->wait();
    }
    // Raised just after COMMIT succeeds, so at a given moment the file may already hold one probe
    // row more than this number. Both getters read atomics and can be polled while the thread
    // runs.
    int committed() const { return m_committed; }
    bool failed() const { return m_failed; }
    // Why it failed; read after stop().
    QString failure() const { return m_failure; }

    // The job seekers and city rows this desk has added, as one state of the database at `path` holds them.
    static std::pair<int, int> counts(const QString& path)
    {
        // Both counts come from one statement and so from one snapshot. With two statements a
        // commit could fall between them and give, say, 12 and 13 for a database that was
        // consistent all along.
        const QString both =
            onFile(path, {"SELECT (SELECT COUNT(*) FROM Employee WHERE Job = 'Probe') || ',' || "
                          "(SELECT COUNT(*) FROM Employee_City WHERE City = 'Probe city')"})
                .toString();
        return {both.section(',', 0, 0).toInt(), both.section(',', 1, 1).toInt()};
    }

private:
    void run(const QString& path)
    {
        const QString name = "karvel-steady-writer";
        {
            // The connection is opened, used and closed inside run(), because Qt allows a
            // connection to be used only from the thread that created it.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(path);
            // A lock held by the backup makes a statement wait up to 5000 ms before it fails. A
            // backup that blocked the desk for longer would therefore surface as this writer's
            // failure.
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
            if (!db.open()) {
                m_failure = db.lastError().text();
                m_failed = true;
            }
            QSqlQuery query(db);
            // Keeps the first error and turns the remaining steps into no-ops, so a failed BEGIN
            // is not followed by inserts outside a transaction and its message is not overwritten.
            const auto step = [&](const QString& statement) {
                if (!m_failure.isEmpty() || query.exec(statement))
                    return;
                m_failure = statement + ": " + query.lastError().text();
                m_failed = true;
            };
            while (!m_stop && m_failure.isEmpty()) {
                // IMMEDIATE takes the write lock at the start, so the waiting happens here. A
                // plain BEGIN would first ask for it at the INSERT.
                step("BEGIN IMMEDIATE");
                step("INSERT INTO Employee (\"First Name\", Job) VALUES ('Probe', 'Probe')");
                // MAX(ID) picks the job seeker inserted by the previous step: the transaction
                // holds the write lock, so no other connection can add a row in between.
                step("INSERT INTO Employee_City (EmployeeID, City) "
                     "SELECT MAX(ID), 'Probe city' FROM Employee");
                step("COMMIT");
                if (m_failure.isEmpty())
                    ++m_committed;
                QThread::msleep(m_pause.count());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::chrono::milliseconds m_pause;
    // Set by the main thread and read by the writer; the two atomics below go the other way.
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_committed = 0;
    std::atomic<bool> m_failed = false;
    // Not atomic: the writer thread alone touches it until stop() has waited for that thread.
    // Tests that poll use m_failed instead.
    QString m_failure;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

// Backups of the database by the administration tool, and their return.
class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed or
    // skipped one, so the database location set by one test does not reach the next.
    void cleanup() { QFile::remove(Settings::filePath()); }
    void backupWhileAnotherDeskWrites();
    void backupWhileADeskWritesWithoutPause();
    void backupWaitsForADeskThatHoldsTheFile();
    void backupWritesOnlyAWholeNewCopy_data();
    void backupWritesOnlyAWholeNewCopy();
    void restoreRefusesWhatIsNoKarvelDatabase_data();
    void restoreRefusesWhatIsNoKarvelDatabase();
    void restoreReplacesOnlyWhenForced();
    void restorePutsTheBackupInPlace_data();
    void restorePutsTheBackupInPlace();
    void restoreReplacesEvenADamagedDatabase_data();
    void restoreReplacesEvenADamagedDatabase();
    void failedRestoreReplacesNothing_data();
    void failedRestoreReplacesNothing();
    void postgresPrintsTheCommands_data();
    void postgresPrintsTheCommands();
};

// Brackets the backup between two counts of the live database. If the probe rows number 25 before
// and 60 after, a copy with 41 is a state from in between, while 24 would be older than the start
// of the backup and 61 newer than its end.
void TestBackup::backupWhileAnotherDeskWrites()
{
    if (onPostgres())
        QSKIP("pg_dump copies a PostgreSQL database; the tool only names it.");
    TestDatabase db;
    // Some 20 MB: the copy takes several steps, and the other desk commits between them.
    addFiller(db, 5000);
    Settings::setDatabaseDir(db.directory());
    const QString database = Database::filePath(db.directory());
    QTemporaryDir target;
    const QString file = target.filePath("karvel-backup.db");

    SteadyWriter writer(database);
    // Waits until the writer is well under way. A failed writer ends the wait too, so its message
    // is reported below instead of a timeout after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(writer.committed() >= 20 || writer.failed(), 30000);
    const std::pair<int, int> before = SteadyWriter::counts(database);
    const int committedBefore = writer.committed();
    const AdminOutcome backup = runAdmin({"backup", file});
    // Read straight after the backup returns, so commits made during the second count are not
    // credited to the backup's running time.
    const int committedDuring = writer.committed() - committedBefore;
    const std::pair<int, int> after = SteadyWriter::counts(database);
    // The writer must have stopped before failure() is read.
    writer.stop();

    QVERIFY2(writer.failure().isEmpty(), qPrintable(writer.failure()));
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    // Guards the test's premise: had the desk been blocked or idle throughout, the comparisons
    // below would pass without showing anything about concurrent writes.
    QVERIFY2(committedDuring > 0, "the other desk wrote while the backup ran");
    QVERIFY_THROWS_NO_EXCEPTION(Database::checkFile(file)); // sound, with every table and column
    QCOMPARE(onFile(file, {"PRAGMA integrity_check"}).toString(), "ok");
    // One committed state of the source: no job seeker without his city row, and as
    // many as at some moment between the start and the end of the backup.
    const auto [employees, cities] = SteadyWriter::counts(file);
    QCOMPARE(cities, employees);
    QVERIFY2(before.first <= employees && employees <= after.first,
             qPrintable(QString("%1 <= %2 <= %3").arg(before.first).arg(employees).arg(after.first)));
    QCOMPARE(onFile(file, {"SELECT COUNT(*) FROM Employee WHERE Job = 'Filler'"}).toInt(), 5000);
}

// Repeats the backup twenty times against a writer that hardly ever releases the file. One run
// could succeed by luck; every run has to end with status 0 here, so a tool that gave up for want
// of a free moment would be caught.
void TestBackup::backupWhileADeskWritesWithoutPause()
{
    if (onPostgres())
        QSKIP("pg_dump copies a PostgreSQL database; the tool only names it.");
    TestDatabase db;
    addFiller(db, 2000);
    Settings::setDatabaseDir(db.directory());
    const QString database = Database::filePath(db.directory());
    QTemporaryDir target;

    // Declared after `db` and `target`, so it is destroyed first. When a check below fails and
    // returns early, the destructor ends the thread while the database folder still exists.
    SteadyWriter writer(database, std::chrono::milliseconds(0));
    QTRY_VERIFY_WITH_TIMEOUT(writer.committed() >= 20 || writer.failed(), 30000);
    const int committedBefore = writer.committed();
    int previous = 0;
    for (int run = 1; run <= 20; ++run) {
        const QString file = target.filePath(QString("karvel-backup-%1.db").arg(run));
        const AdminOutcome backup = runAdmin({"backup", file});
        QVERIFY2(backup.status == 0, qPrintable(QString("backup %1 of 20: %2").arg(run).arg(backup.err)));
        // One committed state each, none older than the one before.
        const auto [employees, cities] = SteadyWriter::counts(file);
        QCOMPARE(cities, employees);
        // The writer only adds rows, so a later backup can hold as many as the one before or more.
        // A smaller number would mean that an outdated state was copied.
        QVERIFY2(employees >= previous, qPrintable(QString("%1 >= %2").arg(employees).arg(previous)));
        previous = employees;
    }
    const int committedDuring = writer.committed() - committedBefore;
    writer.stop();
    QVERIFY2(writer.failure().isEmpty(), qPrintable(writer.failure()));
    // More than 20 commits over 20 backups is more than one per backup on average, enough to show
    // that the writer was not shut out.
    QVERIFY2(committedDuring > 20, "the other desk wrote all along");
}

// Starts the backup while another connection holds an exclusive lock for 6 seconds. It has to
// outlast the lock and then copy the committed rows, neither failing nor copying early.
void TestBackup::backupWaitsForADeskThatHoldsTheFile()
{
    if (onPostgres())
        QSKIP("pg_dump copies a PostgreSQL database; the tool only names it.");
    TestDatabase db;
    Settings::setDatabaseDir(db.directory());
    const QString database = Database::filePath(db.directory());
    QTemporaryDir target;
    const QString file = target.filePath("karvel-backup.db");

    // A desk that keeps the file locked longer than desks wait for it (5 s), then
    // commits one job seeker with his city row.
    std::atomic<bool> holding = false;
    // Shared with the thread by reference and without a lock; the main thread reads it only after
    // desk->wait().
    QString failure;
    std::unique_ptr<QThread> desk(QThread::create([&] {
        const QString name = "karvel-holding-desk";
        {
            QSqlDatabase connection = QSqlDatabase::addDatabase("QSQLITE", name);
            connection.setDatabaseName(database);
            if (!connection.open())
                failure = connection.lastError().text();
            QSqlQuery query(connection);
            // Skips its statement once something has failed. `holding` is set regardless, so the
            // main thread goes on and reports the failure text.
            const auto run = [&](const QString& statement) {
                if (failure.isEmpty() && !query.exec(statement))
                    failure = statement + ": " + query.lastError().text();
            };
            // With a rollback journal, EXCLUSIVE keeps readers out as well as writers, so the
            // backup cannot even begin to read before COMMIT.
            run("BEGIN EXCLUSIVE");
            run("INSERT INTO Employee (\"First Name\", Job) VALUES ('Probe', 'Probe')");
            run("INSERT INTO Employee_City (EmployeeID, City) SELECT MAX(ID), 'Probe city' FROM Employee");
            // Set only after both inserts, so when the backup starts the lock is held and the rows
            // are written but not yet committed.
            holding = true;
            QThread::sleep(6);
            run("COMMIT");
            connection.close();
        }
        QSqlDatabase::removeDatabase(name);
    }));
    desk->start();
    QTRY_VERIFY(holding);
    const AdminOutcome backup = runAdmin({"backup", file});
    desk->wait();

    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(backup.status == 0, qPrintable(backup.err));
    // Taken once the desk had committed.
    QCOMPARE(SteadyWriter::counts(file), std::pair(1, 1));
}

// An empty `says` marks a row that must succeed; any other value is a text the error output has to
// contain. The last row combines --force with a damaged source: permission to overwrite must not
// cost the older backup when no new one can be made.
void TestBackup::backupWritesOnlyAWholeNewCopy_data()
{
    QTest::addColumn<QString>("target"); // "new", "text file", "database"
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("damagedSource"); // the configured database is no database
    QTest::addColumn<QString>("says");       // on refusal

    QTest::newRow("new file") << "new" << false << false << "";
    QTest::newRow("existing file") << "text file" << false << false << "already exists";
    QTest::newRow("existing file, --force") << "text file" << true << false << "";
    QTest::newRow("the database itself, --force") << "database" << true << false << "is the database itself";
    QTest::newRow("damaged database") << "new" << false << true << "file is not a database";
    QTest::newRow("damaged database, --force over a file")
        << "text file" << true << true << "file is not a database";
}

// Success must leave one complete, owner-only file; refusal must leave the target and its folder
// as they were. The source has to keep its bytes either way.
void TestBackup::backupWritesOnlyAWholeNewCopy()
{
    QFETCH(QString, target);
    QFETCH(bool, force);
    QFETCH(bool, damagedSource);
    QFETCH(QString, says);
    if (onPostgres())
        QSKIP("pg_dump copies a PostgreSQL database; the tool only names it.");
    const UsualUmask umask;
    TestDatabase db;
    db.addEmployee({{"First Name", "Kept"}});
    Settings::setDatabaseDir(db.directory());
    const QString database = Database::filePath(db.directory());
    // The file is read and, in some rows, overwritten directly below, so the program's own
    // connection is closed first.
    Database::close();
    if (damagedSource)
        write(database, "These are not the records you are looking for.\n");
    QTemporaryDir folder;
    const QString file = target == "database" ? database : folder.filePath("karvel-backup.db");
    if (target == "text file")
        write(file, "An older backup\n");
    const QByteArray sourceBefore = contents(database);
    const QByteArray fileBefore = contents(file);
    // Taken after the older backup is written, so that file belongs to the expected listing. When
    // the target is the database itself, this lists the database's folder instead of the temporary
    // one.
    const QStringList folderBefore = entries(QFileInfo(file).path());

    QStringList arguments{"backup", file};
    if (force)
        arguments << "--force";
    const AdminOutcome outcome = runAdmin(arguments);

    QCOMPARE(contents(database), sourceBefore);
    if (!says.isEmpty()) {
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains(says), qPrintable(outcome.err));
        QCOMPARE(contents(file), fileBefore);
        QCOMPARE(entries(QFileInfo(file).path()), folderBefore); // no partial copy left anywhere
        return;
    }
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    // The temporary folder may hold the finished backup and nothing else, so a journal or a
    // partial file under another name fails the test.
    QCOMPARE(entries(folder.path()), QStringList{"karvel-backup.db"});
    QCOMPARE(fileMode(file), 0600);
    QVERIFY_THROWS_NO_EXCEPTION(Database::checkFile(file));
    QCOMPARE(namesIn(file), QStringList{"Kept"});
}

void TestBackup::restoreRefusesWhatIsNoKarvelDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("text file") << "text file"
                               << "file is not a database";
    QTest::newRow("SQLite file without the tables") << "other tables"
                                                    << "has no table Employee";
    QTest::newRow("table without a column") << "missing column"
                                            << "has no column Notes";
    QTest::newRow("made by a newer version") << "newer"
                                             << "made by a newer version of Karvel";
    QTest::newRow("copy cut short") << "cut short"
                                    << "not a sound SQLite database";
    QTest::newRow("no such file") << "missing"
                                  << "There is no file";
    QTest::newRow("the database itself") << "database"
                                         << "is the database itself";
}

// Builds one unsuitable file per data row and restores it with --force. Each must be turned down
// with its own message before the database in place, or anything beside it, is touched. For
// "missing" no branch applies, so the path names a file that was never made.
void TestBackup::restoreRefusesWhatIsNoKarvelDatabase()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    if (onPostgres())
        QSKIP("pg_restore restores a PostgreSQL database; the tool only names it.");
    TestDatabase db;
    db.addEmployee({{"First Name", "Kept"}});
    Settings::setDatabaseDir(db.directory());
    const QString database = Database::filePath(db.directory());
    Database::close();

    QTemporaryDir folder;
    const QString karvel = Database::filePath(folder.path());
    QString file = folder.filePath("backup.db");
    if (kind == "text file") {
        write(file, "Employee,City\nAnn,Springfield\n");
    } else if (kind == "other tables") {
        onFile(file, {"CREATE TABLE Notes (Line TEXT)", "INSERT INTO Notes VALUES ('hello')"});
    } else if (kind == "missing column") {
        Database::create(folder.path());
        // The file is otherwise a complete database, so only a check of the columns, not just of
        // the table names, can find the difference. DROP COLUMN needs SQLite 3.35 or later.
        onFile(karvel, {"ALTER TABLE Job DROP COLUMN Notes"});
        file = karvel;
    } else if (kind == "newer") {
        Database::create(folder.path());
        // One above the version this program knows is the smallest number that has to count as
        // newer.
        onFile(karvel, {QString("UPDATE SchemaVersion SET \"Version\" = %1").arg(Schema::kVersion + 1)});
        file = karvel;
    } else if (kind == "cut short") {
        QVERIFY(QFile::copy(database, file));
        // The first half keeps the SQLite header, so the file still looks like a database at its
        // start, but pages that the header counts are missing.
        QVERIFY(QFile::resize(file, QFileInfo(file).size() / 2));
    } else if (kind == "database") {
        file = database;
    }
    const QByteArray before = contents(database);
    const QStringList folderBefore = entries(db.directory());

    // Forced or not: what is no Karvel database never replaces the agency's.
    const AdminOutcome outcome = runAdmin({"restore", file, "--force"});
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.err.contains(says), qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains("nothing was changed"), qPrintable(outcome.err));
    QVERIFY(outcome.out.isEmpty());
    QCOMPARE(contents(database), before);
    QCOMPARE(entries(db.directory()), folderBefore);
}

// The database holds one record more than the backup, so replacing it would lose "Later". Without
// --force the tool has to stop with status 1 and leave both records and the folder as they are.
void TestBackup::restoreReplacesOnlyWhenForced()
{
    if (onPostgres())
        QSKIP("pg_restore restores a PostgreSQL database; the tool only names it.");
    TestDatabase db;
    db.addEmployee({{"First Name", "Backed up"}});
    Settings::setDatabaseDir(db.directory());
    QTemporaryDir folder;
    const QString file = folder.filePath("backup.db");
    QCOMPARE(runAdmin({"backup", file}).status, 0);
    db.addEmployee({{"First Name", "Later"}});
    const QString database = Database::filePath(db.directory());
    const QStringList folderBefore = entries(db.directory());

    const AdminOutcome outcome = runAdmin({"restore", file});
    QCOMPARE(outcome.status, 1);
    // It says what would be lost, and how to go on.
    QVERIFY2(outcome.err.contains("would replace the database " + database), qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains("--force"), qPrintable(outcome.err));
    QCOMPARE(names(), (QStringList{"Backed up", "Later"}));
    QCOMPARE(entries(db.directory()), folderBefore);
}

// The older versions check that a backup made before a schema change is still accepted and
// upgraded. They run with a database in place; the folder without one is tried with the current
// version only.
void TestBackup::restorePutsTheBackupInPlace_data()
{
    QTest::addColumn<bool>("existing"); // a database is there to be replaced
    QTest::addColumn<int>("version");   // the schema version of the backup
    QTest::newRow("replacing the database") << true << Schema::kVersion;
    QTest::newRow("into a folder without a database") << false << Schema::kVersion;
    QTest::newRow("backup of the previous schema version") << true << Schema::kVersion - 1;
    QTest::newRow("backup of schema version 1") << true << 1;
}

// The backup holds "Backed up"; the live database gains "Later" afterwards. After the restore the
// replaced copy must therefore list two names and the database one, which shows which file ended
// up where.
void TestBackup::restorePutsTheBackupInPlace()
{
    QFETCH(bool, existing);
    QFETCH(int, version);
    if (onPostgres())
        QSKIP("pg_restore restores a PostgreSQL database; the tool only names it.");
    const UsualUmask umask;
    TestDatabase db;
    db.addEmployee({{"First Name", "Backed up"}});
    Settings::setDatabaseDir(db.directory());
    QTemporaryDir folder;
    const QString file = folder.filePath("backup.db");
    QCOMPARE(runAdmin({"backup", file}).status, 0);
    // The statements run on the backup file, not on the live database, and turn the copy back to
    // the older schema.
    if (version < Schema::kVersion)
        onFile(file, TestSupport::undoSchemaTo(version, Engine::Sqlite));
    db.addEmployee({{"First Name", "Later"}});
    const QString database = Database::filePath(db.directory());
    Database::close();
    if (!existing)
        QVERIFY(QFile::remove(database));
    // A desk that still has the database open, idle between two statements.
    QSqlDatabase desk = existing ? db.otherDesk("karvel-open-desk") : QSqlDatabase();

    QStringList arguments{"restore", file};
    // Passed only when there is something to replace, so the row without a database also shows
    // that a restore into an empty folder needs no --force.
    if (existing)
        arguments << "--force";
    const AdminOutcome outcome = runAdmin(arguments);
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));

    const QStringList folderNow = entries(db.directory());
    if (existing) {
        // The database and the replaced copy, nothing more: a temporary or journal file left by
        // the restore would make it three.
        QCOMPARE(folderNow.size(), 2);
        const QString kept = db.directory() + '/' + folderNow.last();
        QVERIFY2(
            QRegularExpression(R"(^karvel\.db\.replaced-\d{8}T\d{6}Z$)").match(folderNow.last()).hasMatch(),
            qPrintable(folderNow.last()));
        QVERIFY2(outcome.out.contains(kept), qPrintable(outcome.out));
        QCOMPARE(fileMode(kept), 0600);
        QCOMPARE(namesIn(kept), (QStringList{"Backed up", "Later"}));
        // The desk that had it open reads the restored records, not the replaced ones.
        QSqlQuery query(desk);
        // This connection was opened before the restore. Had a new file merely been renamed over
        // the old one, its open descriptor would still lead to the old file and the count would be
        // 2; reading 1 shows that the restored records reached the very file it has open.
        QVERIFY(query.exec("SELECT COUNT(*) FROM Employee"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    } else {
        QCOMPARE(folderNow, QStringList{"karvel.db"});
        QCOMPARE(fileMode(database), 0600);
    }
    if (existing) {
        // The connection is closed and the handle emptied before its name is removed, as Qt
        // requires; the query on it ended with the block above.
        desk.close();
        desk = QSqlDatabase();
        QSqlDatabase::removeDatabase("karvel-open-desk");
    }

    // The program opens the restored database, brought up to date.
    Database::open(db.location());
    QCOMPARE(names(), QStringList{"Backed up"});
    QCOMPARE(db.count("Decision"), 0);
    // For the older backups this shows that opening the database raised the schema to the current
    // version.
    QCOMPARE(db.scalar("SELECT \"Version\" FROM SchemaVersion").toInt(), Schema::kVersion);
}

// "text" leaves no trace of a database, while "header" spoils only the start of a real one. Both
// must be replaceable, since a damaged database is when a restore is needed most.
void TestBackup::restoreReplacesEvenADamagedDatabase_data()
{
    QTest::addColumn<QString>("replaced"); // what the database file holds
    QTest::newRow("a sound database") << "sound";
    QTest::newRow("text") << "text";
    QTest::newRow("a database whose header was overwritten") << "header";
}

// Besides the contents, checks that the restored database keeps the group and mode of the file it
// replaces, and that the replaced bytes are kept even if SQLite cannot read them.
void TestBackup::restoreReplacesEvenADamagedDatabase()
{
    QFETCH(QString, replaced);
    if (onPostgres())
        QSKIP("pg_restore restores a PostgreSQL database; the tool only names it.");
    const UsualUmask umask;
    TestDatabase db;
    db.addEmployee({{"First Name", "Backed up"}});
    Settings::setDatabaseDir(db.directory());
    QTemporaryDir folder;
    const QString file = folder.filePath("backup.db");
    QCOMPARE(runAdmin({"backup", file}).status, 0);
    db.addEmployee({{"First Name", "Later"}});
    const QString database = Database::filePath(db.directory());
    Database::close();
    if (replaced == "text") {
        write(database, "These are not the records you are looking for.\n");
    } else if (replaced == "header") {
        QFile damaged(database);
        // ReadWrite does not truncate, and writing starts at offset 0. The 100 bytes cover exactly
        // the SQLite file header, and the pages after it stay as they were.
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        QCOMPARE(damaged.write(QByteArray(100, 'x')), 100);
    }
    // Done after the damage, so that group and mode are the last thing set on the file before the
    // restore.
    shareWithTheDesks(database);
    const QByteArray replacedBytes = contents(database);

    const AdminOutcome outcome = runAdmin({"restore", file, "--force"});
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));

    QCOMPARE(namesIn(database), QStringList{"Backed up"});
    // The desks' group still opens it.
    QCOMPARE(fileMode(database), 0660);
    QCOMPARE(fileGroup(database), deskGroup());
    const QStringList folderNow = entries(db.directory());
    QCOMPARE(folderNow.size(), 2);
    QVERIFY2(QRegularExpression(R"(^karvel\.db\.replaced-\d{8}T\d{6}Z$)").match(folderNow.last()).hasMatch(),
             qPrintable(folderNow.last()));
    const QString kept = db.directory() + '/' + folderNow.last();
    QVERIFY2(outcome.out.contains(kept), qPrintable(outcome.out));
    // A sound database is compared by its records, as its copy need not match byte for byte. The
    // damaged ones cannot be queried, so there the raw bytes must be equal.
    if (replaced == "sound")
        QCOMPARE(namesIn(kept), (QStringList{"Backed up", "Later"}));
    else
        QCOMPARE(contents(kept), replacedBytes);
}

// With a database of 100 KB the limits are 50 KB and 200 KB. The first is too small even for the
// safety copy of the database; the second takes that copy but not the backup, which is over 400
// KB, so the failure comes at a later step.
void TestBackup::failedRestoreReplacesNothing_data()
{
    QTest::addColumn<double>("room"); // the largest file the disk takes, in database sizes
    QTest::newRow("no room for the copy of the database") << 0.5;
    QTest::newRow("room for the copy, not for the backup") << 2.0;
}

void TestBackup::failedRestoreReplacesNothing()
{
    QFETCH(double, room);
    if (onPostgres())
        QSKIP("pg_restore restores a PostgreSQL database; the tool only names it.");
    TestDatabase db;
    addFiller(db, 1000);
    Settings::setDatabaseDir(db.directory());
    QTemporaryDir folder;
    const QString file = folder.filePath("backup.db");
    QCOMPARE(runAdmin({"backup", file}).status, 0);
    // The database in place is a new one, far smaller than the backup.
    const QString database = Database::filePath(db.directory());
    Database::close();
    // The large database served only to make a large backup. A fresh one takes its place, so that
    // its size can lie well below that of the backup.
    QVERIFY(QFile::remove(database));
    Database::create(db.directory());
    Database::open(db.location());
    db.addEmployee({{"First Name", "Kept"}});
    Database::close();
    const qint64 size = QFileInfo(database).size();
    // Guards the premise of the 2.0 row: the backup must exceed twice the database's size, or the
    // restore would fit under the limit and succeed.
    QVERIFY(QFileInfo(file).size() > 4 * size);
    const QByteArray before = contents(database);
    const QStringList folderBefore = entries(db.directory());

    AdminOutcome outcome;
    {
        // Lives for the restore alone; the checks after the block run with the old limit again.
        const FileSizeLimit full(rlim_t(room * double(size)));
        outcome = runAdmin({"restore", file, "--force"});
    }
    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.err.contains("Nothing was replaced: the database " + database + " is as it was."),
             qPrintable(outcome.err));
    QCOMPARE(contents(database), before);
    QCOMPARE(entries(db.directory()), folderBefore); // no copy of it left behind
    QCOMPARE(namesIn(database), QStringList{"Kept"});
}

void TestBackup::postgresPrintsTheCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("backup") << "backup";
    QTest::newRow("restore") << "restore";
}

// Runs the printed command lines instead of comparing their text, so the quoting may take any form
// as long as the shell passes on the right arguments. Both the pg_dump and the pg_restore line are
// looked for whichever command was given.
void TestBackup::postgresPrintsTheCommands()
{
    QFETCH(QString, command);
    if (!onPostgres())
        QSKIP("SQLite databases are copied by the tool itself.");
    TestDatabase db;
    Settings::setDatabaseLocation(db.location());
    QTemporaryDir folder;
    // A name the shell would split or expand unquoted.
    const QString file = folder.filePath("agency's backup $(date).dump");

    const AdminOutcome outcome = runAdmin({command, file, "--force"});
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    QVERIFY(outcome.err.isEmpty());
    QVERIFY(!QFileInfo::exists(file)); // it only says what to run
    QVERIFY(entries(folder.path()).isEmpty());

    // Each command line, run by the shell with stand-ins for the tools, gives its tool
    // exactly these arguments; the dump is readable by its owner only from the start.
    QTemporaryDir tools;
    // Finds the path after --file= and writes its arguments there, one to a line, so the "dump" is
    // the argument list itself. It sets no mode, so the file's mode follows from the umask in
    // force when the line runs.
    writeScript(tools.filePath("pg_dump"), "#!/bin/sh\n"
                                           "for a; do case $a in --file=*) out=${a#--file=} ;; esac; done\n"
                                           "printf '%s\\n' \"$@\" > \"$out\"\n");
    writeScript(tools.filePath("pg_restore"), "#!/bin/sh\nprintf '%s\\n' \"$@\"\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", tools.path() + ':' + environment.value("PATH"));
    const UsualUmask umask;
    const QMap<QString, QStringList> expected{
        {"pg_dump", {"--format=custom", "--file=" + file, db.location().conninfo}},
        {"pg_restore", {"--clean", "--if-exists", "--dbname=" + db.location().conninfo, file}}};
    for (const QString& tool : expected.keys()) {
        // Picks the line that calls the tool with options; a sentence that only mentions its name
        // does not match. Exactly one such line may exist.
        const QStringList lines = outcome.out.split('\n').filter(QRegularExpression("\\b" + tool + " --"));
        QCOMPARE(lines.size(), 1);
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.start("/bin/sh", {"-c", lines.first()});
        QVERIFY(shell.waitForFinished());
        QCOMPARE(shell.exitCode(), 0);
        const QByteArray arguments = tool == "pg_dump" ? contents(file) : shell.readAllStandardOutput();
        // printf ends each argument with a newline, so the empty part after the last one is
        // dropped. A path broken at its spaces would show up as extra entries.
        QCOMPARE(QString::fromUtf8(arguments).split('\n', Qt::SkipEmptyParts), expected[tool]);
    }
    // Checked on the file that the pg_dump line created.
    QCOMPARE(fileMode(file), 0600);
    QVERIFY(QFile::remove(file));

    // A password someone wrote into the settings file is never shown.
    QSettings(Settings::filePath(), QSettings::IniFormat)
        .setValue("DatabaseConnection", db.location().conninfo + " password=s3cret");
    // The settings file was written directly above, past the Settings class, as if edited by hand.
    // Both output streams are searched, since the connection text could appear in the error
    // message as well as in the printed commands.
    const AdminOutcome refused = runAdmin({command, file});
    QCOMPARE(refused.status, 1);
    QVERIFY(!(refused.out + refused.err).contains("s3cret"));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so moc's output has
// to be included here, below the class.
KARVEL_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
