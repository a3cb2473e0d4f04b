#pragma once

#include <QString>

// Copies between SQLite database files through SQLite's online backup API, on
// connections of its own: the copy is one consistent state of the source even while
// other connections write to it.
namespace SqliteBackup {

// Replaces the content of the database file `target` (an empty file makes a new
// database) with that of `source`, in one transaction of `target`: connections that
// have `target` open read the copy at their next statement, and a copy cut short
// leaves `target` as it was. A step that finds either file locked by another desk is
// tried again until it runs, so a desk that keeps writing cannot make it fail. Throws
// DbError.
void copy(const QString& source, const QString& target);

// Whether the file `path` is an SQLite database whose header and schema can be read:
// false for any other content. Throws DbError when the file cannot be opened for
// writing at all.
bool readable(const QString& path);

} // namespace SqliteBackup
