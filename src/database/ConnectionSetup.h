#pragma once

#include "Engine.h"

#include <QSqlDatabase>

struct pg_conn;

// How a connection to the agency's database is made: shared by the program's own,
// the others a desk opens, and the admin tool's.
namespace ConnectionSetup {

// A connection of the given name to the location; not yet open. Throws DbError.
QSqlDatabase add(const DatabaseLocation& location, const QString& name);
// Opens it, with the session settings every reader relies on. Throws DbError.
void open(QSqlDatabase& db, const DatabaseLocation& location);
// What an open SQLite connection needs before its first statement (functions, waits).
void prepare(QSqlDatabase& db, Engine engine);
// Whether the PostgreSQL server has dropped the connection.
bool lost(const QSqlDatabase& db);
// libpq's own connection behind Qt's driver; null on SQLite or when not connected.
pg_conn* postgresConnection(const QSqlDatabase& db);

} // namespace ConnectionSetup
