#include "TextOrder.h"

#include "Database.h"

namespace TextOrder {

QString bytewise(const QString& expression)
{
    // PostgreSQL's "C" collation compares bytes, as SQLite's default BINARY does.
    return Database::engine() == Engine::Postgres ? expression + " COLLATE \"C\"" : expression;
}

} // namespace TextOrder
