#include "AdminCommands.h"

#include "database/Database.h"
#include "database/DbError.h"
#include "navigation/Settings.h"

#include <QDir>
#include <cstdio>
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

int init(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1) {
        err << "init takes one argument, the database directory.\n" << usage();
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

} // namespace

QString usage()
{
    return QStringLiteral("Usage: karvel-admin COMMAND\n"
                          "  init DIR                 create the database in DIR with its reference data\n"
                          "  set-operator-password    store the operator password (read without echo)\n"
                          "  set-database-dir DIR     make DIR the program's database directory\n");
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
    } catch (const DbError& error) {
        err << "karvel-admin: " << error.message() << Qt::endl;
        return 1;
    }
    err << "Unknown command " << command << ".\n" << usage();
    return 2;
}

} // namespace AdminCommands
