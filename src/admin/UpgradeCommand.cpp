/*
 * Upgrades the chosen database simply by opening it, as the schema steps run inside
 * Database::open. upgradeCommand joins the help texts and option to upgrade, which opens, closes
 * and then reports.
 */
#include "AdminCommand.h"

#include "database/Database.h"
#include "database/Schema.h"

namespace AdminCommands {
namespace {

int upgrade(const QCommandLineParser& parser, Streams& io)
{
    const DatabaseLocation location = chosenLocation(parser);
    // Opening brings an older schema up to date, and keeps the desks' rights on what it adds.
    Database::open(location);
    Database::close();
    // Prints the program's own version constant rather than one read from the tables, so the
    // message relies on open having returned without an exception.
    io.out << "The database " << location.describe() << " has schema " << Schema::kVersion
           << ", this program's." << Qt::endl;
    return 0;
}

} // namespace

Command upgradeCommand()
{
    return {"upgrade",
            {},
            "bring the database's tables up to this program's schema",
            "Brings the tables of the configured database (or the one --postgres names) up to this\n"
            "program's schema, one version at a time, each step whole or not at all. The roles that\n"
            "hold the desks' rights get them on what the upgrade adds. On PostgreSQL only the owner\n"
            "of the tables may do it; a desk signed in with the desks' role waits for it.",
            {postgresOption("the configured database")},
            upgrade};
}

} // namespace AdminCommands
