#include "Tally.h"

#include "DecisionFigures.h"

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

// The positions 1 to n of a label of n columns ("City, Job, EmployeeID").
QString positions(const QString& label)
{
    QStringList numbers;
    for (qsizetype n = 1; n <= label.count(',') + 1; ++n)
        numbers << QString::number(n);
    return numbers.join(", ");
}

// Adds the (label, change) rows of `changes`, whose columns are named as the tally's, to
// a tally, creating a label's row on its first count, and then removes the rows of those
// labels that came to nothing, so that a tally holds only what counts. Rows come in
// label order, so that two writers take the rows' locks in the same order.
QString addTo(const QString& tally, const QString& label, const QString& changes)
{
    return QString("INSERT INTO %1 (%2, Amount) %3 ORDER BY %4 "
                   "ON CONFLICT (%2) DO UPDATE SET Amount = %1.Amount + excluded.Amount; "
                   "DELETE FROM %1 WHERE Amount = 0 AND (%2) IN (SELECT %2 FROM (%3) AS Changes)")
        .arg(tally, label, changes, positions(label));
}

// Where the rows a trigger sees come from: SQLite names one row NEW or OLD, PostgreSQL
// a statement's rows as a transition table, read as a table.
enum class Rows { OneRow, Table };

// A table whose writes move a tally, and the (label, change) rows that its rows named
// `row` move, each counted with `sign`. A label may be of several columns.
struct Watched {
    QString table;
    QString tally;
    QString label;
    QString columns; // the columns an update must touch to move the tally (SQLite)
    std::function<QString(const QString& row, Rows rows, int sign)> changes;
};

QString from(const QString& row, Rows rows)
{
    return rows == Rows::Table ? " FROM " + row : QString();
}

// The rows of `table` that belong to the watched rows named `row` (`on` relates them),
// up to a WHERE ready for one more condition: joined to a transition table, or picked
// out for the one row SQLite names.
QString alongside(const QString& row, Rows rows, const QString& table, const QString& on)
{
    return rows == Rows::Table ? " FROM " + row + " JOIN " + table + " ON " + on + " WHERE "
                               : " FROM " + table + " WHERE " + on + " AND ";
}

// A waiting job seeker's city rows, once each, with his requested job; NULL as '' so
// that the label's columns are unique.
QString waitingCities(const QString& cities, const QString& seekers, int sign, const QString& rowsFrom)
{
    return QString("SELECT coalesce(%1.City, '') AS City, coalesce(%2.Job, '') AS Job, %1.EmployeeID AS EmployeeID, "
                   "%3 AS Change")
               .arg(cities, seekers)
               .arg(sign) +
           rowsFrom + seekers + ".Found = FALSE";
}

const std::vector<Watched>& watched()
{
    static const std::vector<Watched> tables = {
        {"Employee", "WaitingTally", "Job", "Found, \"Password\", Job",
         [](const QString& row, Rows rows, int sign) {
             return QString("SELECT %1.Job AS Job, %2 AS Change%3 WHERE %4")
                 .arg(row)
                 .arg(sign)
                 .arg(from(row, rows), waiting(row));
         }},
        {"Employee", "ListTally", "List", "Found",
         [](const QString& row, Rows rows, int sign) {
             return QString("SELECT '%1' AS List, %2 AS Change%3 WHERE %4.Found = FALSE")
                 .arg(kUnplacedList)
                 .arg(sign)
                 .arg(from(row, rows), row);
         }},
        {"Employee", "WaitingCityTally", kWaitingCityLabel, "ID, Found, Job",
         [](const QString& row, Rows rows, int sign) {
             return waitingCities("Employee_City", row, sign,
                                  alongside(row, rows, "Employee_City", "Employee_City.EmployeeID = " + row + ".ID"));
         }},
        {"Employee_City", "WaitingCityTally", kWaitingCityLabel, "EmployeeID, City",
         [](const QString& row, Rows rows, int sign) {
             return waitingCities(row, "Employee", sign,
                                  alongside(row, rows, "Employee", "Employee.ID = " + row + ".EmployeeID"));
         }},
        {"Job", "OpenTally", "City", "EmployerID, Requests, Location",
         [](const QString& row, Rows rows, int sign) {
             return QString("SELECT %1.Location AS City, %2 * %1.Requests AS Change%3 WHERE %4")
                 .arg(row)
                 .arg(sign)
                 .arg(from(row, rows), openJob(row));
         }},
        // An employer's open jobs, by city.
        {"Employer", "OpenTally", "City", "ID, \"Password\"",
         [](const QString& row, Rows rows, int sign) {
             return QString("SELECT Job.Location AS City, %1 * Job.Requests AS Change").arg(sign) +
                    alongside(row, rows, "Job", "Job.EmployerID = " + row + ".ID") +
                    "Job.Requests > 0 AND Job.Location <> '' AND " + liveEmployer(row);
         }},
    };
    return tables;
}

