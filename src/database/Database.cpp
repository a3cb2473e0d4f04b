#include "Database.h"

#include "DbError.h"
#include "Schema.h"
#include "SqliteFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <libpq-fe.h>
#include <list>

namespace Database {
namespace {

const QString kConnection = QStringLiteral("karvel");
const QString kCreateConnection = QStringLiteral("karvel-create");
const QString kCheckConnection = QStringLiteral("karvel-check");
Engine s_engine = Engine::Sqlite;
DatabaseLocation s_location; // of the program's connection, to open it again

// The prepared statements of the program's connection, the most recently used first.
struct PreparedStatement {
    QString text;
    QSqlQuery query;
};
std::list<PreparedStatement> s_prepared;
constexpr size_t kPreparedKept = 48;
int s_openTransactions = 0;  // on the program's connection

// A connection of its own for one piece of work, closed and removed on every way
// out. Queries on it are declared after it, so they end before it does.
struct OwnConnection {
    explicit OwnConnection(QSqlDatabase connection) : db(std::move(connection)) {}
    ~OwnConnection()
    {
        const QString name = db.connectionName();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    QSqlDatabase db;
};

void run(QSqlQuery& query, const QString& text)
{
    if (!query.exec(text))
        throw DbError::fromSql(query.lastError());
}

QStringList readListResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DbError("Cannot read the reference list " + path);
    QStringList entries;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            entries << line;
    }
    return entries;
}

void fill(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.prepare("INSERT INTO City (Name) VALUES (?)"))
        throw DbError::fromSql(query.lastError());
    for (const QString& city : referenceCities()) {
        query.addBindValue(city);
        if (!query.exec())
            throw DbError::fromSql(query.lastError());
    }
    if (!query.prepare("INSERT INTO Degree (ID, Title) VALUES (?, ?)"))
        throw DbError::fromSql(query.lastError());
    int id = 0;
    for (const QString& title : referenceDegrees()) {
        query.addBindValue(++id);
        query.addBindValue(title);
        if (!query.exec())
            throw DbError::fromSql(query.lastError());
    }
}

// Every table and column of the database's version is there: read through a
// statement, which finds the tables as every other statement does on either engine.
void verify(const QSqlDatabase& db, const QString& where, int version)
{
    for (const Schema::Table& table : Schema::tables()) {
        if (table.since > version)
            continue;
        QSqlQuery query(db);
        if (!query.exec("SELECT * FROM " + Schema::sqlName(table.name) + " LIMIT 0"))
            throw DbError(QString("The database %1 has no table %2.").arg(where, table.name));
        const QSqlRecord record = query.record();
        for (const Schema::Column& column : table.columns)
            if (column.since <= version && record.indexOf(column.name) < 0)
                throw DbError(
                    QString("The table %1 in %2 has no column %3.").arg(table.name, where, column.name));
    }
}

bool holdsKarvelTables(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    return query.exec("SELECT * FROM " + Schema::sqlName(Schema::tables().front().name) + " LIMIT 0");
}

// A connection of the given name to the location; not yet open.
QSqlDatabase addConnection(const DatabaseLocation& location, const QString& name)
{
    if (location.engine == Engine::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(filePath(location.directory));
        return db;
    }
    if (!QSqlDatabase::isDriverAvailable("QPSQL"))
        throw DbError("Qt's PostgreSQL driver (QPSQL, Debian package libqt6sql6-psql) is not installed.");
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
    // Host, port, database and user come from the connection string or, where it is
    // silent, from libpq's environment; the password from ~/.pgpass or PGPASSWORD.
    db.setConnectOptions(location.conninfo);
    return db;
}

void openConnection(QSqlDatabase& db, const DatabaseLocation& location)
{
    if (!db.open())
        throw DbError(QString("Cannot connect to the database %1: %2")
                          .arg(location.describe(), DbError::fromSql(db.lastError()).message()));
    if (location.engine != Engine::Postgres)
        return;
    // Search results are read a page at a time in the order their statement gives,
    // so each reading must see the rows in the same order. A scan that joins another
    // desk's scan of the same table midway, or that parallel workers share, would
    // hand out the rows in a different order each time.
    QSqlQuery settings(db);
    run(settings, "SET synchronize_seqscans = off");
    run(settings, "SET max_parallel_workers_per_gather = 0");
}

void prepareConnection(QSqlDatabase& db, Engine engine)
{
    if (engine != Engine::Sqlite)
        return;
    installSqliteFunctions(db);
    QSqlQuery pragma(db);
    // 32 MiB of pages instead of SQLite's 2 MiB: the lists that are read again and
    // again (the report reader's after every decision) come from memory.
    run(pragma, "PRAGMA cache_size = -32768");
    // Another desk's write holds the file for a moment: wait for it instead of failing.
    run(pragma, "PRAGMA busy_timeout = 5000");
}

// Whether the PostgreSQL server has dropped the connection. Qt's driver keeps calling
// it open; libpq knows once a statement has met the loss.
bool connectionLost(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0)
        return false;
    PGconn* const pg = *static_cast<PGconn* const*>(handle.constData());
    return pg && PQstatus(pg) == CONNECTION_BAD;
}

