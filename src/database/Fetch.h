#pragma once

#include "Statement.h"

#include <QList>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// Statements run on the program's connection. Every failure throws DbError.
namespace Fetch {

// Runs a statement forward-only: its rows, if any, are read once, in order.
QSqlQuery run(const Statement& statement);

// Runs a statement and reads every row it returns, which ends it, so the connection
// is free for the next statement (PostgreSQL drops the rows of an unfinished one).
// `columns`, when given, receives the result's column names as the database gives them.
QList<QVariantList> rows(const Statement& statement, QStringList* columns = nullptr);

} // namespace Fetch
