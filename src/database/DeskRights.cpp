/*
 * Reads from a PostgreSQL server's catalogs who holds rights on the program's tables, and makes
 * and equips the desks' role. The holders are not stored separately: they are read back from the
 * INSERT privileges on one table, so that table has to stay among those granted. grant needs an
 * existing role, so makeGroupRole comes first where the role may be missing.
 */
#include "DeskRights.h"

#include "DbError.h"
#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace DeskRights {
namespace {

// The table whose privileges tell who holds the desks' rights: the first one, there
// since the first version.
QString rightsTable()
{
    return Schema::tables().front().name.toLower();
}

// The returned query has run and stands before its first row, so callers call next() before
// reading a value.
QSqlQuery run(const QSqlDatabase& db, const QString& text, const QVariantList& values = {})
{
    QSqlQuery query(db);
    // PostgreSQL prepares only statements that read or change rows, not grants.
    if (values.isEmpty() ? query.exec(text) : query.prepare(text)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (values.isEmpty() || query.exec())
            return query;
    }
    throw DbError::fromSql(query.lastError());
}

bool roleExists(const QSqlDatabase& db, const QString& role)
{
    return run(db, "SELECT 1 FROM pg_roles WHERE rolname = ?", {role}).next();
}

} // namespace

QString defaultRole()
{
    return QStringLiteral("karvel_desk");
}

QStringList holders(const QSqlDatabase& db)
{
    // The join with pg_roles drops grants to PUBLIC, whose grantee is 0 and names no role. A table
    // that is missing or has no explicit grants yields an empty list.
    QSqlQuery query = run(db,
                          "SELECT DISTINCT r.rolname FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a "
                          "JOIN pg_roles r ON r.oid = a.grantee WHERE c.oid = to_regclass(?) "
                          "AND a.privilege_type = 'INSERT' AND a.grantee <> c.relowner ORDER BY 1",
                          {rightsTable()});
    QStringList roles;
    while (query.next())
        roles << query.value(0).toString();
    return roles;
}

void grant(const QSqlDatabase& db, const QString& role)
{
    if (!roleExists(db, role))
        throw DbError(QString("The server has no role %1; create it first (createuser --no-login %1 for a "
                              "group, createuser --pwprompt %1 for one desk). Nothing was granted.")
                          .arg(role));
    QSqlDatabase connection = db;
    if (!connection.transaction())
        throw DbError::fromSql(connection.lastError());
    try {
        // Runs the grants of each schema version, 0 to kVersion inclusive. PostgreSQL undoes GRANT
        // on rollback, so a failure midway leaves nothing granted.
        for (int version = 0; version <= Schema::kVersion; ++version)
            for (const QString& statement : Schema::deskGrants(role, version))
                run(db, statement);
    } catch (...) {
        connection.rollback();
        throw;
    }
    if (!connection.commit())
        throw DbError::fromSql(connection.lastError());
}

RoleMade makeGroupRole(const QSqlDatabase& db, const QString& role)
{
    if (roleExists(db, role))
        return RoleMade::Existed;
    QSqlQuery allowed = run(db, "SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user");
    if (!allowed.next() || !allowed.value(0).toBool())
        return RoleMade::NotAllowed;
    // Runs without the helper because a failure may still mean that the role exists. Call this
    // outside a transaction: after an error PostgreSQL refuses further statements until rollback,
    // the check below included.
    QSqlQuery create(db);
    if (create.exec("CREATE ROLE " + Schema::quoted(role) + " NOLOGIN"))
        return RoleMade::Created;
    // Another administrator's init made it in the meantime.
    if (roleExists(db, role))
        return RoleMade::Existed;
    throw DbError::fromSql(create.lastError());
}

bool signedInAsOwner(const QSqlDatabase& db)
{
    // A member that inherits the owner's rights counts as the owner. Without the table no row
    // comes back and the answer is false.
    QSqlQuery query = run(db,
                          "SELECT r.rolsuper OR pg_has_role(current_user, c.relowner, 'USAGE') FROM pg_roles r, "
                          "pg_class c WHERE r.rolname = current_user AND c.oid = to_regclass(?)",
                          {rightsTable()});
    return query.next() && query.value(0).toBool();
}

} // namespace DeskRights
