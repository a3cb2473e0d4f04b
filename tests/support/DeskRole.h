#pragma once

#include "database/Database.h"
#include "database/DeskRights.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// A login role of its own on the test's PostgreSQL server, with the desks' rights on
// the test's database, dropped with everything granted to it at the end. The server
// is shared by tests that run at once, so its name is the process's and a count's.
class DeskRole
{
public:
    explicit DeskRole(const TestSupport::TestDatabase& database)
        : m_name(QString("karvel_desk_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made()))
    {
        QSqlQuery schema(Database::connection());
        if (!schema.exec("SELECT current_schema()") || !schema.next())
            qFatal("no schema: %s", qPrintable(schema.lastError().text()));
        onServer("CREATE ROLE " + m_name + signInClause());
        // The test's schema stands for the public one, which every role may use.
        onServer("GRANT USAGE ON SCHEMA " + schema.value(0).toString() + " TO " + m_name);
        DeskRights::grant(Database::connection(), m_name);
        m_location = DatabaseLocation::postgres(database.location().conninfo + " user=" + m_name);
    }
    ~DeskRole()
    {
        Database::close();
        onServer("DROP OWNED BY " + m_name);
        onServer("DROP ROLE " + m_name);
    }
    DeskRole(const DeskRole&) = delete;
    DeskRole& operator=(const DeskRole&) = delete;

    const QString& name() const { return m_name; }
    // The database as this role reaches it.
    const DatabaseLocation& location() const { return m_location; }
    // Opens the program's connection as this role.
    void signIn() const { Database::open(m_location); }

    // What lets a test role sign in to the test server as its superuser does: without a
    // password where the server trusts, with the same one where it asks (pg_virtualenv).
    static QString signInClause()
    {
        QString password = qEnvironmentVariable("PGPASSWORD");
        password.replace('\'', "''");
        return password.isEmpty() ? QString(" LOGIN") : " LOGIN PASSWORD '" + password + "'";
    }

    // Runs a statement as the server's superuser, on a connection of its own.
    static void onServer(const QString& statement)
    {
        const QString name = QStringLiteral("desk-role-server");
        {
            QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                           : QSqlDatabase::addDatabase("QPSQL", name);
            QSqlQuery query(db);
            // Dropping a schema lists everything in it otherwise.
            if (!db.isOpen() && db.open())
                query.exec("SET client_min_messages = warning");
            if (!db.isOpen() || !query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
    }

private:
    static int& made()
    {
        static int count = 0;
        return count;
    }

    QString m_name;
    DatabaseLocation m_location;
};
