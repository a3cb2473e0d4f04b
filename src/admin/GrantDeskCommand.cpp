/*
 * Gives a PostgreSQL role the desks' rights on the chosen database. grantDeskCommand joins the
 * name, help texts and option to grantDesk, which does the work: it finds the location, returns 1
 * for any other engine, and otherwise grants over a connection of its own.
 */
#include "AdminCommand.h"

#include "database/DeskRights.h"

namespace AdminCommands {
namespace {

int grantDesk(const QCommandLineParser& parser, Streams& io)
{
    // Needs at least one positional argument, as first must not be called on an empty list.
    const QString role = parser.positionalArguments().first();
    const DatabaseLocation location = chosenLocation(parser);
    // Tested before the connection is made, so a SQLite file is refused without being opened here.
    if (location.engine != Engine::Postgres) {
        io.err << "The database " << location.describe()
               << " is a SQLite file, which has no roles: only a PostgreSQL database has.\n";
        return 1;
    }
    const OwnConnection connection(location);
    DeskRights::grant(connection.db(), role);
    io.out << "The role " << role << " may now read and change the records of " << location.describe()
           << " and add to its decision history, and nothing else." << Qt::endl;
    return 0;
}

} // namespace

Command grantDeskCommand()
{
    return {"grant-desk",
            "ROLE",
            "give an existing PostgreSQL role the desks' rights",
            "Gives the existing PostgreSQL role ROLE what a desk needs on the configured database (or\n"
            "the one --postgres names): SELECT, INSERT, UPDATE and DELETE on Karvel's tables and the\n"
            "use of their sequences; only SELECT and INSERT on the decision history (Decision), only\n"
            "SELECT on SchemaVersion; nothing else: no DDL, no TRUNCATE. Run it as the tables' owner.\n"
            "Upgrades of the schema keep the rights of every role given them here.",
            {postgresOption("the configured database")},
            grantDesk};
}

} // namespace AdminCommands
