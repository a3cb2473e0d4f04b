#include "Tally.h"

#include <functional>
#include <vector>

namespace Tally {
namespace {

// Whether a row counts, for a row of Employee, Job or Employer named `row` (NEW, OLD
// or a transition table). NULL counts as no.
QString waiting(const QString& row)
{
    return QString("%1.Found = FALSE AND %1.Job <> '' AND coalesce(%1.\"Password\", '') <> 'out'").arg(row);
}

QString liveEmployer(const QString& row)
{
    return QString("coalesce(%1.\"Password\", '') <> 'out'").arg(row);
}

QString openJob(const QString& row)
{
    return QString("%1.Requests > 0 AND %1.Location <> '' AND EXISTS (SELECT 1 FROM Employer WHERE "
                   "Employer.ID = %1.EmployerID AND %2)")
        .arg(row, liveEmployer("Employer"));
}

// Adds the (label, change) rows of `changes` to a tally, creating a label's row on its
// first count. Rows come in label order, so that two writers take the rows' locks in
// the same order.
QString addTo(const QString& tally, const QString& label, const QString& changes)
{
    return QString("INSERT INTO %1 (%2, Amount) %3 ORDER BY 1 "
                   "ON CONFLICT (%2) DO UPDATE SET Amount = %1.Amount + excluded.Amount")
        .arg(tally, label, changes);
}

// SQLite: one row's change at a time, from NEW and OLD.
QString waitingChange(const QString& row, int sign)
{
    return addTo("WaitingTally", "Job",
                 QString("SELECT %1.Job, %2 WHERE %3").arg(row).arg(sign).arg(waiting(row)));
}

QString jobChange(const QString& row, int sign)
{
    return addTo("OpenTally", "City",
                 QString("SELECT %1.Location, %2 * %1.Requests WHERE %3").arg(row).arg(sign).arg(openJob(row)));
}

QStringList sqliteTriggers()
{
    struct Watched {
        QString table;
        QString columns; // the columns an update must touch to move the tally
        std::function<QString(const QString&, int)> change;
    };
    // SQLite names the row NEW or OLD; the employer's jobs are joined from a one-row select.
    const auto employerChange = [](const QString& row, int sign) {
        return addTo("OpenTally", "City",
                     QString("SELECT Job.Location, %2 * sum(Job.Requests) FROM Job WHERE Job.EmployerID = %1.ID "
                             "AND Job.Requests > 0 AND Job.Location <> '' AND %3 GROUP BY Job.Location")
                         .arg(row)
                         .arg(sign)
                         .arg(liveEmployer(row)));
    };
    const std::vector<Watched> watched = {
        {"Employee", "Found, \"Password\", Job", waitingChange},
        {"Job", "EmployerID, Requests, Location", jobChange},
        {"Employer", "ID, \"Password\"", employerChange},
    };
    QStringList statements;
    for (const Watched& w : watched) {
        const QString name = w.table + "_Tally_";
        statements << "CREATE TRIGGER " + name + "Insert AFTER INSERT ON " + w.table + " BEGIN " +
                          w.change("NEW", 1) + "; END"
                   << "CREATE TRIGGER " + name + "Delete AFTER DELETE ON " + w.table + " BEGIN " +
                          w.change("OLD", -1) + "; END"
                   << "CREATE TRIGGER " + name + "Update AFTER UPDATE OF " + w.columns + " ON " + w.table +
                          " BEGIN " + w.change("OLD", -1) + "; " + w.change("NEW", 1) + "; END";
    }
    return statements;
}

QStringList postgresTriggers()
{
    // One statement's rows at a time, from its transition tables: a bulk insert moves
    // each label's row once.
    struct Watched {
        QString table;
        QString tally;
        QString label;
        std::function<QString(const QString&, int)> changes; // (label, change) rows of a transition table
    };
    const std::vector<Watched> watched = {
        {"Employee", "WaitingTally", "Job",
         [](const QString& rows, int sign) {
             return QString("SELECT %1.Job, %2 FROM %1 WHERE %3").arg(rows).arg(sign).arg(waiting(rows));
         }},
        {"Job", "OpenTally", "City",
         [](const QString& rows, int sign) {
             return QString("SELECT %1.Location, %2 * %1.Requests FROM %1 WHERE %3")
                 .arg(rows)
                 .arg(sign)
                 .arg(openJob(rows));
         }},
        {"Employer", "OpenTally", "City",
         [](const QString& rows, int sign) {
             return QString("SELECT Job.Location, %2 * Job.Requests FROM %1 JOIN Job ON Job.EmployerID = %1.ID "
                            "WHERE Job.Requests > 0 AND Job.Location <> '' AND %3")
                 .arg(rows)
                 .arg(sign)
                 .arg(liveEmployer(rows));
         }},
    };
    QStringList statements;
    for (const Watched& w : watched) {
        const QString function = "karvel_tally_" + w.table.toLower();
        const auto summed = [&](const QString& changes) {
            return addTo(w.tally, w.label,
                         "SELECT Label, sum(Change) FROM (" + changes +
                             ") AS Changes (Label, Change) GROUP BY Label HAVING sum(Change) <> 0");
        };
        statements << "CREATE OR REPLACE FUNCTION " + function +
                          "() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
                          "  IF TG_OP = 'INSERT' THEN\n    " +
                          summed(w.changes("Added", 1)) +
                          ";\n  ELSIF TG_OP = 'DELETE' THEN\n    " + summed(w.changes("Removed", -1)) +
                          ";\n  ELSE\n    " +
                          summed(w.changes("Removed", -1) + " UNION ALL " + w.changes("Added", 1)) +
                          ";\n  END IF;\n  RETURN NULL;\nEND\n$$";
        const QString trigger = "CREATE TRIGGER " + w.table + "_Tally_";
        const QString each = " FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()";
        statements << trigger + "Insert AFTER INSERT ON " + w.table + " REFERENCING NEW TABLE AS Added" + each
                   << trigger + "Delete AFTER DELETE ON " + w.table + " REFERENCING OLD TABLE AS Removed" + each
                   << trigger + "Update AFTER UPDATE ON " + w.table +
                          " REFERENCING OLD TABLE AS Removed NEW TABLE AS Added" + each;
    }
    return statements;
}

} // namespace

QStringList triggers(Engine engine)
{
    return engine == Engine::Postgres ? postgresTriggers() : sqliteTriggers();
}

QStringList pause(Engine engine)
{
    QStringList statements;
    for (const QString table : {"Employee", "Job", "Employer"})
        for (const QString event : {"Insert", "Delete", "Update"})
            statements << "DROP TRIGGER " + table + "_Tally_" + event +
                              (engine == Engine::Postgres ? " ON " + table : QString());
    return statements;
}

QStringList resume(Engine engine)
{
    return triggers(engine) + recount();
}

QStringList recount()
{
    return {
        "DELETE FROM WaitingTally",
        "INSERT INTO WaitingTally (Job, Amount) SELECT Employee.Job, count(*) FROM Employee WHERE " +
            waiting("Employee") + " GROUP BY Employee.Job",
        "DELETE FROM OpenTally",
        "INSERT INTO OpenTally (City, Amount) SELECT Job.Location, sum(Job.Requests) FROM Job WHERE " + openJob("Job") +
            " GROUP BY Job.Location",
    };
}

} // namespace Tally
