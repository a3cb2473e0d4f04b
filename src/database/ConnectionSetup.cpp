#include "ConnectionSetup.h"

#include "ConnectionOptions.h"
#include "Database.h"
#include "DbError.h"
#include "SqliteFunctions.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <libpq-fe.h>

namespace ConnectionSetup {
namespace {

void run(QSqlQuery& query, const QString& text)
{
    if (!query.exec(text))
        throw DbError::fromSql(query.lastError());
}

} // namespace

QSqlDatabase add(const DatabaseLocation& location, const QString& name)
{
    if (location.engine == Engine::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(Database::filePath(location.directory));
        return db;
    }
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        throw DbError("Qt's PostgreSQL driver (QPSQL, Debian package libqt6sql6-psql) is not installed.");
    // Read first, so that a string libpq refuses leaves no connection behind.
    const QString options = ConnectionOptions::forDriver(
        ConnectionOptions::withDeskDefaults(ConnectionOptions::read(location.conninfo)));
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
    // Host, port, database and user come from the connection string or, where it is
    // silent, from libpq's environment; the password from ~/.pgpass or PGPASSWORD.
    db.setConnectOptions(options);
    return db;
}

void open(QSqlDatabase& db, const DatabaseLocation& location)
{
    if (!db.open())
        throw DbError::connectionFailed(location.describe(), db.lastError());
    if (location.engine != Engine::Postgres)
        return;
    // The session's settings, in one round trip:
    // - every list is read in an explicit key order; the first two keep each reading of
    //   a statement on the plan it was measured with: a scan that joins another desk's
    //   scan of the same table midway, or that parallel workers share, changes the order
    //   in which a statement meets its rows, and with it its cost;
    // - every statement is prepared once and run again and again with other values, and
    //   its text already fixes its plan's shape (pages and lookups by key, searches whose
    //   candidates are read by key in a materialized, lateral order), so it is planned
    //   once, not afresh for the values of each of its first five runs (1-5 ms a search).
    QSqlQuery settings(db);
    run(settings, "SELECT set_config('synchronize_seqscans', 'off', false), "
                  "set_config('max_parallel_workers_per_gather', '0', false), "
                  "set_config('plan_cache_mode', 'force_generic_plan', false)");
}

void prepare(QSqlDatabase& db, Engine engine)
{
    if (engine != Engine::Sqlite)
        return;
    installSqliteFunctions(db);
    QSqlQuery pragma(db);
    // 32 MiB of pages instead of SQLite's 2 MiB: the lists that are read again and
    // again (the report reader's after every decision) come from memory.
    run(pragma, "PRAGMA cache_size = -32768");
    // Another desk's write holds the file for a moment: wait for it instead of failing.
    run(pragma, "PRAGMA busy_timeout = 5000");
}

bool lost(const QSqlDatabase& db)
{
    // Qt's driver keeps calling the connection open; libpq knows once a statement has
    // met the loss.
    PGconn* const pg = postgresConnection(db);
    return pg && PQstatus(pg) == CONNECTION_BAD;
}

pg_conn* postgresConnection(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt's driver registers the handle under libpq's struct name.
    const QByteArray type = QByteArray(handle.typeName()).replace(' ', "");
    if (type != "pg_conn*" && type != "PGconn*")
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

} // namespace ConnectionSetup
