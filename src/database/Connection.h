#pragma once

#include "Engine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <list>
#include <optional>

// One connection to the agency's database and what belongs to it: where it goes, the
// statements prepared on it, and whether a transaction is open on it. The program's
// connection is one value of this kind; a listener's or an export's is another.
class Connection
{
public:
    // Adds the connection under `name` and opens it. Throws DbError; nothing is left
    // behind then.
    Connection(const QString& name, const DatabaseLocation& location);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // On PostgreSQL, the channel on which every committed unit of work is announced, as
    // an expression the server evaluates: one channel per schema, so that agencies kept
    // in schemas of one database do not hear each other's work.
    static QString changeChannel();

    QSqlDatabase db() const { return m_db; }
    const QString& name() const { return m_name; }
    Engine engine() const { return m_location.engine; }
    const DatabaseLocation& location() const { return m_location; }
    bool isOpen() const { return m_db.isOpen(); }

    // The statement prepared on this connection, ready to bind and run. Kept by its
    // text for the next run, so that one text serves every page and every key. The
    // query stays valid until the next call; finish it once read.
    QSqlQuery& prepared(const QString& text);
    // Drops a kept statement: one whose run failed may stand for a table that has
    // changed since, so it is prepared afresh next time.
    void forget(const QString& text);
    // The names of a kept statement's result columns, once `keepColumns` has noted
    // them right after the statement ran; null otherwise. They go with the statement,
    // and with any failure.
    const QStringList* keptColumns(const QString& text);
    void keepColumns(const QString& text, const QStringList& names);

    // Opens the connection again when the PostgreSQL server has dropped it (a
    // restart, a stop, a network cut) and no transaction is open. Throws DbError
    // when the server cannot be reached yet.
    void ensureConnected();

    // Runs `work` as one transaction; see Database::transact.
    void transact(const std::function<void()>& work);
    bool inTransaction() const { return m_inTransaction; }

    // Used by the RAII Transaction in Database.h.
    void begin();
    void commit();
    void rollback();

private:
    void dropStatementsOfAnOlderSchema();
    void endTransaction();

    struct PreparedStatement {
        QString text;
        QSqlQuery query;
        std::optional<QStringList> columns;
    };
    std::list<PreparedStatement>::iterator kept(const QString& text);

    QString m_name;
    DatabaseLocation m_location;
    QSqlDatabase m_db;
    std::list<PreparedStatement> m_prepared; // the most recently used first
    QStringList m_forgetAtEnd; // failed inside a transaction, which must end before they can be dropped
    qint64 m_schemaVersion = -1;            // SQLite: of the file when the kept statements were prepared
    std::optional<QSqlQuery> m_schemaVersionQuery; // SQLite: asks the file's schema version
    bool m_inTransaction = false;
};
