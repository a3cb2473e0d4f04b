#include "DatabaseClock.h"

#include "Database.h"
#include "DbError.h"
#include "Fetch.h"

namespace DatabaseClock {
namespace {

// The time now as ISO 8601 UTC text, to the second or the millisecond: the forms of
// Qt::ISODate and Qt::ISODateWithMs, alike on both engines.
QString read(bool milliseconds)
{
    QString expression;
    if (Database::engine() == Engine::Postgres)
        expression = QString("to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS%1\"Z\"')")
                         .arg(milliseconds ? ".MS" : "");
    else
        expression = QString("strftime('%Y-%m-%dT%H:%M:%1Z', 'now')").arg(milliseconds ? "%f" : "%S");
    const QList<QVariantList> rows = Fetch::rows({"SELECT " + expression});
    if (rows.isEmpty() || rows.first().value(0).toString().isEmpty())
        throw DbError("The database did not tell the time.");
    return rows.first().value(0).toString();
}

} // namespace

QString stamp()
{
    return read(false);
}

QDateTime now()
{
    const QDateTime time = QDateTime::fromString(read(true), Qt::ISODateWithMs);
    if (!time.isValid())
        throw DbError("The database did not tell the time.");
    return time;
}

} // namespace DatabaseClock
