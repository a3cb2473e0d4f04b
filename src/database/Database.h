#pragma once

#include "Engine.h"

class Connection;

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

// The agency's database: one SQLite file inside the database directory, or a
// PostgreSQL database that several desks share. Every query of the program runs
// on the connection opened here.
namespace Database {

QString fileName();
QString filePath(const QString& directory);

// Creates the database with the eight tables and the reference rows of City and
// Degree: a new SQLite file in the directory (a directory it has to create is
// readable by its owner only), or the tables in an empty PostgreSQL database.
// Refuses to touch an existing database. Throws DbError.
void create(const DatabaseLocation& location);
void create(const QString& directory);

// Opens the database as the program's connection, checks that every table and
// column exists and brings an older schema up to date. Throws DbError naming what
// is missing or why the connection failed.
void open(const DatabaseLocation& location);
void open(const QString& directory);
// The engine of the open connection.
Engine engine();

// Checks, reading only, that the SQLite file at `path` holds a Karvel database that
// open() accepts: sound (PRAGMA integrity_check), of a schema version up to the
// current one (an older one is brought up to date when opened), with every table and
// column of its version. Throws DbError saying what is wrong.
void checkFile(const QString& path);

// After rows were written with keys of their own, new rows get keys after the
// largest (SQLite's AUTOINCREMENT does so by itself). Throws DbError.
void continueKeysAfterLargest();
void close();
bool isOpen();

// Opens the program's connection again when the PostgreSQL server has dropped it (a
// restart, a stop, a network cut) and no transaction is open. The statement that met
// the loss has already failed with its error; the next one runs on the new
// connection. Throws DbError when the server cannot be reached yet.
void ensureConnected();

QSqlDatabase connection();

// Another connection to the program's database under `name`, prepared like the
// program's own: for work that must not share its session (listening for other
// desks' changes, a long export). Close it with closeAnotherConnection. Throws DbError.
QSqlDatabase openAnotherConnection(const QString& name);
void closeAnotherConnection(const QString& name);

// Runs `work` as one transaction on the program's connection: begun, committed, and
// rolled back when `work` throws. When another desk's work got in the way (the file
// stayed busy, a deadlock, a serialization failure, a busy COMMIT included), the whole
// unit runs again, a few times at most, so `work` must be safe to repeat. On commit the
// other desks hear that the data changed. Every write of the program goes through here.
void transact(const std::function<void()>& work);

// The program's connection. Throws DbError when the database is not open.
Connection& program();
std::weak_ptr<Connection> programHandle();

// The statement prepared on the program's connection, ready to bind and run. Kept
// by its text for the next run, so that a list re-reading by key on every move
// prepares its statement once (a PostgreSQL server then skips two round trips per
// read). The query stays valid until the next call; finish it once read.
QSqlQuery& prepared(const QString& text);
// Drops a kept statement whose run failed, so the next run prepares it afresh.
void forgetPrepared(const QString& text);
// The result's column names of a kept statement, once noted by `keepColumns`; null
// otherwise. They are forgotten with the statement and whenever a statement fails.
const QStringList* keptColumns(const QString& text);
void keepColumns(const QString& text, const QStringList& names);

// Reference data that `create` loads: one entry per non-comment line.
QStringList referenceCities();
QStringList referenceDegrees();

} // namespace Database

// Groups statements on the program's connection so that they all take effect or none
// does: the building block of Database::transact, for the few places that must see a
// transaction fail part-way. Rolls back unless committed, and never throws while
// rolling back, even when the connection was lost in the meantime.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    // Closing the database ends the connection, and with it the transaction.
    std::weak_ptr<Connection> m_connection;
};
