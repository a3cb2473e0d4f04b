#include "Database.h"

#include "Connection.h"
#include "ConnectionOptions.h"
#include "ConnectionSetup.h"
#include "DbError.h"
#include "DeskRights.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>
#include <memory>

namespace Database {
namespace {

const QString kConnection = QStringLiteral("karvel");
const QString kCreateConnection = QStringLiteral("karvel-create");
const QString kCheckConnection = QStringLiteral("karvel-check");
// An advisory lock's key of PostgreSQL, held while the schema is brought up to date.
constexpr qint64 kUpgradeLock = 0x4b617276656c; // "Karvel"

std::shared_ptr<Connection> s_program;
// Others that a desk opened beside its own, by name.
std::map<QString, std::unique_ptr<Connection>> s_others;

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

int schemaVersion(const QSqlDatabase& db)
{
    // A database of the first version has no table that records it. Asked without a
    // failing statement, which would end a PostgreSQL transaction that reads it.
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    QSqlQuery query(db);
    run(query, postgres ? "SELECT to_regclass('" + Schema::versionTable().toLower() + "') IS NOT NULL"
                        : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
                              Schema::versionTable() + "'");
    if (!query.next() || !query.value(0).toBool())
        return 0;
    run(query, "SELECT \"Version\" FROM " + Schema::versionTable());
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
                          .arg(Schema::kVersion),
                      DbError::Kind::NewerDatabase);
}

// Brings the database to the current schema, one version at a time, each step whole
// or not at all. Desks that start at once on an older database queue on the upgrade
// lock, and each reads the version again under it, so every step runs once.
void upgrade(Connection& connection, const QString& path, int version)
{
    refuseNewer(path, version);
    while (version < Schema::kVersion) {
        connection.transact([&] {
            QSqlDatabase db = connection.db();
            QSqlQuery query(db);
            // Another desk's step may take long on a large agency: wait for it whole.
            if (connection.engine() == Engine::Postgres) {
                run(query, "SET LOCAL lock_timeout = 0");
                run(query, "SELECT pg_advisory_xact_lock(" + QString::number(kUpgradeLock) + ")");
                // An advisory lock leaves the session's catalog cache as it was, so it could
                // still miss the version table that the desk before us has just made; taking
                // a table's lock makes the session read the other sessions' committed changes.
                run(query, "LOCK TABLE " + Schema::sqlName(Schema::tables().front().name) + " IN ACCESS SHARE MODE");
            }
            version = schemaVersion(db);
            refuseNewer(path, version);
            if (version >= Schema::kVersion)
                return;
            // A desk's role may change no table; it waits for the owner, said in plain words.
            if (connection.engine() == Engine::Postgres && !DeskRights::signedInAsOwner(db))
                throw DbError(QString("The database %1 has schema %2 and this Karvel needs %3, which only the "
                                      "owner of its tables may bring it to: run karvel-admin upgrade as the "
                                      "owner.")
                                  .arg(path)
                                  .arg(version)
                                  .arg(Schema::kVersion));
            for (const QString& statement : Schema::upgrade(version, connection.engine()))
                run(query, statement);
            // The desks keep their rights: on what the step added too.
            if (connection.engine() == Engine::Postgres)
                for (const QString& role : DeskRights::holders(db))
                    for (const QString& statement : Schema::deskGrants(role, version + 1))
                        run(query, statement);
        });
        const int reached = schemaVersion(connection.db());
        if (reached <= version && reached < Schema::kVersion)
            throw DbError(
                QString("The upgrade of %1 from schema %2 did not take effect.").arg(path).arg(version));
        version = reached;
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
        OwnConnection own(ConnectionSetup::add(location, kCreateConnection));
        QSqlDatabase& db = own.db;
        ConnectionSetup::open(db, location);
        // The schema's steps count the running figures with the program's own functions.
        ConnectionSetup::prepare(db, location.engine);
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
        s_program = std::make_shared<Connection>(kConnection, location);
        const int version = schemaVersion(s_program->db());
        verify(s_program->db(), location.describe(), version);
        upgrade(*s_program, location.describe(), version);
    } catch (...) {
        close();
        throw;
    }
}

Engine engine()
{
    return s_program ? s_program->engine() : Engine::Sqlite;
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
    if (engine() != Engine::Postgres)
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
    s_others.clear();
    s_program.reset();
}

std::weak_ptr<Connection> programHandle()
{
    program();
    return s_program;
}

Connection& program()
{
    if (!s_program)
        throw DbError("The database is not open.");
    return *s_program;
}

void ensureConnected()
{
    if (s_program)
        s_program->ensureConnected();
}

bool isOpen()
{
    return s_program && s_program->isOpen();
}

QSqlDatabase connection()
{
    return program().db();
}

QSqlDatabase openAnotherConnection(const QString& name)
{
    closeAnotherConnection(name);
    auto& other = s_others[name];
    try {
        other = std::make_unique<Connection>(name, program().location());
    } catch (...) {
        s_others.erase(name);
        throw;
    }
    return other->db();
}

void closeAnotherConnection(const QString& name)
{
    s_others.erase(name);
}

void transact(const std::function<void()>& work)
{
    program().transact(work);
}

QSqlQuery& prepared(const QString& text)
{
    return program().prepared(text);
}

void forgetPrepared(const QString& text)
{
    if (s_program)
        s_program->forget(text);
}

const QStringList* keptColumns(const QString& text)
{
    return program().keptColumns(text);
}

void keepColumns(const QString& text, const QStringList& names)
{
    program().keepColumns(text, names);
}

} // namespace Database

QString DatabaseLocation::describe() const
{
    return engine == Engine::Sqlite ? Database::filePath(directory) : "PostgreSQL (" + conninfo + ")";
}

void DatabaseLocation::refusePassword() const
{
    if (engine == Engine::Postgres)
        ConnectionOptions::read(conninfo);
}

Transaction::Transaction() : m_connection(Database::programHandle())
{
    Database::program().begin();
}

Transaction::~Transaction()
{
    if (const auto connection = m_connection.lock())
        connection->rollback();
}

void Transaction::commit()
{
    const auto connection = m_connection.lock();
    if (!connection)
        throw DbError("The database was closed before the transaction ended.");
    connection->commit();
}
