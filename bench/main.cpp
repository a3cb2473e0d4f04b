// karvel-bench: times the program's real code paths on one generated database and
// prints them as a Markdown table beside the raw floor of the engine's own tool.
// bench/run builds it, generates the databases and runs it once per size and engine,
// each in its own process so that peak memory figures do not mix.
//
//   karvel-bench DIR                  the figures for the SQLite database in DIR
//   karvel-bench --postgres DBNAME    the figures for the PostgreSQL database DBNAME on
//                                     the server of libpq's environment (PGHOST, ...)
//   karvel-bench --startup ENGINE AT  (internal) start as the program does, say "shown"
//   karvel-bench --operator-home ENGINE AT
//                                     the operator home open and idle until killed, after
//                                     saying "shown" (bench/idle-home measures its CPU time)
//
// KARVEL_BENCH_ONLY=startup,moves,... takes those groups of figures alone (Session::run
// names them). KARVEL_BENCH_RESULTS=FILE saves each figure; KARVEL_BENCH_COMPARE=FILE shows each
// figure beside the one saved in FILE (bench/run: PostgreSQL beside SQLite).

#include "Measure.h"
#include "Session.h"

#include "app/Forms.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "navigation/Main.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

DatabaseLocation locationFrom(const QString& engine, const QString& where)
{
    return engine == "postgres" ? DatabaseLocation::postgres(where) : DatabaseLocation::sqlite(where);
}

QStringList startupArguments(const DatabaseLocation& location)
{
    return location.engine == Engine::Postgres ? QStringList{"--startup", "postgres", location.conninfo}
                                               : QStringList{"--startup", "sqlite", location.directory};
}

// The program's start-up up to its main window on screen; then leaves at once.
int startupChild(const DatabaseLocation& location)
{
    Database::open(location);
    Forms forms;
    Measure::showPainted(forms.MainForm());
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    _exit(0);
}

// The operator home shown, with its count of waiting requests and the watch on other
// desks' work, left idle until the process is ended.
int operatorHomeChild(const DatabaseLocation& location)
{
    Database::open(location);
    Forms forms;
    Global().UserRole = Role::SysAdmin;
    Global().UserID = -1;
    QTimer::singleShot(0, [] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
    });
    return forms.SysOpHome().showModal();
}

// From starting a process to its main window shown, the median of three starts.
double startupMs(const DatabaseLocation& location)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double start = Measure::now();
        child.start(QCoreApplication::applicationFilePath(), startupArguments(location));
        if (!child.waitForReadyRead(600000) || !child.readAll().startsWith("shown")) {
            std::fprintf(stderr, "karvel-bench: the start-up did not finish\n");
            return 0;
        }
        times.push_back(Measure::now() - start);
        child.waitForFinished();
    }
    return Measure::median(times);
}

void measure(const DatabaseLocation& work, const DatabaseLocation& pristine)
{
    const double startup = Measure::chosen("startup") ? startupMs(work) : 0;
    Session session(work, pristine, qEnvironmentVariable("KARVEL_BENCH_COMPARE"));
    session.run(startup);
}

int sqliteFigures(const QString& directory)
{
    const QString pristine = Database::filePath(directory);
    if (!QFile::exists(pristine)) {
        std::fprintf(stderr, "karvel-bench: no database at %s\n", qPrintable(pristine));
        return 1;
    }
    // Opening brings a database of an older schema to the current one. The original is
    // opened once here, so that neither the session nor the floor counts the upgrade
    // and both read the same indexes.
    Database::open(directory);
    Database::close();
    // The session writes (Accept, Reject); it works on a copy beside the original.
    QTemporaryDir work(QDir(directory).absoluteFilePath("../session-XXXXXX"));
    if (!work.isValid() || !QFile::copy(pristine, Database::filePath(work.path()))) {
        std::fprintf(stderr, "karvel-bench: cannot copy the database\n");
        return 1;
    }
    measure(DatabaseLocation::sqlite(work.path()), DatabaseLocation::sqlite(directory));
    return 0;
}

// A copy of a PostgreSQL database for the session to change, made from the original
// as a template by the server itself and dropped at the end. The server copies the
// files and checkpoints before the session starts: copied through its write-ahead log
// (PostgreSQL 15's default), a database of a gigabyte leaves checkpoints that write
// while the figures are taken, and every commit's flush waits behind them.
class PostgresCopy
{
public:
    explicit PostgresCopy(const QString& original) : m_name(original + "_session")
    {
        QSqlDatabase server = QSqlDatabase::addDatabase("QPSQL", kServer);
        server.setDatabaseName("postgres");
        if (!server.open())
            throw DbError::fromSql(server.lastError());
        run("DROP DATABASE IF EXISTS " + m_name);
        run("CREATE DATABASE " + m_name + " TEMPLATE " + original + " STRATEGY FILE_COPY");
        run("CHECKPOINT");
    }
    ~PostgresCopy()
    {
        run("DROP DATABASE IF EXISTS " + m_name);
        QSqlDatabase::database(kServer).close();
        QSqlDatabase::removeDatabase(kServer);
    }
    QString name() const { return m_name; }

private:
    static constexpr const char* kServer = "karvel-bench-server";
    void run(const QString& statement)
    {
        QSqlQuery query(QSqlDatabase::database(kServer));
        if (!query.exec(statement))
            throw DbError::fromSql(query.lastError());
    }
    QString m_name;
};

int postgresFigures(const QString& databaseName)
{
    const DatabaseLocation pristine = DatabaseLocation::postgres("dbname=" + databaseName);
    Database::open(pristine);
    Database::close();
    const PostgresCopy work(databaseName);
    measure(DatabaseLocation::postgres("dbname=" + work.name()), pristine);
    Database::close();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's own settings is read or written.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.size() == 3 && args[0] == "--startup")
            return startupChild(locationFrom(args[1], args[2]));
        if (args.size() == 3 && args[0] == "--operator-home")
            return operatorHomeChild(locationFrom(args[1], args[2]));
        if (args.size() == 2 && args[0] == "--postgres")
            return postgresFigures(args[1]);
        if (args.size() == 1)
            return sqliteFigures(args[0]);
    } catch (const DbError& error) {
        std::fprintf(stderr, "karvel-bench: %s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "Usage: karvel-bench DATABASE_DIR | karvel-bench --postgres DATABASE_NAME\n");
    return 2;
}