int schemaVersion(const QSqlDatabase& db)
{
    // A database of the first version has no table that records it.
    QSqlQuery query(db);
    if (!query.exec("SELECT \"Version\" FROM " + Schema::versionTable()))
        return 0;
    return query.next() ? query.value(0).toInt() : 0;
}

void createTables(QSqlDatabase& db, Engine engine)
{
    QSqlQuery query(db);
    for (const QString& statement : Schema::ddl(engine))
        run(query, statement);
    fill(db);
    for (int from = 0; from < Schema::kVersion; ++from)
        for (const QString& statement : Schema::upgrade(from, engine))
            run(query, statement);
}

// A database of a later version is refused, never misread.
void refuseNewer(const QString& path, int version)
{
    if (version > Schema::kVersion)
        throw DbError(QString("The database %1 was made by a newer version of Karvel (schema %2; this program "
                              "knows %3).")
                          .arg(path)
                          .arg(version)
                          .arg(Schema::kVersion));
}

// Brings the database to the current schema, one version at a time, each step
// whole or not at all.
void upgrade(QSqlDatabase& db, Engine engine, const QString& path, int version)
{
    refuseNewer(path, version);
    for (int from = version; from < Schema::kVersion; ++from) {
        if (!db.transaction())
            throw DbError::fromSql(db.lastError());
        try {
            QSqlQuery query(db);
            for (const QString& statement : Schema::upgrade(from, engine))
                run(query, statement);
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit())
            throw DbError::fromSql(db.lastError());
    }
}

} // namespace

QString fileName()
{
    return QStringLiteral("karvel.db");
}

QString filePath(const QString& directory)
{
    return QDir(directory).filePath(fileName());
}

QStringList referenceCities()
{
    return readListResource(":/karvel/data/cities.txt");
}

QStringList referenceDegrees()
{
    return readListResource(":/karvel/data/degrees.txt");
}

void create(const QString& directory)
{
    create(DatabaseLocation::sqlite(directory));
}

