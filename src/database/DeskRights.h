#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The two roles of a shared PostgreSQL database: the owner makes and upgrades the
// tables; the desks' role reads and changes the records and adds to the decision
// history, and can neither change the tables nor empty them nor rewrite that history
// (Schema::deskPrivileges). All of it asks the server; nothing here holds for SQLite.
namespace DeskRights {

// The desks' group role that init makes and grants to.
QString defaultRole();

// The roles besides the owner that hold the desks' rights, by name: the ones an
// upgrade grants its new tables to.
QStringList holders(const QSqlDatabase& db);

// Gives `role`, which must exist, the desks' rights on every table and sequence of
// the current schema, all or none. Throws DbError.
void grant(const QSqlDatabase& db, const QString& role);

enum class RoleMade { Existed, Created, NotAllowed };
// Makes `role` as a group role that cannot sign in, unless it exists; NotAllowed
// when the signed-in role may not create roles. Throws DbError.
RoleMade makeGroupRole(const QSqlDatabase& db, const QString& role);

// Whether the connection's role owns the tables or is a superuser: a desk signed in so
// could drop every table.
bool signedInAsOwner(const QSqlDatabase& db);

} // namespace DeskRights
