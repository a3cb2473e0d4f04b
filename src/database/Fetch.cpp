#include "Fetch.h"

#include "CommandDeadline.h"
#include "Database.h"
#include "DbError.h"

#include <QSqlError>
#include <QSqlRecord>

namespace Fetch {
namespace {

StatementObserver g_observer;

// Reads every row and ends the statement, so that it holds no lock and the
// connection is free for the next one.
void read(QSqlQuery& query, const std::function<void(const QVariantList&)>& take)
{
    const int count = query.record().count();
    // One row's cells, reused from row to row.
    QVariantList row(count);
    const CommandDeadline deadline(Database::connection());
    while (query.next()) {
        for (int c = 0; c < count; ++c)
            row[c] = query.value(c);
        take(row);
    }
    // A row that fails to arrive ends the loop like the last one; only the error tells.
    const QSqlError error = query.lastError();
    query.finish();
    if (error.isValid())
        throw DbError::fromSql(error);
}

} // namespace

QSqlQuery& run(const Statement& statement, Connect connect)
{
    if (g_observer)
        g_observer(statement);
    if (connect == Connect::IfLost)
        Database::ensureConnected();
    QSqlQuery& query = Database::prepared(statement.text);
    for (int i = 0; i < statement.values.size(); ++i)
        query.bindValue(i, statement.values[i]);
    const bool ran = [&] {
        const CommandDeadline deadline(Database::connection());
        return query.exec();
    }();
    if (!ran) {
        const QSqlError error = query.lastError();
        // Prepared again next time: the table it was prepared for may have changed
        // under it (another desk's upgrade), and a kept failure would fail every run.
        Database::forgetPrepared(statement.text);
        throw DbError::fromSql(error);
    }
    return query;
}

void forEach(const Statement& statement, const std::function<void(const QVariantList&)>& take)
{
    read(run(statement), take);
}

QList<QVariantList> rows(const Statement& statement, QStringList* columns, Connect connect)
{
    QSqlQuery& query = run(statement, connect);
    if (columns) {
        const QSqlRecord record = query.record();
        columns->clear();
        for (int c = 0; c < record.count(); ++c)
            *columns << record.fieldName(c);
    }
    QList<QVariantList> rows;
    read(query, [&rows](const QVariantList& row) { rows << row; });
    return rows;
}

QStringList columns(const Statement& statement)
{
    if (const QStringList* known = Database::keptColumns(statement.text))
        return *known;
    QStringList names;
    rows(statement, &names);
    Database::keepColumns(statement.text, names);
    return names;
}

void setStatementObserver(StatementObserver observer)
{
    g_observer = std::move(observer);
}

} // namespace Fetch
