#include "Fetch.h"

#include "Database.h"
#include "DbError.h"

#include <QSqlRecord>

namespace Fetch {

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

QList<QVariantList> rows(const Statement& statement, QStringList* columns)
{
    QSqlQuery query = run(statement);
    const QSqlRecord record = query.record();
    if (columns) {
        columns->clear();
        for (int c = 0; c < record.count(); ++c)
            *columns << record.fieldName(c);
    }
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int c = 0; c < record.count(); ++c)
            row << query.value(c);
        rows << std::move(row);
    }
    // A row that fails to arrive ends the loop like the last one; only the error tells.
    if (query.lastError().isValid())
        throw DbError::fromSql(query.lastError());
    return rows;
}

} // namespace Fetch