void create(const DatabaseLocation& location)
{
    const bool sqlite = location.engine == Engine::Sqlite;
    const QString path = sqlite ? filePath(location.directory) : QString();
    if (sqlite) {
        if (QFileInfo::exists(path))
            throw DbError("A database already exists at " + path + "; it was left untouched.");
        // A folder made here is its owner's alone; sharing it with the desk users'
        // group is a deliberate step of the administrator.
        const QString& directory = location.directory;
        const bool newFolder = !QFileInfo::exists(directory);
        if (!QDir().mkpath(directory) ||
            (newFolder &&
             !QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
            throw DbError("Cannot create the directory " + directory);
    }
    try {
        OwnConnection own(addConnection(location, kCreateConnection));
        QSqlDatabase& db = own.db;
        openConnection(db, location);
        if (!sqlite && holdsKarvelTables(db))
            throw DbError("The database " + location.describe() +
                          " already holds Karvel's tables; it was left untouched.");
        if (!db.transaction())
            throw DbError::fromSql(db.lastError());
        try {
            createTables(db, location.engine);
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit())
            throw DbError::fromSql(db.lastError());
    } catch (...) {
        if (sqlite)
            QFile::remove(path);
        throw;
    }
}

void open(const QString& directory)
{
    open(DatabaseLocation::sqlite(directory));
}

void open(const DatabaseLocation& location)
{
    close();
    if (location.engine == Engine::Sqlite && !QFileInfo::exists(filePath(location.directory)))
        throw DbError("No database found at " + filePath(location.directory) + ".");
    try {
        QSqlDatabase db = addConnection(location, kConnection);
        openConnection(db, location);
        prepareConnection(db, location.engine);
        const int version = schemaVersion(db);
        verify(db, location.describe(), version);
        upgrade(db, location.engine, location.describe(), version);
        s_engine = location.engine;
        s_location = location;
    } catch (...) {
        close();
        throw;
    }
}

Engine engine()
{
    return s_engine;
}

void checkFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw DbError("There is no file " + path + ".");
    OwnConnection own(QSqlDatabase::addDatabase("QSQLITE", kCheckConnection));
    QSqlDatabase& db = own.db;
    db.setDatabaseName(path);
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (!db.open())
        throw DbError(QString("Cannot open %1: %2").arg(path, DbError::fromSql(db.lastError()).message()));
    QSqlQuery check(db);
    if (!check.exec("PRAGMA integrity_check") || !check.next())
        throw DbError(
            QString("%1 is not a sound SQLite database: %2.").arg(path, check.lastError().databaseText()));
    if (const QString verdict = check.value(0).toString(); verdict != "ok")
        throw DbError(QString("%1 is not a sound SQLite database: %2").arg(path, verdict));
    const int version = schemaVersion(db);
    refuseNewer(path, version);
    verify(db, path, version);
}

void continueKeysAfterLargest()
{
    if (s_engine != Engine::Postgres)
        return;
    QSqlQuery query(connection());
    for (const Schema::Table& table : Schema::tables())
        for (const Schema::Column& column : table.columns)
            if (column.type == Schema::ColumnType::Key)
                run(query, QString("SELECT setval(pg_get_serial_sequence('%1', '%2'), coalesce(max(%3), 0) + 1, "
                                   "false) FROM %4")
                               .arg(table.name.toLower(), column.name.toLower(), Schema::sqlName(column.name),
                                    Schema::sqlName(table.name)));
}

void close()
{
    s_prepared.clear();
    if (!QSqlDatabase::contains(kConnection))
        return;
    QSqlDatabase::database(kConnection, false).close();
    QSqlDatabase::removeDatabase(kConnection);
}

void ensureConnected()
{
    // Inside a transaction a new connection would run the rest of its statements
    // on their own: the transaction fails whole instead, and the next command
    // connects again.
    if (s_engine != Engine::Postgres || s_openTransactions > 0 || !QSqlDatabase::contains(kConnection))
        return;
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    if (db.isOpen() && !connectionLost(db))
        return;
    // Statements prepared on the lost connection are gone with it.
    s_prepared.clear();
    db.close();
    openConnection(db, s_location);
}

bool isOpen()
{
    return QSqlDatabase::contains(kConnection) && QSqlDatabase::database(kConnection, false).isOpen();
}

QSqlDatabase connection()
{
    if (!QSqlDatabase::contains(kConnection))
        throw DbError("The database is not open.");
    return QSqlDatabase::database(kConnection, false);
}

DatabaseLocation location()
{
    return s_location;
}

QSqlDatabase openAnotherConnection(const QString& name)
{
    QSqlDatabase db = addConnection(s_location, name);
    try {
        openConnection(db, s_location);
        prepareConnection(db, s_location.engine);
    } catch (...) {
        db = QSqlDatabase();
        closeAnotherConnection(name);
        throw;
    }
    return db;
}

void closeAnotherConnection(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

void transact(const std::function<void()>& work)
{
    retryOnConflict([&] {
        Transaction transaction;
        work();
        transaction.commit();
    });
}

QSqlQuery& prepared(const QString& text)
{
    const auto found = std::find_if(s_prepared.begin(), s_prepared.end(),
                                    [&](const PreparedStatement& statement) { return statement.text == text; });
    if (found != s_prepared.end()) {
        s_prepared.splice(s_prepared.begin(), s_prepared, found);
        return s_prepared.front().query;
    }
    QSqlQuery query(connection());
    // Rows are read once, in order: the driver need not keep them for scrolling back.
    query.setForwardOnly(true);
    if (!query.prepare(text))
        throw DbError::fromSql(query.lastError());
    s_prepared.push_front({text, std::move(query)});
    if (s_prepared.size() > kPreparedKept)
        s_prepared.pop_back();
    return s_prepared.front().query;
}

} // namespace Database

QString DatabaseLocation::describe() const
{
    return engine == Engine::Sqlite ? Database::filePath(directory) : "PostgreSQL (" + conninfo + ")";
}

void DatabaseLocation::refusePassword() const
{
    // A "password=" keyword, or a URI with "user:password@".
    static const QRegularExpression password(R"((^|[\s?&])password\s*=|^postgres(ql)?://[^/@]*:[^/@]*@)",
                                             QRegularExpression::CaseInsensitiveOption);
    if (engine == Engine::Postgres && password.match(conninfo).hasMatch())
        throw DbError("The connection string holds a password, which Karvel never keeps. Remove it and put the "
                      "password in ~/.pgpass (readable by its owner only) or in PGPASSWORD.");
}

Transaction::Transaction()
    // A connection the server dropped is made again first, so the transaction
    // begins, and ends, on the live one.
    : m_db((Database::ensureConnected(), Database::connection()))
{
    if (Database::engine() == Engine::Sqlite) {
        QSqlQuery begin(m_db);
        if (!begin.exec("BEGIN IMMEDIATE"))
            throw DbError::fromSql(begin.lastError());
    } else if (!m_db.transaction()) {
        throw DbError::fromSql(m_db.lastError());
    }
    m_open = true;
    ++Database::s_openTransactions;
}

Transaction::~Transaction()
{
    // A failed rollback has nothing left to undo: a closed connection has dropped
    // the transaction with it.
    if (m_open) {
        m_db.rollback();
        --Database::s_openTransactions;
    }
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw DbError::fromSql(m_db.lastError());
    m_open = false;
    --Database::s_openTransactions;
}

void retryOnConflict(const std::function<void()>& unitOfWork)
{
    // SQLite has already waited its busy timeout, PostgreSQL has picked this desk
    // as a deadlock's victim: a few more tries settle any real contention.
    constexpr int kTries = 4;
    for (int attempt = 1;; ++attempt) {
        try {
            unitOfWork();
            return;
        } catch (const DbError& error) {
            if (!error.isConflict() || attempt == kTries)
                throw;
        }
    }
}
