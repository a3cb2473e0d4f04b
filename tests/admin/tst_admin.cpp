#include "database/Database.h"
#include "database/DbError.h"
#include "session/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using TestSupport::AdminOutcome;
using TestSupport::fileMode;
using TestSupport::runAdmin;
using TestSupport::UsualUmask;

namespace {

// A disk that takes no more bytes while it lives: every write fails as on a full one.
class FullDisk
{
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedSignal = signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the test
        const rlimit none{0, m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_savedSignal);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_saved{};
    sighandler_t m_savedSignal = nullptr;
};

} // namespace

// The administration tool: database creation and the two settings.
class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QFile::remove(Settings::filePath()); }
    void initCreatesOnceAndRefusesAgain();
    void initMakesOnlyANewFolderPrivate_data();
    void initMakesOnlyANewFolderPrivate();
    void operatorPasswordIsStoredAsHash();
    void settingsAreReadableByTheOwnerOnly_data();
    void settingsAreReadableByTheOwnerOnly();
    void operatorPasswordNeedsFiveCharacters_data();
    void operatorPasswordNeedsFiveCharacters();
    void failedSettingsWriteChangesNothing_data();
    void failedSettingsWriteChangesNothing();
    void helpForToolAndCommands_data();
    void helpForToolAndCommands();
    void badUsage_data();
    void badUsage();
    void initAndGenerateOnPostgres();
    void databaseSettingPointsAtEitherKind();
    void connectionWithPasswordIsRefused_data();
    void connectionWithPasswordIsRefused();
};

void TestAdmin::initCreatesOnceAndRefusesAgain()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("agency");
    const AdminOutcome created = runAdmin({"init", target});
    QCOMPARE(created.status, 0);
    QVERIFY(QFileInfo::exists(Database::filePath(target)));
    Database::open(target); // every table is there
    Database::close();

    const qint64 size = QFileInfo(Database::filePath(target)).size();
    const AdminOutcome again = runAdmin({"init", target});
    QCOMPARE(again.status, 1);
    QVERIFY(again.err.contains("already exists"));
    QCOMPARE(QFileInfo(Database::filePath(target)).size(), size);
}

void TestAdmin::initMakesOnlyANewFolderPrivate_data()
{
    QTest::addColumn<int>("existingMode"); // 0: the folder does not exist yet
    QTest::addColumn<int>("expectedMode");
    QTest::newRow("new folder") << 0 << 0700;
    QTest::newRow("folder shared with a group beforehand") << 02770 << 02770;
}

void TestAdmin::initMakesOnlyANewFolderPrivate()
{
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);
    const UsualUmask umask;
    QTemporaryDir dir;
    const QString target = dir.filePath("agency");
    if (existingMode != 0) {
        QVERIFY(QDir().mkdir(target));
        QCOMPARE(chmod(QFile::encodeName(target).constData(), mode_t(existingMode)), 0);
    }
    QCOMPARE(runAdmin({"init", target}).status, 0);
    QCOMPARE(fileMode(target), expectedMode);
}

void TestAdmin::operatorPasswordIsStoredAsHash()
{
    const AdminOutcome set = runAdmin({"set-operator-password"}, "Sesame 42\n");
    QCOMPARE(set.status, 0);
    QVERIFY(Settings::isOperatorPassword("Sesame 42"));
    QVERIFY(!Settings::isOperatorPassword("sesame 42"));
    QFile file(Settings::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(!stored.contains("Sesame"));
    QVERIFY(stored.contains("argon2id"));

    QCOMPARE(runAdmin({"set-operator-password"}, "\n").status, 1);
    QVERIFY(Settings::isOperatorPassword("Sesame 42")); // an empty entry changes nothing

    QTemporaryDir dir;
    QCOMPARE(runAdmin({"set-database-dir", dir.path()}).status, 0);
    QCOMPARE(Settings::databaseDir(), QDir(dir.path()).absolutePath());
}

void TestAdmin::settingsAreReadableByTheOwnerOnly_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("existedWider"); // file and folder were there, readable by all

    const QStringList password{"set-operator-password"};
    const QStringList directory{"set-database-dir", "/tmp"};
    QTest::newRow("operator password, new file") << password << "Sesame 42\n" << false;
    QTest::newRow("operator password, existing file") << password << "Sesame 42\n" << true;
    QTest::newRow("database directory, new file") << directory << "" << false;
    QTest::newRow("database directory, existing file") << directory << "" << true;
}

