#include "Schema.h"

#include "DecisionFigures.h"
#include "Tally.h"

#include <QRegularExpression>

namespace Schema {
namespace {

using T = ColumnType;

const std::vector<Table> kTables = {
    {"Employee",
     {{"ID", T::Key},
      {"Password", T::Text},
      {"First Name", T::Text},
      {"Last Name", T::Text},
      {"Age", T::Integer},
      {"Sex", T::Text},
      {"Married", T::Boolean},
      {"Child Number", T::Integer},
      {"Address", T::Text},
      {"Phone Number(s)", T::Text},
      {"Employed", T::Boolean},
      {"Salary", T::Integer},
      {"Job", T::Text},
      {"ExperienceYears", T::Integer},
      {"Experties", T::Text},
      {"Resume", T::Text},
      {"Shift1", T::Boolean},
      {"Shift2", T::Boolean},
      {"Shift3", T::Boolean},
      {"Found", T::Boolean}}},
    {"Employer",
     {{"ID", T::Key},
      {"Password", T::Text},
      {"Title", T::Text},
      {"Address", T::Text},
      {"Tel", T::Text},
      {"Registration No.", T::Text}}},
    {"Job",
     {{"ID", T::Key},
      {"EmployerID", T::Integer},
      {"Requests", T::SmallInt},
      {"Job", T::Text},
      {"Location", T::Text},
      {"Salary", T::Integer},
      {"Shift1", T::Boolean},
      {"Shift2", T::Boolean},
      {"Shift3", T::Boolean},
      {"Min. Age", T::SmallInt},
      {"Max. Age", T::SmallInt},
      {"Sex", T::Text},
      {"Min. Experience Years", T::SmallInt},
      {"Degree", T::Integer},
      {"Major", T::Text},
      {"Experties", T::Text},
      {"Priorities", T::Text},
      {"Notes", T::Text},
      {"Filled", T::SmallInt}}},
    {"City", {{"Name", T::Text}}},
    {"Degree", {{"ID", T::Integer}, {"Title", T::Text}}},
    {"Employee_City", {{"EmployeeID", T::Integer}, {"City", T::Text}}},
    {"Employee_Degree", {{"EmployeeID", T::Integer}, {"DegreeID", T::Integer}, {"Major", T::Text}}},
    {"Report",
     {{"ReportID", T::Key},
      {"EmployeeID", T::Integer},
      {"EmployerID", T::Integer},
      {"JobID", T::Integer},
      {"From", T::Text},
      {"Accept", T::Boolean},
      {"Date", T::Text},
      {"For", T::Text},
      // When the request was sent, as ISO 8601 UTC; `Date` keeps the day as shown.
      {"SentAt", T::Text, 2}}},
    // The agency's record of its decisions. A row copies the names as they stood when
    // the request was decided, so it outlives the deletions and expiries that follow.
    {"Decision",
     {{"ID", T::Key},
      {"Outcome", T::Text}, // "accepted" or "rejected"
      {"RequestedBy", T::Text}, // the role that sent the request
      {"EmployeeID", T::Integer},
      {"EmployerID", T::Integer},
      {"JobID", T::Integer},
      {"EmployeeName", T::Text},
      {"RequestedJob", T::Text},
      {"EmployerTitle", T::Text},
      {"JobTitle", T::Text},
      {"JobLocation", T::Text},
      {"RequestedAt", T::Text}, // ISO 8601 UTC
      {"DecidedAt", T::Text}, // ISO 8601 UTC
      {"DeskHost", T::Text},
      {"DeskUser", T::Text}},
     2},
    // Failed sign-ins by account, kept here so that every desk, and a desk started
    // again, counts the same run of failures. The row goes with the account's next
    // sign-in.
    {"SignInFailure",
     {{"Account", T::Text},     // "Employee 12", "Employer 7", the operator's or all logins' key
      {"Failures", T::Integer}, // in a row, since the last sign-in
      {"LastFailure", T::Text}}, // ISO 8601 UTC to the millisecond
     3},
    // Running counts for the statistics, kept by triggers (see Tally.h).
    {"WaitingTally", {{"Job", T::Text}, {"Amount", T::Integer}}, 4},
    {"OpenTally", {{"City", T::Text}, {"Amount", T::Integer}}, 4},
    {"ListTally", {{"List", T::Text}, {"Amount", T::Integer}}, 6},
    {"WaitingCityTally",
     {{"City", T::Text}, {"Job", T::Text}, {"EmployeeID", T::Integer}, {"Amount", T::Integer}},
     6,
     {"City", "Job", "EmployeeID"}},
    // Per month of decisions (the first seven characters of DecidedAt): how many times
    // its decisions changed, counted by triggers (Tally.h), and the statistics' figures
    // of the month as they stood after `FiguresAt` changes, so that a month that is over
    // is counted once, not at every opening.
    {"DecisionMonth",
     {{"Month", T::Text},
      {"Changes", T::Integer},
      {"FiguresAt", T::Integer},
      {"Accepted", T::Integer},
      {"Rejected", T::Integer},
      {"MedianWait", T::Text}}, // in seconds, as the database gave it
     7},
};

// Indexes for the lookups the program makes: a job seeker's cities and certificates,
// an employer's jobs, and the reports of a party, a job or a recipient. The two
// covering indexes in list order let the employees browser read every city and every
// certificate without sorting them, and let an employer's search start from the
// job seekers of the job's city.
const QStringList kIndexes = {
    "CREATE INDEX Employee_City_EmployeeID ON Employee_City (EmployeeID)",
    "CREATE INDEX Employee_City_City ON Employee_City (City, EmployeeID)",
    "CREATE INDEX Employee_Degree_EmployeeID ON Employee_Degree (EmployeeID)",
    "CREATE INDEX Employee_Degree_DegreeID ON Employee_Degree (DegreeID, EmployeeID, Major)",
    "CREATE INDEX Job_EmployerID ON Job (EmployerID)",
    "CREATE INDEX Report_EmployeeID ON Report (EmployeeID)",
    "CREATE INDEX Report_EmployerID ON Report (EmployerID)",
    "CREATE INDEX Report_JobID ON Report (JobID)",
    "CREATE INDEX Report_For ON Report (\"For\")",
};

// Version 1: lists read what they show. A job seeker's cities are read by his key in
// the order shown; waiting job seekers are counted without reading their rows; a job
// seeker's search starts from the jobs in his cities.
const QStringList kVersion1 = {
    "CREATE TABLE SchemaVersion (\"Version\" INTEGER NOT NULL)",
    "INSERT INTO SchemaVersion (\"Version\") VALUES (0)",
    "CREATE INDEX Employee_City_EmployeeID_City ON Employee_City (EmployeeID, City)",
    "DROP INDEX Employee_City_EmployeeID",
    "CREATE INDEX Employee_Waiting ON Employee (ID) WHERE Found = FALSE",
    "CREATE INDEX Job_Location ON Job (Location)",
};

// Version 2: the record of decisions, read by month. The statistics read each month's
// decisions in a range of one index that holds all they need; waiting job seekers by
// requested job, open positions by city and the expired employers come from indexes
// of their own, small enough to stay in the page cache together.
const QStringList kVersion2Indexes = {
    "CREATE INDEX Decision_DecidedAt ON Decision (DecidedAt, Outcome, RequestedAt)",
    "CREATE INDEX Employee_WaitingJob ON Employee (Job) WHERE Found = FALSE",
    "CREATE INDEX Job_Open ON Job (Location, Requests) WHERE Requests > 0",
    "CREATE INDEX Employer_Expired ON Employer (ID) WHERE \"Password\" = 'out'",
};

// Version 4: the statistics read running counts (Tally.h; version 6 makes the triggers
// that keep them) instead of counting; an
// employer's search narrows its job seekers by their requested job, walking the
// distinct jobs of those waiting and reading each job's waiting job seekers in key
// order from one index that holds all it needs. A recipient's reports come in key
// order from their index, so the first page of the operator's reports reads a page,
// not all of them (SQLite's index holds the key already; PostgreSQL's did not).
const QStringList kVersion4Indexes = {
    "DROP INDEX Employee_WaitingJob",
    "CREATE INDEX Employee_WaitingJobID ON Employee (Job, Found, ID) WHERE Found = FALSE",
    "DROP INDEX Report_For",
    "CREATE INDEX Report_ForID ON Report (\"For\", ReportID)",
};

// Version 5: a job seeker's search narrows the open jobs by their title, walking the
// distinct titles of open jobs and reading each matching title's jobs of his cities
// from one index. The open jobs of a city alone come from Job_Location.
const QStringList kVersion5Indexes = {
    "DROP INDEX Job_Open",
    "CREATE INDEX Job_OpenTitle ON Job (Job, Location, ID) WHERE Requests > 0",
};

// A table keyed by a text of its own: the city's name, the account that failed to sign in.
bool isTextKey(const Table& table, const Column& column)
{
    return (table.name == "City" && column.name == "Name") ||
           (table.name == "SignInFailure" && column.name == "Account") ||
           (table.name == "WaitingTally" && column.name == "Job") || (table.name == "OpenTally" && column.name == "City") ||
           (table.name == "ListTally" && column.name == "List") ||
           (table.name == "DecisionMonth" && column.name == "Month");
}

QString sqliteColumn(const Table& table, const Column& column)
{
    const QString name = sqlName(column.name);
    switch (column.type) {
    case T::Key:
        return name + " INTEGER PRIMARY KEY AUTOINCREMENT";
    case T::Integer:
        // Degree numbers are the reference table's own key.
        if (table.name == "Degree" && column.name == "ID")
            return name + " INTEGER PRIMARY KEY";
        return name + " INTEGER CHECK (" + name + " BETWEEN -2147483648 AND 2147483647)";
    case T::SmallInt:
        return name + " INTEGER CHECK (" + name + " BETWEEN -32768 AND 32767)";
    case T::Boolean:
        return name + " INTEGER CHECK (" + name + " IN (0, 1))";
    case T::Text:
        if (isTextKey(table, column))
            return name + " TEXT PRIMARY KEY";
        return name + " TEXT";
    }
    return name;
}

// PostgreSQL's own types hold the ranges the SQLite tables check.
QString postgresColumn(const Table& table, const Column& column)
{
    const QString name = sqlName(column.name);
    switch (column.type) {
    case T::Key:
        return name + " integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    case T::Integer:
        if (table.name == "Degree" && column.name == "ID")
            return name + " integer PRIMARY KEY";
        return name + " integer";
    case T::SmallInt:
        return name + " smallint";
    case T::Boolean:
        return name + " boolean";
    case T::Text:
        if (isTextKey(table, column))
            return name + " text PRIMARY KEY";
        return name + " text";
    }
    return name;
}

QString columnDefinition(Engine engine, const Table& table, const Column& column)
{
    return engine == Engine::Sqlite ? sqliteColumn(table, column) : postgresColumn(table, column);
}

QString createTable(Engine engine, const Table& table)
{
    QStringList columns;
    for (const Column& column : table.columns)
        columns << columnDefinition(engine, table, column);
    QStringList key;
    for (const QString& name : table.keyColumns)
        key << sqlName(name);
    if (!key.isEmpty())
        columns << "PRIMARY KEY (" + key.join(", ") + ")";
    const QString create = "CREATE TABLE " + sqlName(table.name) + " (" + columns.join(", ") + ")";
    if (engine == Engine::Postgres)
        return create;
    // STRICT makes SQLite refuse values of the wrong type instead of storing them.
    return create + (key.isEmpty() ? " STRICT" : " STRICT, WITHOUT ROWID");
}

// The tables and columns that the given version added.
QStringList additions(Engine engine, int version)
{
    QStringList statements;
    for (const Table& table : kTables) {
        if (table.since == version) {
            Table created = table;
            std::erase_if(created.columns, [&](const Column& column) { return column.since > version; });
            statements << createTable(engine, created);
            continue;
        }
        if (table.since > version)
            continue;
        for (const Column& column : table.columns)
            if (column.since == version && version > 0)
                statements << "ALTER TABLE " + sqlName(table.name) + " ADD COLUMN " +
                                  columnDefinition(engine, table, column);
    }
    return statements;
}

} // namespace

const std::vector<Table>& tables()
{
    return kTables;
}

const Table* findTable(const QString& name)
{
    for (const Table& table : kTables)
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

const Column* generatedKey(const QString& tableName)
{
    if (const Table* table = findTable(tableName))
        for (const Column& column : table->columns)
            if (column.type == T::Key)
                return &column;
    return nullptr;
}

QString quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace('"', "\"\"");
    return '"' + escaped + '"';
}

QString sqlName(const QString& name)
{
    static const QRegularExpression plain("^[A-Za-z_][A-Za-z0-9_]*$");
    static const QStringList words = {"Password", "From", "For", "Date"};
    return plain.match(name).hasMatch() && !words.contains(name, Qt::CaseInsensitive) ? name : quoted(name);
}

QStringList ddl(Engine engine)
{
    return additions(engine, 0) + kIndexes;
}

QString explicitKeys(Engine engine)
{
    // PostgreSQL generates keys always unless told otherwise; SQLite takes a given key.
    return engine == Engine::Postgres ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString();
}

QString versionTable()
{
    return QStringLiteral("SchemaVersion");
}

QStringList deskPrivileges(const QString& table)
{
    if (table.compare(versionTable(), Qt::CaseInsensitive) == 0)
        return {"SELECT"};
    if (table.compare("Decision", Qt::CaseInsensitive) == 0)
        return {"SELECT", "INSERT"};
    if (findTable(table))
        return {"SELECT", "INSERT", "UPDATE", "DELETE"};
    return {};
}

QStringList deskGrants(const QString& role, int version)
{
    QStringList tableNames;
    for (const Table& table : kTables)
        if (table.since == version)
            tableNames << table.name;
    if (version == 1)
        tableNames << versionTable();
    QStringList statements;
    for (const QString& name : std::as_const(tableNames)) {
        statements << "GRANT " + deskPrivileges(name).join(", ") + " ON TABLE " + sqlName(name) + " TO " +
                          quoted(role);
        // PostgreSQL names an identity column's sequence after its table and column.
        if (const Column* key = generatedKey(name))
            statements << "GRANT USAGE, SELECT ON SEQUENCE " + name.toLower() + '_' + key->name.toLower() +
                              "_seq TO " + quoted(role);
    }
    return statements;
}

QStringList upgrade(int from, Engine engine)
{
    QStringList statements = additions(engine, from + 1);
    if (from == 0)
        statements += kVersion1;
    if (from == 1)
        statements += kVersion2Indexes;
    if (from == 3)
        statements += kVersion4Indexes;
    if (from == 4)
        statements += kVersion5Indexes;
    // Version 6: the operator's list of job seekers has a running count, so that going to
    // its end does not count it; an employer's search reads the job seekers of a city and
    // requested job from one range of a running set. Version 7: the months of decisions
    // count their changes and keep the figures of the months that are over. The
    // triggers of the running counts are made by the last version that changed them, in
    // place of those an earlier version made, and count afresh.
    if (from == 6)
        statements << Tally::pause(engine) << Tally::resume(engine);
    // Version 8: the months' figures are kept when the counts are made afresh; a
    // database of version 7 keeps those of its months now.
    if (from == 7)
        statements << DecisionFigures::keepEveryMonth(engine);
    statements << "UPDATE SchemaVersion SET \"Version\" = " + QString::number(from + 1);
    return statements;
}

} // namespace Schema
