/*
 * Builds the insert in one walk over the row, so that names, marks and values stay in step: two
 * pairs give two names, "?, ?" and two values.
 */
#include "InsertStatement.h"

#include "database/Schema.h"

#include <QStringList>

Statement insertStatement(const QString& table, const std::vector<std::pair<QString, QVariant>>& row)
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const auto& [column, value] : row) {
        columns << Schema::sqlName(column);
        marks << QStringLiteral("?");
        values << value;
    }
    return Statement("insert into " + table + " (" + columns.join(", ") + ") values (" + marks.join(", ") + ");",
                     values);
}
