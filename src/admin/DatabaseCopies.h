#pragma once

#include <QString>

// Backups of the SQLite database as files of their own, and their return in its place.
// Every file made here is readable by its owner only: it holds the agency's records
// and its accounts' password hashes.
namespace DatabaseCopies {

// Writes a consistent copy of the database file `database`, taken while desks may be
// writing to it, as `file`. An existing `file` is refused unless `replace`; a copy cut
// short leaves no `file` behind. Throws DbError.
void backup(const QString& database, const QString& file, bool replace);

// Puts the Karvel database `file` (see Database::checkFile) in place of the database
// file `database`, and returns where the replaced database is kept (empty when there
// was none): beside it as DATABASE.replaced-<UTC time>.
// A readable database is copied there first; then the backup's content replaces its
// content in one transaction, so desks that have it open read the restored records at
// their next statement instead of writing on into a file that is no longer in place.
// A file that is no readable database cannot be copied: it takes the new name itself
// and the restored database takes its place, with its group and mode.
// On failure nothing is replaced and no kept copy is left behind; the DbError says so.
QString restore(const QString& file, const QString& database);

} // namespace DatabaseCopies
