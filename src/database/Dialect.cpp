/*
 * Builds SQL text only and runs nothing; the expression, FROM clause and order are pasted in
 * unchanged.
 */
#include "Dialect.h"

namespace Dialect {

QString joinedTexts(Engine engine, const QString& expression, const QString& fromWhere, const QString& orderBy,
                    const QString& separator)
{
    // Doubled quotes keep the separator inside one SQL literal: it's becomes 'it''s'.
    const QString literal = "'" + QString(separator).replace('\'', "''") + "'";
    if (engine == Engine::Postgres)
        return "(SELECT string_agg(" + expression + ", " + literal + " ORDER BY " + orderBy + ") " + fromWhere + ")";
    return "(SELECT group_concat(karvel_text, " + literal + ") FROM (SELECT " + expression + " AS karvel_text " +
           fromWhere + " ORDER BY " + orderBy + "))";
}

} // namespace Dialect
