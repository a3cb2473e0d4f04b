/*
 * Lists the other client sessions on a PostgreSQL database. desks() turns a SQLite location away
 * with status 1, then opens a connection and prints the start of a sentence that printSessions()
 * completes from the server's session view.
 */
#include "AdminCommand.h"

#include "database/DbError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace AdminCommands {
namespace {

int desks(const QCommandLineParser& parser, Streams& io)
{
    const DatabaseLocation location = chosenLocation(parser);
    if (location.engine != Engine::Postgres) {
        io.err << "The database " << location.describe()
               << " is a SQLite file, whose desks the server cannot list: only a PostgreSQL database can.\n";
        return 1;
    }
    const OwnConnection connection(location);
    // No line break here: printSessions() goes on with "has ...", so its caller has to write the
    // subject first.
    io.out << "The database " << location.describe() << ' ';
    printSessions(connection.db(), io.out);
    return 0;
}

} // namespace

void printSessions(const QSqlDatabase& db, QTextStream& out)
{
    // Every role sees the application name and the user of every session; only
    // superusers and pg_read_all_stats see the rest of other roles' sessions (where they
    // come from, since when, their kind).
    QSqlQuery query(db);
    // A NULL address means a local socket or a session hidden from this role; the NULL start time
    // tells the two apart. A hidden kind is taken as a client, so such sessions stay in the list
    // while known background processes drop out. This connection's own session is left out by its
    // pid.
    if (!query.exec("SELECT application_name, usename, coalesce(host(client_addr), 'local socket'), "
                    "to_char(backend_start, 'YYYY-MM-DD HH24:MI'), backend_start IS NULL "
                    "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                    "AND coalesce(backend_type, 'client backend') = 'client backend' ORDER BY application_name, pid"))
        throw DbError::fromSql(query.lastError());
    QStringList lines;
    while (query.next()) {
        const QString name = query.value(0).toString();
        const bool hidden = query.value(4).toBool();
        // The arguments are filled in together, so an application name containing "%2" is printed
        // as it is.
        lines << QString("  %1  (user %2, %3)")
                     .arg(name.isEmpty() ? QString("(no application name)") : name, query.value(1).toString(),
                          hidden ? QString("address hidden from this role")
                                 : "from " + query.value(2).toString() + " since " + query.value(3).toString());
    }
    // The query left out this connection, so an empty list means nobody else is connected.
    if (lines.isEmpty()) {
        out << "has no other sessions now: no desk is connected." << Qt::endl;
        return;
    }
    out << "has " << lines.size() << (lines.size() == 1 ? " other session" : " other sessions")
        << " now:\n" << lines.join('\n') << Qt::endl;
}

Command desksCommand()
{
    return {"desks",
            {},
            "list the desks connected to the PostgreSQL database now",
            "Lists the sessions connected now to the configured PostgreSQL database (or the one\n"
            "--postgres names), from the server's pg_stat_activity: each desk by its application\n"
            "name, \"Karvel HOST/USER\" unless its setting names another, with its database user.\n"
            "Close Karvel on every desk listed before a restore.",
            {postgresOption("the configured database")},
            desks};
}

} // namespace AdminCommands