void TestAdmin::settingsAreReadableByTheOwnerOnly()
{
    QFETCH(QStringList, command);
    QFETCH(QString, input);
    QFETCH(bool, existedWider);
    const UsualUmask umask;
    const QString file = Settings::filePath();
    const QString folder = QFileInfo(file).absolutePath();
    QDir(folder).removeRecursively();
    if (existedWider) {
        QVERIFY(QDir().mkpath(folder));
        QSettings(file, QSettings::IniFormat).setValue("Other", "kept");
        QCOMPARE(fileMode(folder), 0755);
        QCOMPARE(fileMode(file), 0644);
    }

    QCOMPARE(runAdmin(command, input).status, 0);

    QCOMPARE(fileMode(folder), 0700);
    QCOMPARE(fileMode(file), 0600);
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("Other").toString(), existedWider ? "kept" : "");
}

void TestAdmin::operatorPasswordNeedsFiveCharacters_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one letter") << "x" << false;
    QTest::newRow("four letters") << "abcd" << false;
    QTest::newRow("four signs of two UTF-16 units") << QString::fromUtf8("\U0001F511\U0001F511\U0001F511\U0001F511")
                                                    << false;
    QTest::newRow("five letters") << "abcde" << true;
    QTest::newRow("five accented letters") << QString::fromUtf8("\u00e9\u00e8\u00ea\u00eb\u00e0") << true;
    QTest::newRow("five blanks") << "     " << false;
    QTest::newRow("four letters among blanks") << " ab  cd " << false;
    QTest::newRow("four letters, a tab and a no-break space") << QString::fromUtf8("ab\tc\u00a0d") << false;
    QTest::newRow("five letters among blanks") << " a b c d e " << true;
}

void TestAdmin::operatorPasswordNeedsFiveCharacters()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QCOMPARE(runAdmin({"set-operator-password"}, "Sesame 42\n").status, 0);

    const AdminOutcome outcome = runAdmin({"set-operator-password"}, password + "\n");
    QCOMPARE(outcome.status, accepted ? 0 : 1);
    QCOMPARE(Settings::isOperatorPassword(password), accepted);
    QCOMPARE(Settings::isOperatorPassword("Sesame 42"), !accepted);
    if (!accepted)
        QVERIFY2(outcome.err.contains("at least 5 characters that are not blanks"), qPrintable(outcome.err));
}

void TestAdmin::failedSettingsWriteChangesNothing_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("input");
    QTest::newRow("set-operator-password") << QStringList{"set-operator-password"} << "N3w secret\n";
    QTest::newRow("set-database-dir") << QStringList{"set-database-dir", "/srv/other"} << "";
    QTest::newRow("set-database-postgres") << QStringList{"set-database-postgres", "service=agency"} << "";
}

void TestAdmin::failedSettingsWriteChangesNothing()
{
    QFETCH(QStringList, command);
    QFETCH(QString, input);
    QTemporaryDir dir;
    QCOMPARE(runAdmin({"set-operator-password"}, "Sesame 42\n").status, 0);
    QCOMPARE(runAdmin({"set-database-dir", dir.path()}).status, 0);
    const auto contents = [] {
        QFile file(Settings::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = contents();

    AdminOutcome outcome;
    {
        const FullDisk full;
        outcome = runAdmin(command, input);
    }

    QCOMPARE(outcome.status, 1);
    QVERIFY2(outcome.err.contains("Cannot write the settings file " + Settings::filePath() +
                                  "; nothing was changed"),
             qPrintable(outcome.err));
    QVERIFY2(!outcome.out.contains("The "), qPrintable(outcome.out)); // no word of success
    QCOMPARE(contents(), written);
    QVERIFY(Settings::isOperatorPassword("Sesame 42"));
    const DatabaseLocation location = Settings::databaseLocation();
    QCOMPARE(location.engine, Engine::Sqlite);
    QCOMPARE(location.directory, QDir(dir.path()).absolutePath());
}

void TestAdmin::helpForToolAndCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("says");
    const QStringList commands{"init",     "set-operator-password", "set-database-dir",
                               "generate", "backup",                "restore"};
    QTest::newRow("tool") << QStringList{"--help"} << commands;
    QTest::newRow("tool, short") << QStringList{"-h"} << commands;
    QTest::newRow("init") << QStringList{"init", "--help"} << QStringList{"init [options] DIR"};
    QTest::newRow("set-operator-password")
        << QStringList{"set-operator-password", "-h"} << QStringList{"without echo", "at least 5 characters"};
    QTest::newRow("set-database-dir") << QStringList{"set-database-dir", "--help", "DIR"}
                                      << QStringList{"set-database-dir [options] DIR"};
    QTest::newRow("generate") << QStringList{"generate", "DIR", "--employees", "5", "--help"}
                              << QStringList{"--employees <N>", "--employers <N>", "--seed <S>", "--append",
                                             "\"karvel\" followed by the last digit of its ID"};
    QTest::newRow("backup") << QStringList{"backup", "--help"}
                            << QStringList{"backup [options] FILE", "--force", "pg_dump"};
    QTest::newRow("restore") << QStringList{"restore", "DIR", "-h"}
                             << QStringList{"restore [options] FILE", "--force", "karvel.db.replaced-",
                                            "pg_restore"};
}

void TestAdmin::helpForToolAndCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, says);
    QTemporaryDir dir;
    arguments.replaceInStrings("DIR", dir.filePath("agency"));
    const AdminOutcome outcome = runAdmin(arguments);
    QCOMPARE(outcome.status, 0);
    QVERIFY(outcome.err.isEmpty());
    QVERIFY(outcome.out.startsWith("Usage: karvel-admin "));
    for (const QString& text : says)
        QVERIFY2(outcome.out.contains(text), qPrintable(text + " in:\n" + outcome.out));
    // Help does nothing else.
    QVERIFY(!QFileInfo::exists(dir.filePath("agency")));
    QVERIFY(!QFileInfo::exists(Settings::filePath()));
}

