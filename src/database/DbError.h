#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

// An error raised by the database (or by a statement or filter the database layer
// cannot run). It ends the command in which it happened; the window layer shows its
// message. The database layer itself never shows anything.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& message);
    static DbError fromSql(const QSqlError& error);

    QString message() const { return QString::fromUtf8(what()); }
    // Another desk's work stood in the way (the file stayed busy, a deadlock, a
    // serialization failure): the same work run again may well succeed.
    bool isConflict() const { return m_conflict; }

private:
    bool m_conflict = false;
};
