/*
 * Runs the two built programs as child processes to check their exit status and output, then calls
 * runKarvel() inside the test process to check a start without a database and a start with one in
 * the working directory. The data functions supply program, arguments and expected text, and run()
 * turns a child process into a Run that the checks read. Settings and working directory are shared
 * state, so init() and cleanup() bracket the tests.
 */
#include "app/Startup.h"
#include "database/Database.h"
#include "session/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using TestSupport::TestDatabase;
using TestSupport::UiScript;

// The programs as an installation meets them: their command lines, and the first start
// of a fresh install, before any database is set up.
class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void versionAndHelp_data();
    void versionAndHelp();
    void otherArgumentsAreRefused_data();
    void otherArgumentsAreRefused();
    void firstStartSaysHowToMakeADatabase();
    void databaseInTheWorkingDirectoryStillStarts();

private:
    // The working directory belongs to the whole process, so a test that changes it has to give it
    // back.
    QString m_workingDirectory;
};

namespace {

struct Run {
    int status;
    QString out;
    QString err;
};

// Blocks until the program has ended. A program that cannot be started also fails the wait, and
// qFatal then ends the whole test run, not just one test.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        qFatal("%s did not end", qPrintable(program));
    // An exit code means something only after a normal exit. A crash becomes -1, which matches
    // neither the 0 nor the 2 that the tests expect.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

void TestProgram::init()
{
    m_workingDirectory = QDir::currentPath();
    // The result is ignored because having no settings file to remove is just as good a starting
    // point.
    QFile::remove(Settings::filePath());
}

void TestProgram::cleanup()
{
    // QtTest calls this after a failed check too, so a test that returns early still leaves the
    // right directory.
    QDir::setCurrent(m_workingDirectory);
}

void TestProgram::versionAndHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected"); // the start of what it prints
    // The version is joined to its neighbours as adjacent string literals, so the macro must
    // expand to a quoted string.
    QTest::newRow("karvel --version") << KARVEL_PROGRAM << "--version" << "Karvel " KARVEL_VERSION "\n";
    QTest::newRow("karvel -v") << KARVEL_PROGRAM << "-v" << "Karvel " KARVEL_VERSION "\n";
    QTest::newRow("karvel --help") << KARVEL_PROGRAM << "--help" << "Usage: karvel [options]\n";
    QTest::newRow("karvel-admin --version") << KARVEL_ADMIN_PROGRAM << "--version"
                                            << "karvel-admin " KARVEL_VERSION "\n";
    QTest::newRow("karvel-admin --help") << KARVEL_ADMIN_PROGRAM << "--help" << "Usage: karvel-admin [options] COMMAND";
}

void TestProgram::versionAndHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    const Run result = run(program, {option});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.startsWith(expected), qPrintable(result.out));
    if (option == "--help") {
        QVERIFY(result.out.contains("--version"));
        QVERIFY(result.out.contains("--help"));
    } else {
        // The version must be the entire output, while for help only the beginning and the two
        // option names are fixed.
        QCOMPARE(result.out, expected); // one line
    }
}

void TestProgram::otherArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // in the message
    QTest::newRow("unknown option") << QStringList{"--database=x"} << "database";
    QTest::newRow("a file") << QStringList{"karvel.db"} << "karvel.db";
    QTest::newRow("after --version") << QStringList{"--version", "extra"} << "extra";
}

void TestProgram::otherArgumentsAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const Run result = run(KARVEL_PROGRAM, arguments);
    // Refusal means status 2, nothing on standard output, and an error that names the argument and
    // points to the help.
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(named) && result.err.contains("karvel --help"), qPrintable(result.err));
}

void TestProgram::firstStartSaysHowToMakeADatabase()
{
    QTemporaryDir empty;
    QVERIFY(QDir::setCurrent(empty.path()));
    UiScript ui;

    // Called in this process, not through run(), so that ui can record the message and any
    // windows.
    QCOMPARE(runKarvel(), 1);

    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Information);
    const QString text = ui.messages[0].text;
    QVERIFY2(text.startsWith("No database is set up yet."), qPrintable(text));
    for (const char* command :
         {"karvel-admin init DIR", "karvel-admin set-database-dir DIR", "karvel-admin set-database-postgres"})
        QVERIFY2(text.contains(command), qPrintable(text));
    QVERIFY(ui.shownWindows.isEmpty());
    QVERIFY(!Database::isOpen());
    // Nothing was made on the way: no database, no settings.
    QVERIFY(QDir(empty.path()).isEmpty());
    QVERIFY(!Settings::namesDatabase());
}

void TestProgram::databaseInTheWorkingDirectoryStillStarts()
{
    if (TestSupport::onPostgres())
        QSKIP("The working directory's database is a SQLite file.");
    TestDatabase db;
    // Closed so that runKarvel() has to find and open the database itself.
    Database::close();
    QVERIFY(QDir::setCurrent(db.directory()));
    UiScript ui;
    // Queued before the event loop runs and fired once it turns; without it a successful start
    // would wait for a user. The 0 is what runKarvel() then returns.
    QTimer::singleShot(0, [] { QApplication::exit(0); });

    QCOMPARE(runKarvel(), 0);

    QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join('\n')));
    Database::open(db.location()); // for the test database's own clean-up
}

KARVEL_TEST_MAIN(TestProgram)
#include "tst_program.moc"