// The (label, change) rows of `changes` summed by label, leaving out what sums to nothing.
QString summedByLabel(const Watched& w, const QString& changes)
{
    return "SELECT " + w.label + ", sum(Change) AS Change FROM (" + changes + ") AS Changes GROUP BY " + w.label +
           " HAVING sum(Change) <> 0";
}

// The watched tables, each once, in order.
QStringList watchedTables()
{
    QStringList tables;
    for (const Watched& w : watched())
        if (!tables.contains(w.table))
            tables << w.table;
    return tables;
}

// What the changes of the rows named `row` of `table` add to each tally, one statement
// per tally, built by `statement`.
QStringList perTally(const QString& table, const std::function<QString(const Watched&)>& statement)
{
    QStringList statements;
    for (const Watched& w : watched())
        if (w.table == table)
            statements << statement(w);
    return statements;
}

// The months of decisions: each statement that writes decisions counts one change for
// every month (DecisionFigures::monthOf) whose decisions it added,
// removed or changed. `months` gives them, once each, as Month.
QString countMonthChanges(const QString& months)
{
    return "INSERT INTO DecisionMonth (Month, Changes) SELECT Month, 1 FROM (" + months +
           ") AS Changed ORDER BY Month "
           "ON CONFLICT (Month) DO UPDATE SET Changes = DecisionMonth.Changes + 1";
}

QString monthsOf(const QString& rows, Rows from)
{
    const QString month = DecisionFigures::monthOf(rows + ".DecidedAt");
    return from == Rows::Table
               ? "SELECT DISTINCT " + month + " AS Month FROM " + rows + " WHERE " + rows + ".DecidedAt IS NOT NULL"
               : "SELECT " + month + " AS Month WHERE " + rows + ".DecidedAt IS NOT NULL";
}

const QString kDecisions = QStringLiteral("Decision");

QStringList sqliteTriggers()
{
    // One row's change at a time; SQLite adds a label's rows one by one. An update moves
    // the tallies only when it touches a column that one of them counts by.
    QStringList statements;
    for (const QString& table : watchedTables()) {
        const auto change = [&](const QString& row, int sign) {
            return perTally(table, [&](const Watched& w) {
                       return addTo(w.tally, w.label, w.changes(row, Rows::OneRow, sign));
                   }).join("; ");
        };
        QStringList columns;
        for (const QString& each : perTally(table, [](const Watched& w) { return w.columns; }))
            for (const QString& column : each.split(", "))
                if (!columns.contains(column))
                    columns << column;
        const QString name = table + "_Tally_";
        statements << "CREATE TRIGGER " + name + "Insert AFTER INSERT ON " + table + " BEGIN " + change("NEW", 1) +
                          "; END"
                   << "CREATE TRIGGER " + name + "Delete AFTER DELETE ON " + table + " BEGIN " + change("OLD", -1) +
                          "; END"
                   << "CREATE TRIGGER " + name + "Update AFTER UPDATE OF " + columns.join(", ") + " ON " + table +
                          " BEGIN " + change("OLD", -1) + "; " + change("NEW", 1) + "; END";
    }
    const auto months = [](const QString& row) { return countMonthChanges(monthsOf(row, Rows::OneRow)); };
    const QString name = kDecisions + "_Tally_";
    statements << "CREATE TRIGGER " + name + "Insert AFTER INSERT ON Decision BEGIN " + months("NEW") + "; END"
               << "CREATE TRIGGER " + name + "Delete AFTER DELETE ON Decision BEGIN " + months("OLD") + "; END"
               << "CREATE TRIGGER " + name + "Update AFTER UPDATE ON Decision BEGIN " +
                      countMonthChanges(monthsOf("OLD", Rows::OneRow) + " UNION " + monthsOf("NEW", Rows::OneRow)) +
                      "; END";
    return statements;
}

