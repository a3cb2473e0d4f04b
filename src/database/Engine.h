#pragma once

#include <QString>

// The database engines Karvel runs on. SQLite keeps one desk's database in a file;
// PostgreSQL serves the desks of an agency that share one database.
enum class Engine {
    Sqlite,
    Postgres,
};

// Where the agency's database is: a folder holding the SQLite file, or a PostgreSQL
// connection in libpq's terms ("host=... dbname=... user=...", "service=NAME" or
// "postgresql://host:port/dbname?user=..."). Passwords never travel here: libpq
// reads them from ~/.pgpass or PGPASSWORD.
struct DatabaseLocation {
    Engine engine = Engine::Sqlite;
    QString directory; // SQLite
    QString conninfo;  // PostgreSQL

    static DatabaseLocation sqlite(const QString& directory) { return {Engine::Sqlite, directory, {}}; }
    static DatabaseLocation postgres(const QString& conninfo) { return {Engine::Postgres, {}, conninfo}; }

    // For messages: the SQLite file, or the PostgreSQL connection.
    QString describe() const;
    // Throws DbError when libpq cannot read the connection string, and when it carries
    // a password: it would sit in the settings file, the shell history and the
    // process list.
    void refusePassword() const;
};
