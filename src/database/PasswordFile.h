#pragma once

#include <QString>

// libpq's password file. libpq skips one that its group or the world may read and
// says so only on stderr, so the desk checks the mode itself to explain the refusal.
namespace PasswordFile {

// The file libpq reads: the one PGPASSFILE names, otherwise ~/.pgpass.
QString path();

// Whether `path` is a file that its group or the world may read, write or run.
bool isOpenToOthers(const QString& path);

} // namespace PasswordFile
