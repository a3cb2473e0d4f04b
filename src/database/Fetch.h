#pragma once

#include "Statement.h"

#include <QList>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>

// Statements run on the program's connection. Every failure throws DbError.
namespace Fetch {

// Whether a statement may first open the connection again when the server has dropped
// it. A command may; a read made while painting may not, since connecting can take
// seconds: it fails at once instead, and the view shows what it holds.
enum class Connect { IfLost, AsIs };

// Runs a statement forward-only: its rows, if any, are read once, in order. The
// query is the statement's prepared one (Database::prepared): it stays valid until
// the next statement runs; finish it once read.
QSqlQuery& run(const Statement& statement, Connect connect = Connect::IfLost);

// Runs a statement and hands each row to `take` as it arrives, its cells in order.
// `take` must run no statement itself: PostgreSQL drops the rows still to come of
// a statement when another one runs on the connection.
void forEach(const Statement& statement, const std::function<void(const QVariantList& row)>& take);

// Runs a statement and reads every row it returns, which ends it, so the connection
// is free for the next statement. `columns`, when given, receives the result's
// column names as the database gives them.
QList<QVariantList> rows(const Statement& statement, QStringList* columns = nullptr,
                         Connect connect = Connect::IfLost);

// The names of a statement's result columns as the database gives them. Asked of the
// database once while the statement stays prepared: a list opened again, on PostgreSQL,
// saves a round trip to the server.
QStringList columns(const Statement& statement);

// Sees every statement that runs here, with its bound values, just before it runs:
// for tracing and measuring. The program sets none.
using StatementObserver = std::function<void(const Statement&)>;
void setStatementObserver(StatementObserver observer);

} // namespace Fetch
