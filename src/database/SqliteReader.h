#pragma once

#include "ResultSet.h"
#include "Statement.h"

#include <memory>

struct sqlite3;

// Reads result sets straight through SQLite's C interface, the UTF-8 of each cell
// going into the result set's pools without a QVariant or a UTF-16 copy per cell.
// It takes only what the Qt driver would run the same way; for anything else (an
// unusual bound value, several statements in one text, a statement that does not
// prepare) it returns nullptr and the caller reads through QSqlQuery, which gives
// the driver's own result or error.
namespace SqliteReader {

// Every row of the statement. Throws DbError when a row cannot be fetched.
std::unique_ptr<ResultSet> read(sqlite3* db, const Statement& statement);

// The rows of the statement whose integer column `column` (named as a filter names
// it) equals `value`, selected by the database so that it can use its keys and
// indexes; the rows keep the statement's order and its column names. nullptr when
// the column is not a declared integer column of the result.
std::unique_ptr<ResultSet> readWhereEquals(sqlite3* db, const Statement& statement, const QString& column,
                                           qint64 value);

} // namespace SqliteReader
