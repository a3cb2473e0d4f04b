#pragma once

#include <QString>

// The program's two settings, kept in the user's configuration directory
// (Karvel/karvel.conf): the database directory and the operator password, the
// latter only as its Argon2id hash.
namespace Settings {

QString filePath();

// The configured database directory, or the working directory at start-up.
QString databaseDir();
void setDatabaseDir(const QString& directory);

bool hasOperatorPassword();
void setOperatorPassword(const QString& password);
// Exact comparison through the stored hash; nothing matches when none is set.
bool isOperatorPassword(const QString& typed);

} // namespace Settings
