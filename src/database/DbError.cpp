#include "DbError.h"

namespace {

// SQLite's SQLITE_BUSY and SQLITE_LOCKED (with their extended codes), PostgreSQL's
// deadlock_detected and serialization_failure.
bool isConflictCode(const QString& code)
{
    // PostgreSQL's codes are five-character SQLSTATEs; SQLite's are result codes.
    if (code.size() == 5)
        return code == QLatin1String("40P01") || code == QLatin1String("40001");
    bool isNumber = false;
    const int sqliteCode = code.toInt(&isNumber) & 0xff;
    return isNumber && (sqliteCode == 5 || sqliteCode == 6);
}

} // namespace

DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()) {}

DbError DbError::fromSql(const QSqlError& error)
{
    // The driver text is the engine's own message; fall back to Qt's summary.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    if (!error.driverText().isEmpty() && !text.contains(error.driverText()))
        text = error.driverText() + ": " + text;
    DbError result(text);
    result.m_conflict = isConflictCode(error.nativeErrorCode());
    return result;
}
