#include "Database.h"

#include "DbError.h"
#include "Schema.h"
#include "SqliteFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace Database {
namespace {

const QString kConnection = QStringLiteral("karvel");
const QString kCreateConnection = QStringLiteral("karvel-create");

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

void verify(const QSqlDatabase& db, const QString& path)
{
    const QStringList present = db.tables();
    for (const Schema::Table& table : Schema::tables()) {
        const bool found = std::any_of(present.begin(), present.end(), [&](const QString& name) {
            return name.compare(table.name, Qt::CaseInsensitive) == 0;
        });
        if (!found)
            throw DbError(QString("The database %1 has no table %2.").arg(path, table.name));
        const QSqlRecord record = db.record(table.name);
        for (const Schema::Column& column : table.columns)
            if (record.indexOf(column.name) < 0)
                throw DbError(
                    QString("The table %1 in %2 has no column %3.").arg(table.name, path, column.name));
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
    const QString path = filePath(directory);
    if (QFileInfo::exists(path))
        throw DbError("A database already exists at " + path + "; it was left untouched.");
    if (!QDir().mkpath(directory))
        throw DbError("Cannot create the directory " + directory);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kCreateConnection);
        db.setDatabaseName(path);
        if (!db.open())
            throw DbError::fromSql(db.lastError());
        try {
            QSqlQuery query(db);
            run(query, "BEGIN");
            for (const QString& statement : Schema::sqliteDdl())
                run(query, statement);
            fill(db);
            run(query, "COMMIT");
        } catch (...) {
            db.close();
            QFile::remove(path);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kCreateConnection);
}

void open(const QString& directory)
{
    close();
    const QString path = filePath(directory);
    if (!QFileInfo::exists(path))
        throw DbError("No database found at " + path + ".");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kConnection);
        db.setDatabaseName(path);
        if (!db.open()) {
            const DbError error = DbError::fromSql(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kConnection);
            throw error;
        }
    }
    try {
        QSqlDatabase db = connection();
        installSqliteFunctions(db);
        // 32 MiB of pages instead of SQLite's 2 MiB: the lists that are read again and
        // again (the report reader's after every decision) come from memory.
        QSqlQuery pragma(db);
        run(pragma, "PRAGMA cache_size = -32768");
        verify(db, path);
    } catch (...) {
        close();
        throw;
    }
}

void close()
{
    if (!QSqlDatabase::contains(kConnection))
        return;
    QSqlDatabase::database(kConnection, false).close();
    QSqlDatabase::removeDatabase(kConnection);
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

} // namespace Database

Transaction::Transaction()
    : m_db(Database::connection())
{
    if (!m_db.transaction())
        throw DbError::fromSql(m_db.lastError());
    m_open = true;
}

Transaction::~Transaction()
{
    // A failed rollback has nothing left to undo: a closed connection has dropped
    // the transaction with it.
    if (m_open)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw DbError::fromSql(m_db.lastError());
    m_open = false;
}
