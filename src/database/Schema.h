#pragma once

#include "Engine.h"

#include <QString>
#include <QStringList>
#include <vector>

// The one definition of the agency's eight tables. The DDL, the check at start-up
// and the administration tool all derive from it.
namespace Schema {

enum class ColumnType {
    Key,      // auto-numbered key, assigned by the database
    Integer,  // 32-bit signed
    SmallInt, // 16-bit signed
    Boolean,  // true or false
    Text,     // any length, stored whole
};

struct Column {
    QString name;
    ColumnType type;
    int since = 0; // the schema version that added the column
};

struct Table {
    QString name;
    std::vector<Column> columns;
    int since = 0; // the schema version that added the table
    // A key of several columns, when the table has one: its rows are kept in that order
    // (on SQLite without a row ID of their own).
    QStringList keyColumns = {};
};

const std::vector<Table>& tables();
const Table* findTable(const QString& name);
// The table's key that the database assigns, or nullptr.
const Column* generatedKey(const QString& table);

// Statements that create the tables, columns and indexes of the first version;
// `upgrade` brings them to the current one. The tables follow the same rules on every
// engine: 32- and 16-bit integers, true/false flags, texts stored whole, keys the
// database assigns and never reuses.
QStringList ddl(Engine engine);

// What an insert that writes its own keys adds after its column list.
QString explicitKeys(Engine engine);

// The schema's version: a database records the version it was brought to in the
// table `SchemaVersion`; a database without it is of version 0.
constexpr int kVersion = 8;
QString versionTable();

// The statements that bring a database of version `from` to version `from + 1`.
QStringList upgrade(int from, Engine engine);

// What the desks' role may do with a table: read and change the agency's records,
// add to the decision history but never rewrite it, and only read the schema's
// version. Nothing for a table that is not the program's.
QStringList deskPrivileges(const QString& table);

// The PostgreSQL statements that give `role` the desks' rights on what `version`
// added (version 0: the first tables): the privileges above on its tables, and the
// use of its tables' key sequences.
QStringList deskGrants(const QString& role, int version);

// A name as an SQL identifier: "First Name" -> "\"First Name\"".
QString quoted(const QString& identifier);

// A table's or column's name as every statement writes it: plain names bare, names
// with other characters or that are words of the language quoted. The tables are
// created with the same spelling, so that PostgreSQL, which folds bare names to
// lower case, finds them by either.
QString sqlName(const QString& name);

} // namespace Schema
