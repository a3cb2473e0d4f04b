#pragma once

#include <QString>

// Copies between SQLite database files through SQLite's online backup API, on
// connections of its own: the copy is one consistent state of the source even while
// other connections write to it.
namespace SqliteBackup {

// Replaces the content of the database file `target` (an empty file makes a new
// database) with that of `source`, in one transaction of `target`: connections that
// have `target` open read the copy at their next statement, and a copy cut short
// leaves `target` as it was. Throws DbError.
void copy(const QString& source, const QString& target);

} // namespace SqliteBackup
