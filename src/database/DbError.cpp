/*
 * Turns Qt's SQL errors into DbError values. fromSql builds the text, lets ErrorTexts pick the
 * kind and marks conflicts worth repeating; connectionFailed builds on it and adds the place. The
 * kind then decides what operatorText and details return.
 */
#include "DbError.h"

#include "ErrorTexts.h"
#include "PasswordFile.h"

DbError::DbError(const QString& message, Kind kind) : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

DbError DbError::fromSql(const QSqlError& error)
{
    // The driver text is the engine's own message; fall back to Qt's summary.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    // The prefix is added before classification, so ErrorTexts also searches the driver's words
    // when there is no code.
    if (!error.driverText().isEmpty() && !text.contains(error.driverText()))
        text = error.driverText() + ": " + text;
    const QString code = error.nativeErrorCode();
    DbError result(text, ErrorTexts::classify(code, text));
    // A lock wait that ran out has already waited as long as a desk should.
    result.m_conflict = result.m_kind == Kind::Busy && code != QLatin1String("55P03");
    return result;
}

DbError DbError::connectionFailed(const QString& where, const QSqlError& error)
{
    const DbError cause = fromSql(error);
    QString message = QString("Cannot connect to the database %1: %2").arg(where, cause.message());
    Kind kind = cause.kind();
    if (kind == Kind::NoPassword) {
        const QString file = PasswordFile::path();
        if (PasswordFile::isOpenToOthers(file)) {
            kind = Kind::PasswordFileOpen;
            message +=
                QString("\nThe password file %1 has group or world access; libpq ignores it.").arg(file);
        }
    }
    // A fresh error, not a copy of the cause, so isConflict() is false for a failed connection
    // even when its kind is Busy.
    return DbError(message, kind);
}

QString DbError::operatorText() const
{
    return m_kind == Kind::Other ? message() : ErrorTexts::sentence(m_kind);
}

QString DbError::details() const
{
    return m_kind == Kind::Other ? QString() : message();
}
