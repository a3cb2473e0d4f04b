/*
 * Gives the tool's commands their shared --postgres option, the choice of database that follows
 * from it, and connections whose names do not repeat within the process.
 */
#include "AdminCommand.h"

#include "database/DbError.h"
#include "session/Settings.h"

namespace AdminCommands {

QCommandLineOption postgresOption(const QString& inPlaceOf)
{
    return QCommandLineOption("postgres",
                              "A PostgreSQL database in libpq's terms (\"host=H dbname=D user=U\", "
                              "\"service=NAME\" or \"postgresql://H:P/D?user=U\"), in place of " +
                                  inPlaceOf +
                                  "; the password comes from ~/.pgpass or PGPASSWORD, never from here.",
                              "CONNINFO");
}

DatabaseLocation chosenLocation(const QCommandLineParser& parser)
{
    if (parser.isSet("postgres")) {
        const DatabaseLocation location = DatabaseLocation::postgres(parser.value("postgres"));
        location.refusePassword();
        return location;
    }
    // The configured one under the rule the program starts by.
    const DatabaseLocation location = Settings::databaseLocation();
    // Reached only without --postgres: that branch has already returned, with a password check in
    // place of this one.
    Settings::requireEncryption(location);
    return location;
}

namespace {

QString nextConnectionName()
{
    // Qt replaces a connection that is added under a name already in use, so the number grows with
    // each call: karvel-admin-1, then karvel-admin-2.
    static int made = 0;
    return QString("karvel-admin-%1").arg(++made);
}

} // namespace

OwnConnection::OwnConnection(const DatabaseLocation& location) : Connection(nextConnectionName(), location) {}

} // namespace AdminCommands
