/*
 * Prints a report on one database and turns what it finds into an exit status. check() opens a
 * connection and runs the Checker's steps in turn; each step writes its findings to the output at
 * once and adds whatever does not match to one shared list. A mismatch therefore does not stop the
 * later steps, and finish() comes last because it prints that list and picks 0 or 1 from it. A
 * missing SQLite file or a failed privilege query ends the run with a DbError instead.
 */
#include "AdminCommand.h"

#include "database/Database.h"
#include "database/DbError.h"
#include "database/DeskRights.h"
#include "database/Schema.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace AdminCommands {
namespace {

// The report of one database, printed as it is read; what does not match is counted.
class Checker
{
public:
    Checker(const QSqlDatabase& db, QTextStream& out) : m_db(db), m_out(out) {}

    void version()
    {
        // A version table that cannot be read, or has no row, counts as version 0 and is compared
        // like any other number, so the report goes on to the tables.
        QSqlQuery query(m_db);
        const int version = query.exec("SELECT \"Version\" FROM " + Schema::versionTable()) && query.next()
                                ? query.value(0).toInt()
                                : 0;
        m_out << "Schema version: " << version << " (this program's: " << Schema::kVersion << ")\n";
        if (version != Schema::kVersion)
            fault(version < Schema::kVersion ? "an older schema: the owner brings it up to date with karvel-admin upgrade"
                                             : "made by a newer Karvel");
    }

    void tables()
    {
        m_out << "Tables:\n";
        for (const Schema::Table& table : Schema::tables()) {
            // LIMIT 0 fetches no rows, yet the result still describes the table's columns, which
            // is all the comparison below needs. When the select fails, the table gets one fault
            // and its columns and rows are passed over.
            QSqlQuery query(m_db);
            if (!query.exec("SELECT * FROM " + Schema::sqlName(table.name) + " LIMIT 0")) {
                m_out << "  " << table.name << ": missing\n";
                fault("the table " + table.name + " is missing");
                continue;
            }
            const QSqlRecord record = query.record();
            QStringList missing;
            for (const Schema::Column& column : table.columns)
                if (record.indexOf(column.name) < 0)
                    missing << column.name;
            // The query object is used again here; `record` is a copy taken before, so the column
            // names outlive it. A count that cannot be read shows as -1.
            query.exec("SELECT count(*) FROM " + Schema::sqlName(table.name));
            const qint64 rows = query.next() ? query.value(0).toLongLong() : -1;
            // With 5 expected columns of which 2 are missing this prints "3 of 5 columns". Columns
            // the database has beyond the expected ones are not looked at.
            m_out << "  " << table.name << ": " << table.columns.size() - missing.size() << " of "
                  << table.columns.size() << " columns, " << rows << (rows == 1 ? " row\n" : " rows\n");
            for (const QString& column : std::as_const(missing))
                fault("the table " + table.name + " has no column " + column);
        }
    }

    // Each role with the desks' rights holds exactly them: no more (TRUNCATE, a
    // rewrite of the decision history), no less.
    void grants()
    {
        const QStringList roles = DeskRights::holders(m_db);
        if (roles.isEmpty()) {
            m_out << "Desks' rights: held by no role\n";
            fault("no role holds the desks' rights: karvel-admin grant-desk ROLE");
            return;
        }
        for (const QString& role : roles) {
            QStringList wrong;
            for (const Schema::Table& table : Schema::tables())
                wrong += differences(role, table.name);
            wrong += differences(role, Schema::versionTable());
            m_out << "Desks' rights of " << role << ": " << (wrong.isEmpty() ? "as a desk needs" : wrong.join("; "))
                  << "\n";
            // One fault per role, however many privileges differ; the line printed above names
            // each of them.
            if (!wrong.isEmpty())
                fault("the role " + role + " does not hold exactly the desks' rights");
        }
    }

    // Returns the command's exit status: 0 when no step added a fault, otherwise 1 after listing
    // them.
    int finish()
    {
        if (m_faults.isEmpty()) {
            m_out << "The database is sound for Karvel." << Qt::endl;
            return 0;
        }
        m_out << "Not in order:\n  " << m_faults.join("\n  ") << Qt::endl;
        return 1;
    }

private:
    // Compares the privileges granted to `role` by name on `table` with those a desk needs, in
    // both directions. If SELECT and INSERT are needed and SELECT and TRUNCATE are held, the
    // result is "lacks INSERT" and "has TRUNCATE". Grants to PUBLIC or to a role it is a member of
    // do not count, since the join matches the grantee itself.
    QStringList differences(const QString& role, const QString& table)
    {
        QSqlQuery query(m_db);
        query.prepare("SELECT a.privilege_type FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a JOIN "
                      "pg_roles r ON r.oid = a.grantee WHERE c.oid = to_regclass(?) AND r.rolname = ?");
        // to_regclass gives NULL for an unknown table instead of an error, so such a table yields
        // no rows and every needed privilege is reported as lacking.
        query.addBindValue(table.toLower());
        query.addBindValue(role);
        if (!query.exec())
            throw DbError::fromSql(query.lastError());
        QStringList held;
        while (query.next())
            held << query.value(0).toString();
        const QStringList needed = Schema::deskPrivileges(table);
        QStringList wrong;
        for (const QString& privilege : needed)
            if (!held.contains(privilege))
                wrong << table + " lacks " + privilege;
        for (const QString& privilege : std::as_const(held))
            if (!needed.contains(privilege))
                wrong << table + " has " + privilege;
        return wrong;
    }

    void fault(const QString& what) { m_faults << what; }

    // A copied QSqlDatabase still refers to the same connection, and the stream is held by
    // reference, so both must outlive the Checker; check() declares the connection first for that
    // reason.
    const QSqlDatabase m_db;
    QTextStream& m_out;
    QStringList m_faults;
};

int check(const QCommandLineParser& parser, Streams& io)
{
    const DatabaseLocation location = chosenLocation(parser);
    // SQLite would make an empty file where none is.
    if (location.engine == Engine::Sqlite && !QFileInfo::exists(Database::filePath(location.directory)))
        throw DbError("No database found at " + Database::filePath(location.directory) + ".");
    const OwnConnection connection(location);
    io.out << "Database: " << location.describe() << "\n";
    Checker checker(connection.db(), io.out);
    checker.version();
    checker.tables();
    // The grants are read from PostgreSQL's own catalogs, and SQLite has no roles to ask about.
    if (location.engine == Engine::Postgres)
        checker.grants();
    return checker.finish();
}

} // namespace

Command checkCommand()
{
    return {"check",
            {},
            "report the database's schema, tables, rows and desks' rights",
            "Reads the configured database (or the one --postgres names, such as a restored copy\n"
            "before it is put in use) and reports its schema version, each table with its columns\n"
            "and rows, and on PostgreSQL which roles hold the desks' rights and whether they hold\n"
            "exactly those. Changes nothing. Exits with 1 when something is not in order.",
            {postgresOption("the configured database")},
            check};
}

} // namespace AdminCommands
