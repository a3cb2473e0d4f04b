#pragma once

#include "database/Engine.h"

#include <QString>

// The program's settings, kept in the user's configuration directory
// (Karvel/karvel.conf): where the database is (a folder for SQLite, or a
// PostgreSQL connection) and the operator password, only as its Argon2id hash.
// Each setter writes the file at once, whole or not at all: a write that fails (a
// full disk, a read-only file) throws DbError and leaves the settings as they were.
namespace Settings {

QString filePath();

// Makes the settings file and its folder readable by their owner only (0600 and
// 0700), as every write here leaves them: the file holds the operator password's
// hash. The program does it when it starts, for a file made or opened up by other
// means; what does not exist yet is left to the first write. Throws DbError naming
// what it could not change.
void makePrivate();

// The database start-up opens: the configured PostgreSQL connection when there is
// one, the SQLite database in databaseDir() otherwise. Throws DbError when libpq
// cannot read the stored connection or it carries a password.
DatabaseLocation databaseLocation();
// Points the program at the location; a connection that libpq cannot read or that
// carries a password is refused (DbError) and nothing changes. So is one that reaches
// another machine without verified encryption (ConnectionOptions::requireEncryption)
// unless `allowUnencrypted`, which the settings then keep as allow-unencrypted=yes.
void setDatabaseLocation(const DatabaseLocation& location, bool allowUnencrypted = false);
// Throws DbError when the location's connection reaches another machine without
// verified encryption and the settings do not allow it: start-up's check.
void requireEncryption(const DatabaseLocation& location);

// Whether the settings name a database, a folder or a connection.
bool namesDatabase();

// The configured database directory, or the working directory at start-up.
QString databaseDir();
// The same as setDatabaseLocation with a SQLite folder.
void setDatabaseDir(const QString& directory);

bool hasOperatorPassword();
// Whether the password has at least PasswordHash::kMinimumLength characters that
// are not blanks, as the operator password needs.
bool isLongEnoughOperatorPassword(const QString& password);
void setOperatorPassword(const QString& password);
// Exact comparison through the stored hash; nothing matches when none is set.
bool isOperatorPassword(const QString& typed);

} // namespace Settings
