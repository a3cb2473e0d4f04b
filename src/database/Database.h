#pragma once

#include <QSqlDatabase>
#include <QString>

// The agency's database: one SQLite file inside the database directory.
// Every query of the program runs on the connection opened here.
namespace Database {

QString fileName();
QString filePath(const QString& directory);

// Creates the database in `directory` with the eight tables and the reference
// rows of City and Degree. Refuses to touch an existing database. Throws DbError.
void create(const QString& directory);

// Opens the database of `directory` as the program's connection and checks that
// every table and column exists. Throws DbError naming what is missing.
void open(const QString& directory);
void close();
bool isOpen();

QSqlDatabase connection();

// Reference data that `create` loads: one entry per non-comment line.
QStringList referenceCities();
QStringList referenceDegrees();

} // namespace Database

// Groups statements so that they all take effect or none does. Rolls back unless
// committed, so an exception part-way leaves the database as it was. It keeps the
// connection it began on: the rollback never reaches a connection opened later, and
// never throws, even when the database was closed in the meantime.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_open = false;
};
