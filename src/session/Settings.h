#pragma once

#include "database/Engine.h"

#include <QString>

// The program's settings, kept in the user's configuration directory
// (Karvel/karvel.conf): where the database is (a folder for SQLite, or a
// PostgreSQL connection) and the operator password, only as its Argon2id hash.
namespace Settings {

QString filePath();

// The database start-up opens: the configured PostgreSQL connection when there is
// one, the SQLite database in databaseDir() otherwise. Throws DbError when the
// stored connection carries a password.
DatabaseLocation databaseLocation();
// Points the program at the location; a connection carrying a password is
// refused (DbError) and nothing changes.
void setDatabaseLocation(const DatabaseLocation& location);

// The configured database directory, or the working directory at start-up.
QString databaseDir();
// The same as setDatabaseLocation with a SQLite folder.
void setDatabaseDir(const QString& directory);

bool hasOperatorPassword();
void setOperatorPassword(const QString& password);
// Exact comparison through the stored hash; nothing matches when none is set.
bool isOperatorPassword(const QString& typed);

} // namespace Settings
