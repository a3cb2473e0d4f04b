#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

// An error raised by the database (or by a statement or filter the database layer
// cannot run). It ends the command in which it happened; the window layer shows it.
// The database layer itself never shows anything.
class DbError : public std::runtime_error
{
public:
    // What happened, as far as the operator can do something about it. Each kind but
    // Other has one sentence that says what to do (ErrorTexts).
    enum class Kind {
        Other,
        ServerStopped,
        ConnectionLost,
        Timeout,
        PermissionDenied,
        DiskFull,
        Busy,
        NewerDatabase,
        NoPassword,
        PasswordFileOpen,
        WrongPassword,
        CertificateRejected,
        UnknownHost,
        AddressRefused,
    };

    explicit DbError(const QString& message, Kind kind = Kind::Other);
    static DbError fromSql(const QSqlError& error);
    // A connection to `where` that could not be made.
    static DbError connectionFailed(const QString& where, const QSqlError& error);

    // The whole story in the database's own words.
    QString message() const { return QString::fromUtf8(what()); }
    Kind kind() const { return m_kind; }
    // What the operator reads: the kind's sentence, or the message itself when the
    // failure is none of the known kinds.
    QString operatorText() const;
    // The database's own words beneath the sentence; empty when the message is shown itself.
    QString details() const;
    // Another desk's work stood in the way (the file stayed busy, a deadlock, a
    // serialization failure): the same work run again may well succeed.
    bool isConflict() const { return m_conflict; }

private:
    Kind m_kind = Kind::Other;
    bool m_conflict = false;
};
