#include "Connection.h"

#include "CommandDeadline.h"
#include "ConnectionSetup.h"
#include "DbError.h"

#include <algorithm>
#include <utility>

namespace {

// Statements prepared ahead of their next run: the program's lists and decisions use
// a few dozen texts, every page and key bound as values.
constexpr size_t kPreparedKept = 48;

// SQLite has already waited its busy timeout, PostgreSQL has picked this desk as a
// deadlock's victim: a few more tries settle any real contention.
constexpr int kTries = 4;

void run(QSqlDatabase& db, const QString& text)
{
    QSqlQuery query(db);
    const CommandDeadline deadline(db);
    if (!query.exec(text))
        throw DbError::fromSql(query.lastError());
}

// A lock another desk holds ends the wait with the server's own error before the
// command's deadline cuts the connection.
void limitLockWaits(QSqlDatabase& db, Engine engine)
{
    const auto limit = CommandDeadline::limit();
    if (engine == Engine::Postgres && limit.count() > 0)
        run(db, "SET lock_timeout = " + QString::number(std::max<qint64>(limit.count() * 4 / 5, 1)));
}

} // namespace

QString Connection::changeChannel()
{
    // A digest keeps the name within the server's 63 bytes, whatever the schema's name.
    return QStringLiteral("'karvel_changes_' || md5(coalesce(current_schema(), ''))");
}

Connection::Connection(const QString& name, const DatabaseLocation& location)
    : m_name(name), m_location(location)
{
    try {
        m_db = ConnectionSetup::add(location, name);
        ConnectionSetup::open(m_db, location);
        ConnectionSetup::prepare(m_db, location.engine);
        limitLockWaits(m_db, location.engine);
    } catch (...) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
}

Connection::~Connection()
{
    m_prepared.clear();
    m_schemaVersionQuery.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// Qt's SQLite driver keeps the shape of a statement's result from its preparing: a
// statement that SQLite prepares again by itself after another desk changed the
// table's columns would be read with the old shape. Kept statements go with the
// schema they were prepared on.
void Connection::dropStatementsOfAnOlderSchema()
{
    // Asked before every statement: prepared once, not parsed on every move of a list.
    if (!m_schemaVersionQuery) {
        m_schemaVersionQuery.emplace(m_db);
        m_schemaVersionQuery->setForwardOnly(true);
        if (!m_schemaVersionQuery->prepare(QStringLiteral("PRAGMA schema_version"))) {
            const DbError error = DbError::fromSql(m_schemaVersionQuery->lastError());
            m_schemaVersionQuery.reset();
            throw error;
        }
    }
    QSqlQuery& asked = *m_schemaVersionQuery;
    if (!asked.exec() || !asked.next())
        throw DbError::fromSql(asked.lastError());
    const qint64 version = asked.value(0).toLongLong();
    asked.finish();
    if (version == m_schemaVersion)
        return;
    m_prepared.clear();
    m_schemaVersion = version;
    // A statement that reads the schema makes SQLite load the changed one, so that
    // the statements prepared next have the tables' present shape.
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        throw DbError::fromSql(query.lastError());
}

// The kept statement of `text`, made the most recently used; end() when none is kept.
std::list<Connection::PreparedStatement>::iterator Connection::kept(const QString& text)
{
    if (m_location.engine == Engine::Sqlite)
        dropStatementsOfAnOlderSchema();
    const auto found =
        std::find_if(m_prepared.begin(), m_prepared.end(),
                     [&](const PreparedStatement& statement) { return statement.text == text; });
    if (found == m_prepared.end())
        return found;
    m_prepared.splice(m_prepared.begin(), m_prepared, found);
    return m_prepared.begin();
}

QSqlQuery& Connection::prepared(const QString& text)
{
    if (const auto found = kept(text); found != m_prepared.end())
        return found->query;
    QSqlQuery query(m_db);
    // Rows are read once, in order: the driver need not keep them for scrolling back.
    query.setForwardOnly(true);
    if (!query.prepare(text))
        throw DbError::fromSql(query.lastError());
    m_prepared.push_front({text, std::move(query), std::nullopt});
    if (m_prepared.size() > kPreparedKept)
        m_prepared.pop_back();
    return m_prepared.front().query;
}

const QStringList* Connection::keptColumns(const QString& text)
{
    const auto found = kept(text);
    return found != m_prepared.end() && found->columns ? &*found->columns : nullptr;
}

void Connection::keepColumns(const QString& text, const QStringList& names)
{
    // The statement has just run, so it is the most recently used: no search, and no
    // second look at SQLite's schema version.
    if (!m_prepared.empty() && m_prepared.front().text == text)
        m_prepared.front().columns = names;
}

void Connection::forget(const QString& text)
{
    // PostgreSQL refuses to drop a statement inside a failed transaction.
    if (m_inTransaction) {
        m_forgetAtEnd << text;
        return;
    }
    m_prepared.remove_if([&](const PreparedStatement& statement) { return statement.text == text; });
    // The failed statement may have been built on column names that have changed
    // since (another desk's upgrade): every list asks for them again.
    for (PreparedStatement& statement : m_prepared)
        statement.columns.reset();
}

void Connection::ensureConnected()
{
    // Inside a transaction a new connection would run the rest of its statements on
    // their own: the transaction fails whole instead, and the next command connects again.
    if (m_location.engine != Engine::Postgres || m_inTransaction)
        return;
    if (m_db.isOpen() && !ConnectionSetup::lost(m_db))
        return;
    // Statements prepared on the lost connection are gone with it.
    m_prepared.clear();
    m_db.close();
    ConnectionSetup::open(m_db, m_location);
    limitLockWaits(m_db, m_location.engine);
}

void Connection::begin()
{
    ensureConnected();
    // On SQLite the file's write lock is taken at once, so two desks on one file queue
    // up instead of each holding a read lock that the other's write waits for.
    run(m_db,
        m_location.engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_inTransaction = true;
}

void Connection::commit()
{
    // Run as a statement, not through the driver's commit, so that a busy SQLite file
    // reports its own code and counts as a conflict. A failed COMMIT leaves the
    // transaction open on SQLite: the rollback that follows ends it.
    run(m_db, QStringLiteral("COMMIT"));
    endTransaction();
}

void Connection::endTransaction()
{
    m_inTransaction = false;
    for (const QString& text : std::exchange(m_forgetAtEnd, {}))
        forget(text);
}

void Connection::rollback()
{
    // A failed rollback has nothing left to undo: a closed connection has dropped the
    // transaction with it.
    if (!m_inTransaction)
        return;
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
    endTransaction();
}

void Connection::transact(const std::function<void()>& work)
{
    // A unit inside a unit belongs to the outer one, which commits or retries it whole.
    if (m_inTransaction) {
        work();
        return;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            begin();
            try {
                work();
                // Other desks hear of the change once it is committed, never before,
                // and never when it is rolled back.
                if (m_location.engine == Engine::Postgres)
                    run(m_db, "SELECT pg_notify(" + changeChannel() + ", '')");
                commit();
            } catch (...) {
                rollback();
                throw;
            }
            return;
        } catch (const DbError& error) {
            if (!error.isConflict() || attempt == kTries)
                throw;
        }
    }
}
