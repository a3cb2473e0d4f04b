#include "Fetch.h"

#include "Database.h"
#include "DbError.h"

#include <QSqlRecord>

namespace Fetch {
namespace {

void read(QSqlQuery& query, const std::function<void(const QVariantList&)>& take)
{
    const int count = query.record().count();
    // One row's cells, reused from row to row.
    QVariantList row(count);
    while (query.next()) {
        for (int c = 0; c < count; ++c)
            row[c] = query.value(c);
        take(row);
    }
    // A row that fails to arrive ends the loop like the last one; only the error tells.
    if (query.lastError().isValid())
        throw DbError::fromSql(query.lastError());
}

} // namespace

QSqlQuery run(const Statement& statement)
{
    Database::ensureConnected();
    QSqlQuery query(Database::connection());
    // Rows are read once, in order: the driver need not keep them for scrolling back.
    query.setForwardOnly(true);
    if (!query.prepare(statement.text))
        throw DbError::fromSql(query.lastError());
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
    if (!query.exec())
        throw DbError::fromSql(query.lastError());
    return query;
}

void forEach(const Statement& statement, const std::function<void(const QVariantList&)>& take)
{
    QSqlQuery query = run(statement);
    read(query, take);
}

QList<QVariantList> rows(const Statement& statement, QStringList* columns)
{
    QSqlQuery query = run(statement);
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

} // namespace Fetch
