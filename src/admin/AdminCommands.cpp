#include "AdminCommands.h"

#include "Generator.h"
#include "database/Database.h"
#include "database/DbError.h"
#include "session/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <termios.h>
#include <unistd.h>

namespace AdminCommands {
namespace {

// Reads one line from the terminal without echo, or from the stream when it is not a terminal.
QString readSecret(QTextStream& in, QTextStream& out, const QString& prompt)
{
    if (!isatty(STDIN_FILENO))
        return in.readLine();
    out << prompt << Qt::flush;
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    const QString line = in.readLine();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    out << Qt::endl;
    return line;
}

int initPostgres(const QString& conninfo, QTextStream& out)
{
    const DatabaseLocation location = DatabaseLocation::postgres(conninfo);
    location.refusePassword();
    Database::create(location);
    out << "Created Karvel's tables in the database " << location.describe() << Qt::endl;
    return 0;
}

int init(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() == 2 && args[0] == "--postgres")
        return initPostgres(args[1], out);
    if (args.size() != 1 || args[0].startsWith("--")) {
        err << "init takes the database directory, or --postgres and a connection string.\n" << usage();
        return 2;
    }
    Database::create(args[0]);
    out << "Created the database " << Database::filePath(args[0]) << Qt::endl;
    return 0;
}

int setOperatorPassword(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err)
{
    if (!args.isEmpty()) {
        err << "set-operator-password reads the password from the terminal or standard input.\n";
        return 2;
    }
    const QString password = readSecret(in, out, "Operator password: ");
    if (password.isEmpty()) {
        err << "The operator password must not be empty.\n";
        return 1;
    }
    if (isatty(STDIN_FILENO) && readSecret(in, out, "Retype it: ") != password) {
        err << "The passwords do not match; nothing was changed.\n";
        return 1;
    }
    Settings::setOperatorPassword(password);
    out << "The operator password is set in " << Settings::filePath() << Qt::endl;
    return 0;
}

int setDatabaseDir(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1) {
        err << "set-database-dir takes one argument, the database directory.\n";
        return 2;
    }
    Settings::setDatabaseDir(args[0]);
    out << "The database directory is " << QDir(args[0]).absolutePath() << Qt::endl;
    return 0;
}

int setDatabasePostgres(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1) {
        err << "set-database-postgres takes one argument, the connection string.\n";
        return 2;
    }
    const DatabaseLocation location = DatabaseLocation::postgres(args[0]);
    Settings::setDatabaseLocation(location);
    out << "The database is " << location.describe() << Qt::endl;
    return 0;
}

// Reads "--name N" options into `values`; false on anything else.
bool readCounts(const QStringList& args, std::map<QString, qint64>& values)
{
    for (int i = 0; i < args.size(); i += 2) {
        auto it = values.find(args[i]);
        bool ok = false;
        const qint64 value = i + 1 < args.size() ? args[i + 1].toLongLong(&ok) : 0;
        if (it == values.end() || !ok || value < 0)
            return false;
        it->second = value;
    }
    return true;
}

int generate(const QStringList& args, QTextStream& out, QTextStream& err)
{
    std::map<QString, qint64> values{{"--employees", 0}, {"--employers", 0}, {"--seed", 1}};
    if (args.isEmpty() || !readCounts(args.mid(1), values) || values["--employees"] > 100'000'000 ||
        values["--employers"] > 100'000'000) {
        err << "generate takes the database directory and --employees N --employers M [--seed S].\n" << usage();
        return 2;
    }
    const QString directory = args[0];
    const bool fresh = !QFileInfo::exists(Database::filePath(directory));
    if (fresh)
        Database::create(directory);
    Database::open(directory);
    QElapsedTimer timer;
    timer.start();
    Generator::Summary summary;
    try {
        summary = Generator::generate({int(values["--employees"]), int(values["--employers"]),
                                       quint64(values["--seed"])});
    } catch (...) {
        Database::close();
        throw;
    }
    Database::close();
    out << (fresh ? "Created " : "Added to ") << Database::filePath(directory) << " in "
        << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s:\n";
    const auto range = [](qint64 first, qint64 last) {
        return first == 0 ? QString("none") : QString("IDs %1 to %2").arg(first).arg(last);
    };
    out << "  job seekers: " << range(summary.firstEmployee, summary.lastEmployee) << ", with "
        << summary.cities << " cities and " << summary.certificates << " certificates\n";
    out << "  employers: " << range(summary.firstEmployer, summary.lastEmployer) << ", with " << summary.jobs
        << " jobs\n";
    out << "  reports: " << summary.reports << "\n";
    out << "Passwords: " << Generator::passwordRule() << Qt::endl;
    return 0;
}

} // namespace

QString usage()
{
    return QStringLiteral("Usage: karvel-admin COMMAND\n"
                          "  init DIR                 create the database in DIR with its reference data\n"
                          "  init --postgres CONNINFO create the tables and reference data in an empty\n"
                          "                           PostgreSQL database (\"host=H dbname=D user=U\" or\n"
                          "                           \"service=NAME\"; the password comes from ~/.pgpass)\n"
                          "  set-operator-password    store the operator password (read without echo)\n"
                          "  set-database-dir DIR     make DIR the program's database directory\n"
                          "  set-database-postgres CONNINFO\n"
                          "                           make the PostgreSQL database the program's database\n"
                          "  generate DIR --employees N --employers M [--seed S]\n"
                          "                           add realistic job seekers, employers, jobs and reports\n"
                          "                           (creates the database when DIR has none)\n");
}

int run(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty()) {
        err << usage();
        return 2;
    }
    const QString command = arguments.first();
    const QStringList args = arguments.mid(1);
    try {
        if (command == "init")
            return init(args, out, err);
        if (command == "set-operator-password")
            return setOperatorPassword(args, in, out, err);
        if (command == "set-database-dir")
            return setDatabaseDir(args, out, err);
        if (command == "set-database-postgres")
            return setDatabasePostgres(args, out, err);
        if (command == "generate")
            return generate(args, out, err);
    } catch (const DbError& error) {
        err << "karvel-admin: " << error.message() << Qt::endl;
        return 1;
    }
    err << "Unknown command " << command << ".\n" << usage();
    return 2;
}

} // namespace AdminCommands
