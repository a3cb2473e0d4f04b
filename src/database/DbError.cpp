#include "DbError.h"

DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()) {}

DbError DbError::fromSql(const QSqlError& error)
{
    // The driver text is the engine's own message; fall back to Qt's summary.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    if (!error.driverText().isEmpty() && !text.contains(error.driverText()))
        text = error.driverText() + ": " + text;
    return DbError(text);
}