void TestAdmin::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing") << QStringList{} << "Usage: karvel-admin";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command \"frobnicate\"";
    QTest::newRow("unknown option") << QStringList{"--force", "init", "DIR"} << "Unknown option 'force'";
    QTest::newRow("init without directory") << QStringList{"init"} << "the database directory";
    QTest::newRow("init with two directories") << QStringList{"init", "DIR", "DIR"} << "the database directory";
    QTest::newRow("option init lacks") << QStringList{"init", "DIR", "--append"} << "Unknown option 'append'";
    QTest::newRow("set-database-dir without directory") << QStringList{"set-database-dir"}
                                                        << "the database directory";
    QTest::newRow("password as argument") << QStringList{"set-operator-password", "secret"}
                                          << "no arguments expected";
    QTest::newRow("init --postgres without connection") << QStringList{"init", "--postgres"}
                                                        << "Missing value after '--postgres'";
    QTest::newRow("init with a directory and --postgres")
        << QStringList{"init", "DIR", "--postgres", "dbname=k"} << "--postgres stands in place of";
    QTest::newRow("set-database-postgres without connection") << QStringList{"set-database-postgres"}
                                                              << "the connection string";
    QTest::newRow("backup without file") << QStringList{"backup", "--force"} << "the backup file";
    QTest::newRow("restore with two files") << QStringList{"restore", "DIR", "DIR"} << "the backup file";
}

void TestAdmin::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QTemporaryDir dir;
    arguments.replaceInStrings("DIR", dir.filePath("agency"));
    const AdminOutcome outcome = runAdmin(arguments);
    QCOMPARE(outcome.status, 2);
    QVERIFY2(outcome.err.contains(says), qPrintable(outcome.err));
    QVERIFY(!outcome.err.contains("secret")); // a password typed as an argument is not shown again
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(!Settings::hasOperatorPassword());
    QVERIFY(!QFileInfo::exists(dir.filePath("agency")));
}

void TestAdmin::initAndGenerateOnPostgres()
{
    if (!TestSupport::onPostgres())
        QSKIP("Needs the PostgreSQL server of the _pg run.");
    TestSupport::TestDatabase db;
    // An empty schema of its own plays the part of the agency's empty database.
    const QString schema = "karvel_admin_init_" + QString::number(QCoreApplication::applicationPid());
    // Unprepared: PostgreSQL prepares no schema statements.
    QVERIFY(QSqlQuery(Database::connection()).exec("CREATE SCHEMA " + schema));
    const QString conninfo = "options='-csearch_path=" + schema + "'";

    const AdminOutcome created = runAdmin({"init", "--postgres", conninfo});
    QCOMPARE(created.status, 0);
    Database::open(DatabaseLocation::postgres(conninfo)); // every table is there
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM Degree").toInt(), Database::referenceDegrees().size());
    db.exec("INSERT INTO Employee (Job) VALUES ('Driver')");

    const AdminOutcome again = runAdmin({"init", "--postgres", conninfo});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains("already holds Karvel's tables"), qPrintable(again.err));
    QCOMPARE(db.count("Employee"), 1);

    // generate fills the same database, and adds to its accounts only when told to.
    const QStringList generate = {"generate", "--postgres", conninfo, "--employees", "20", "--employers", "3"};
    QCOMPARE(runAdmin(generate).status, 1);
    const AdminOutcome generated = runAdmin(generate + QStringList{"--append"});
    QCOMPARE(generated.status, 0);
    Database::open(DatabaseLocation::postgres(conninfo));
    QCOMPARE(db.count("Employee"), 21);

    Database::open(db.location());
    QVERIFY(QSqlQuery(Database::connection()).exec("DROP SCHEMA " + schema + " CASCADE"));
}