QStringList postgresTriggers()
{
    // One statement's rows at a time, from its transition tables: a bulk insert moves
    // each label's row once (PostgreSQL updates a row at most once per statement).
    QStringList statements;
    for (const QString& table : watchedTables()) {
        const auto summed = [&](const std::function<QString(const Watched&)>& changes) {
            return perTally(table, [&](const Watched& w) {
                       return addTo(w.tally, w.label, summedByLabel(w, changes(w)));
                   }).join(";\n    ");
        };
        const auto added = [](const Watched& w) { return w.changes("Added", Rows::Table, 1); };
        const auto removed = [](const Watched& w) { return w.changes("Removed", Rows::Table, -1); };
        const QString function = "karvel_tally_" + table.toLower();
        statements << "CREATE OR REPLACE FUNCTION " + function +
                          "() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
                          "  IF TG_OP = 'INSERT' THEN\n    " +
                          summed(added) + ";\n  ELSIF TG_OP = 'DELETE' THEN\n    " + summed(removed) +
                          ";\n  ELSE\n    " +
                          summed([&](const Watched& w) { return removed(w) + " UNION ALL " + added(w); }) +
                          ";\n  END IF;\n  RETURN NULL;\nEND\n$$";
        const QString trigger = "CREATE TRIGGER " + table + "_Tally_";
        const QString each = " FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()";
        statements << trigger + "Insert AFTER INSERT ON " + table + " REFERENCING NEW TABLE AS Added" + each
                   << trigger + "Delete AFTER DELETE ON " + table + " REFERENCING OLD TABLE AS Removed" + each
                   << trigger + "Update AFTER UPDATE ON " + table +
                          " REFERENCING OLD TABLE AS Removed NEW TABLE AS Added" + each;
    }
    statements << "CREATE OR REPLACE FUNCTION karvel_tally_decision() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
                  "  IF TG_OP = 'INSERT' THEN\n    " +
                      countMonthChanges(monthsOf("Added", Rows::Table)) +
                      ";\n  ELSIF TG_OP = 'DELETE' THEN\n    " + countMonthChanges(monthsOf("Removed", Rows::Table)) +
                      ";\n  ELSE\n    " +
                      countMonthChanges(monthsOf("Removed", Rows::Table) + " UNION " + monthsOf("Added", Rows::Table)) +
                      ";\n  END IF;\n  RETURN NULL;\nEND\n$$";
    const QString trigger = "CREATE TRIGGER " + kDecisions + "_Tally_";
    const QString each = " FOR EACH STATEMENT EXECUTE FUNCTION karvel_tally_decision()";
    statements << trigger + "Insert AFTER INSERT ON Decision REFERENCING NEW TABLE AS Added" + each
               << trigger + "Delete AFTER DELETE ON Decision REFERENCING OLD TABLE AS Removed" + each
               << trigger + "Update AFTER UPDATE ON Decision REFERENCING OLD TABLE AS Removed NEW TABLE AS Added" + each;
    return statements;
}

} // namespace

Statement unplacedCount()
{
    return {"SELECT Amount FROM ListTally WHERE List = ?", {kUnplacedList}};
}

QStringList triggers(Engine engine)
{
    return engine == Engine::Postgres ? postgresTriggers() : sqliteTriggers();
}

QStringList pause(Engine engine)
{
    // The server would tell of each trigger not there yet.
    QStringList statements;
    if (engine == Engine::Postgres)
        statements << "SET LOCAL client_min_messages = warning";
    const QStringList tables = watchedTables() << kDecisions;
    for (const QString& table : tables)
        for (const QString event : {"Insert", "Delete", "Update"})
            statements << "DROP TRIGGER IF EXISTS " + table + "_Tally_" + event +
                              (engine == Engine::Postgres ? " ON " + table : QString());
    return statements;
}

QStringList resume(Engine engine)
{
    return triggers(engine) + recount(engine);
}

QStringList recount(Engine engine)
{
    // Every row of the table a tally is first watched on, as if it had just been added.
    QStringList statements;
    QStringList counted;
    for (const Watched& w : watched()) {
        if (counted.contains(w.tally))
            continue;
        counted << w.tally;
        statements << "DELETE FROM " + w.tally
                   << "INSERT INTO " + w.tally + " (" + w.label + ", Amount) " +
                          summedByLabel(w, w.changes(w.table, Rows::Table, 1)) + " ORDER BY " + positions(w.label);
    }
    // Every month of decisions counts a change, so that no figures kept before hold, and
    // keeps its figures as they are now: the first opening of the statistics after a
    // load reads them instead of counting every month.
    statements << countMonthChanges(monthsOf(kDecisions, Rows::Table)) << DecisionFigures::keepEveryMonth(engine);
    return statements;
}

} // namespace Tally
