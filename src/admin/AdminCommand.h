#pragma once

#include "database/Connection.h"
#include "database/Engine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTextStream>

// What every command of the administration tool is made of; each command that is
// more than a few lines lives in a file of its own and hands its description to the
// table in AdminCommands.cpp.
namespace AdminCommands {

struct Streams {
    QTextStream& in;
    QTextStream& out;
    QTextStream& err;
};

struct Command {
    QString name;
    QString argument;    // its one argument ("DIR"), or none
    QString summary;     // its line in the tool's help
    QString description; // its own help
    QList<QCommandLineOption> options;
    int (*run)(const QCommandLineParser&, Streams&);
    QString replacingOption = {}; // an option given in place of the argument
};

// --postgres CONNINFO: a PostgreSQL database in place of `inPlaceOf` (the command's
// DIR, or the configured database).
QCommandLineOption postgresOption(const QString& inPlaceOf = "DIR");
// The database a command works on: the one --postgres names, else the configured one,
// which must pass the program's start-up rule on encryption. Throws DbError when the
// connection string is refused.
DatabaseLocation chosenLocation(const QCommandLineParser& parser);

// A connection of a command's own to the database, made as a desk's (so the server
// sees the tool's name), closed and removed on every way out. Throws DbError.
class OwnConnection : public Connection
{
public:
    explicit OwnConnection(const DatabaseLocation& location);
};

// Prints the sessions connected to the database now, each by its application name
// (a desk's is "Karvel HOST/USER"), leaving out the caller's own. Throws DbError.
void printSessions(const QSqlDatabase& db, QTextStream& out);

Command desksCommand();
Command grantDeskCommand();
Command checkCommand();
Command upgradeCommand();

} // namespace AdminCommands