void TestAdmin::databaseSettingPointsAtEitherKind()
{
    QCOMPARE(runAdmin({"set-database-postgres", "service=agency"}).status, 0);
    DatabaseLocation location = Settings::databaseLocation();
    QCOMPARE(location.engine, Engine::Postgres);
    QCOMPARE(location.conninfo, "service=agency");

    // An empty one would read back as the SQLite folder.
    const AdminOutcome empty = runAdmin({"set-database-postgres", " "});
    QCOMPARE(empty.status, 1);
    QVERIFY2(empty.err.contains("The connection string is empty"), qPrintable(empty.err));
    QCOMPARE(Settings::databaseLocation().conninfo, "service=agency");

    QTemporaryDir dir;
    QCOMPARE(runAdmin({"set-database-dir", dir.path()}).status, 0);
    location = Settings::databaseLocation();
    QCOMPARE(location.engine, Engine::Sqlite);
    QCOMPARE(location.directory, QDir(dir.path()).absolutePath());
    QVERIFY(location.conninfo.isEmpty());
}

void TestAdmin::connectionWithPasswordIsRefused_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("refusal"); // part of the message; empty when accepted
    const QString password = "~/.pgpass";
    const QString unreadable = "The connection string cannot be read: ";
    QTest::newRow("password keyword") << "host=db.agency dbname=karvel password=s3cret" << password;
    QTest::newRow("spaced, first") << "password = s3cret host=db.agency" << password;
    QTest::newRow("no blank after a quote") << "dbname='karvel' user='karvel'password=s3cret" << password;
    QTest::newRow("behind a semicolon") << "dbname=karvel user=karvel;password=s3cret" << password;
    QTest::newRow("upper case") << "host=db.agency PASSWORD=s3cret"
                                << unreadable + "invalid connection option";
    QTest::newRow("URI with user:password") << "postgresql://desk:s3cret@db.agency/karvel" << password;
    QTest::newRow("URI parameter") << "postgres://db.agency/karvel?sslmode=verify-full&password=s3cret"
                                   << password;
    QTest::newRow("URI, percent-encoded name")
        << "postgresql://host/karvel?user=karvel&pass%77ord=s3cret" << password;
    QTest::newRow("unreadable") << "host='db.agency dbname=karvel"
                                << unreadable + "unterminated quoted string";
    QTest::newRow("password file") << "host=db.agency passfile=/home/desk/.pgpass sslmode=verify-full" << "";
    QTest::newRow("names with password in them") << "dbname=password_vault user=passwordless" << "";
    QTest::newRow("URI without password") << "postgresql://desk@db.agency/karvel?sslmode=verify-full" << "";
}

void TestAdmin::connectionWithPasswordIsRefused()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    Settings::setDatabaseDir(dir.path());

    const AdminOutcome set = runAdmin({"set-database-postgres", conninfo});
    QCOMPARE(set.status, refusal.isEmpty() ? 0 : 1);
    if (refusal.isEmpty()) {
        QCOMPARE(Settings::databaseLocation().conninfo, conninfo);
        return;
    }
    QVERIFY2(set.err.contains(refusal), qPrintable(set.err));
    QCOMPARE(Settings::databaseLocation().directory, QDir(dir.path()).absolutePath()); // unchanged
    QFile file(Settings::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("s3cret"));

    // Nor is one taken for creating the tables, nor read from a hand-edited file.
    const AdminOutcome init = runAdmin({"init", "--postgres", conninfo});
    QCOMPARE(init.status, 1);
    QVERIFY2(init.err.contains(refusal), qPrintable(init.err));
    QSettings(Settings::filePath(), QSettings::IniFormat).setValue("DatabaseConnection", conninfo);
    QVERIFY_THROWS_EXCEPTION(DbError, Settings::databaseLocation());
}

KARVEL_TEST_MAIN(TestAdmin)
#include "tst_admin.moc"
