#include "SearchStatements.h"

#include "MatchCriterion.h"
#include "database/Database.h"
#include "database/Fetch.h"
#include "database/Query.h"

#include <limits>

namespace {

const QStringList kShifts = {"Shift1", "Shift2", "Shift3"};

// The where-clause under construction: conditions joined by AND, in order.
class Conditions
{
public:
    void add(const MatchCondition& condition)
    {
        m_texts << condition.text;
        m_values += condition.values;
    }
    void addFixed(const QString& text) { m_texts << text; }

    Statement statement(const QString& selectFrom, const QString& orderBy) const
    {
        Statement statement(selectFrom + "\nwhere " + m_texts.join("\nand ") + "\norder by " + orderBy, m_values);
        // Its columns are those of its select and from alone, whatever is searched.
        statement.columnsText = selectFrom;
        return statement;
    }
    // The same statement after `with`, reading the rows of `keyed` by the keys of its
    // Candidate, then joining `others`. SQLite keeps the order of a CROSS JOIN, so the
    // keys lead it to each row. PostgreSQL plans a CROSS JOIN as any join and takes the
    // search's OR-ed conditions to leave almost no row, so it would rather scan every
    // row of the searcher's cities and hash them against the keys, several times the
    // lookups' cost; a LATERAL subquery that it may not flatten (OFFSET 0) makes each
    // candidate one lookup by key there too.
    Statement fromCandidates(const MatchCondition& with, const QString& select, const QString& keyed,
                             const QStringList& others, const QString& orderBy) const
    {
        Conditions where = *this;
        QString keyedRows = keyed;
        if (Database::engine() == Engine::Postgres)
            keyedRows = "LATERAL (SELECT * FROM " + keyed + " AS Keyed WHERE Keyed.ID = Candidate.ID OFFSET 0) AS " +
                        keyed;
        else
            where.addFixed(keyed + ".ID = Candidate.ID");
        const QStringList tables = QStringList{"Candidate", keyedRows} + others;
        const Statement joined = where.statement(select + " from " + tables.join(" CROSS JOIN "), orderBy);
        return {with.text + "\n" + joined.text, with.values + joined.values};
    }

private:
    QStringList m_texts;
    QVariantList m_values;
};

// One member per shift that is true in the searcher's row; without one, no row.
MatchCondition shiftGroup(const Query& searcher, const QString& searchedTable)
{
    QList<MatchCondition> members;
    for (const QString& shift : kShifts)
        if (searcher.readBool(shift))
            members << MatchCriterion(false, {searchedTable, shift}, "=", "True");
    return anyOf(members);
}

// The searcher's city names, each once, without the empty ones.
QVariantList cityNames(Query& cities)
{
    QVariantList names;
    for (cities.first(); !cities.eof(); cities.next()) {
        const QString city = cities.readText("City");
        if (!city.isEmpty() && !names.contains(city))
            names << city;
    }
    return names;
}

QString placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(", ");
}

// Any of the searcher's cities, or none named by the job. One list instead of one
// "Location IS NULL OR Location = ?" per city: each of those would read the jobs
// without a city again.
MatchCondition cityGroup(const QVariantList& names)
{
    if (names.isEmpty())
        return {"FALSE", {}};
    const QString location = sqlColumn({"Job", "Location"});
    return {'(' + location + " IS NULL OR " + location + " IN (" + placeholders(names.size()) + "))", names};
}

MatchCondition certificateGroup(Query& certificates)
{
    // A job that requires no degree asks nothing of the certificates.
    QList<MatchCondition> members = {{"(Job.Degree IS NULL OR Job.Degree <= 0)", {}}};
    for (certificates.first(); !certificates.eof(); certificates.next())
        members << allOf({MatchCriterion(true, {"Job", "Degree"}, ">=", certificates.readText("DegreeID")),
                          MatchCriterion(true, {"Job", "Major"}, "like", certificates.readText("Major"))});
    return anyOf(members);
}

// The distinct requested jobs of waiting job seekers, and the distinct titles of open
// jobs, are walked one index step each: beyond this many, the walk would cost more than
// it saves.
constexpr qint64 kMostJobsWalked = 4096;

// The job seekers an employer's search can find, as the two conditions that indexes
// serve narrow them: the job's city and its requested job. The distinct requested jobs
// of the waiting job seekers are walked one index step each (Employee_WaitingJobID) and
// matched with the search's own condition; the job seekers of the city (or of no city)
// who request a matching job (or none) then come from one range each of the running set
// WaitingCityTally, which holds every city row of the job seekers not placed by city and
// requested job. Without a city, the waiting job seekers of each matching job come from
// Employee_WaitingJobID. Each start is implied by the search's own conditions, which still
// hold whole, so the rows are the same; the search then reads a few thousand job seekers
// at most instead of every one of the city. Empty when neither narrows.
MatchCondition candidates(const Query& job)
{
    const QString city = job.readText("Location");
    const QString requested = job.readText("Job");
    const bool walkJobs =
        !requested.isEmpty() &&
        Fetch::rows({"SELECT count(*) FROM WaitingTally WHERE Amount > 0"}).value(0).value(0).toLongLong() <=
            kMostJobsWalked;
    if (city.isEmpty() && !walkJobs)
        return {};
    MatchCondition with{"WITH RECURSIVE ", {}};
    if (walkJobs) {
        const MatchCondition like = MatchCriterion(true, {"WaitingJob", "Job"}, "like", requested);
        with.text += "WaitingJob (Job) AS (SELECT min(Job) FROM Employee WHERE Found = FALSE UNION ALL "
                     "SELECT (SELECT min(Employee.Job) FROM Employee WHERE Employee.Found = FALSE AND "
                     "Employee.Job > WaitingJob.Job) FROM WaitingJob WHERE WaitingJob.Job IS NOT NULL),\n"
                     "MatchingJob (Job) AS (SELECT Job FROM WaitingJob WHERE " +
                     like.text + "),\n";
        with.values += like.values;
    }
    QString candidate;
    if (!city.isEmpty()) {
        // A city or job that is NULL is '' in the running set: those match any job.
        candidate = walkJobs ? "SELECT DISTINCT Waiting.EmployeeID FROM (SELECT '' AS Job UNION ALL SELECT Job FROM "
                               "MatchingJob) AS Matching CROSS JOIN WaitingCityTally AS Waiting WHERE "
                               "Waiting.City IN ('', ?) AND Waiting.Job = Matching.Job"
                             : "SELECT DISTINCT EmployeeID FROM WaitingCityTally WHERE City IN ('', ?)";
        with.values << city;
    } else {
        candidate = "SELECT DISTINCT ID FROM (SELECT ID FROM Employee WHERE Found = FALSE AND Job IS NULL UNION ALL "
                    "SELECT ID FROM Employee WHERE Found = FALSE AND Job IN (SELECT Job FROM MatchingJob)) AS Waiting";
    }
    // One row per job seeker, in key order.
    with.text += "Candidate (ID) AS MATERIALIZED (" + candidate + " ORDER BY 1 LIMIT ?)";
    with.values << std::numeric_limits<qint64>::max();
    return with;
}

// The open jobs a job seeker's search can find, as its title and cities narrow them:
// the distinct titles of open jobs are walked one index step each (Job_OpenTitle), and
// for each title that holds his requested job, and for jobs without a title, the jobs of
// his cities and those without a city come from ranges of the same index. Beyond
// kMostJobsWalked titles the walk stops, and every title after the last one walked is a
// candidate. Each branch is implied by the search's own conditions, which still hold
// whole, so the rows are the same; the search then reads the jobs of a few titles
// instead of every open job of his cities. Empty when the title does not narrow.
MatchCondition jobCandidates(const Query& employee, const QVariantList& cities)
{
    const QString requested = employee.readText("Job");
    if (requested.isEmpty() || cities.isEmpty())
        return {};
    const MatchCondition like = MatchCriterion(true, {"OpenTitle", "Job"}, "like", requested);
    MatchCondition with{"WITH RECURSIVE OpenTitle (Job, Step) AS (SELECT min(Job), 1 FROM Job WHERE Requests > 0 "
                        "UNION ALL SELECT (SELECT min(Later.Job) FROM Job AS Later WHERE Later.Requests > 0 AND "
                        "Later.Job > OpenTitle.Job), Step + 1 FROM OpenTitle WHERE OpenTitle.Job IS NOT NULL AND "
                        "Step < ?),\n"
                        "Title (Job) AS (SELECT Job FROM OpenTitle WHERE " +
                            like.text +
                            "),\n"
                            "TitlesAfter (Job) AS (SELECT Job FROM OpenTitle WHERE Step = ?),\n",
                        {kMostJobsWalked}};
    with.values += like.values;
    with.values << kMostJobsWalked;
    // Each title's part joined to each city's, in the order the index holds them.
    const QStringList titleParts = {"Job AS Opening WHERE Opening.Job IS NULL",
                                    "Title CROSS JOIN Job AS Opening WHERE Opening.Job = Title.Job",
                                    "TitlesAfter CROSS JOIN Job AS Opening WHERE Opening.Job > TitlesAfter.Job"};
    QStringList branches;
    for (const QString& title : titleParts) {
        branches << "SELECT Opening.ID FROM " + title + " AND Opening.Requests > 0 AND Opening.Location IS NULL";
        branches << "SELECT Opening.ID FROM " + title + " AND Opening.Requests > 0 AND Opening.Location IN (" +
                        placeholders(cities.size()) + ")";
        with.values += cities;
    }
    with.text += "Candidate (ID) AS MATERIALIZED (" + branches.join("\nUNION ALL ") + "\nORDER BY 1 LIMIT ?)";
    with.values << std::numeric_limits<qint64>::max();
    return with;
}

// A job requires a degree when its Degree is greater than 0.
bool requiresDegree(const Query& job)
{
    return job.readInt("Degree") > 0;
}

} // namespace

Statement JobSearchStatement(const Query& employee, Query& cities, Query& certificates)
{
    const auto field = [&](bool keep, const QString& column, const QString& op, const QString& source) {
        return FieldCriterion(employee, keep, {"Job", column}, op, source);
    };
    const QVariantList names = cityNames(cities);
    Conditions where;
    where.addFixed("Job.Requests > 0");
    where.add(field(true, "Job", "like", "Job"));
    where.add(field(true, "Salary", ">=", "Salary"));
    where.add(cityGroup(names));
    where.add(certificateGroup(certificates));
    where.add(shiftGroup(employee, "Job"));
    where.add(field(true, "Min. Age", "<=", "Age"));
    where.add(field(true, "Max. Age", ">=", "Age"));
    where.add(field(true, "Sex", "=", "Sex"));
    where.add(field(true, "Min. Experience Years", "<=", "ExperienceYears"));
    where.add(field(true, "Experties", "like", "Experties"));
    Statement search = where.statement("select * from Job", "Job.ID");
    const MatchCondition narrower = jobCandidates(employee, names);
    if (!narrower.text.isEmpty()) {
        const Statement keys = where.fromCandidates(narrower, "select Job.*", "Job", {}, "Job.ID");
        search.keysText = keys.text;
        search.keysValues = keys.values;
    }
    return search;
}

Statement EmployeeSearchStatement(const Query& job)
{
    const auto field = [&](const QString& table, const QString& column, const QString& op, const QString& source) {
        return FieldCriterion(job, true, {table, column}, op, source);
    };
    const bool degree = requiresDegree(job);
    Conditions where;
    where.addFixed("Employee.Found = FALSE");
    where.addFixed("Employee.ID = Employee_City.EmployeeID");
    if (degree)
        where.addFixed("Employee.ID = Employee_Degree.EmployeeID");
    where.add(field("Employee", "Job", "like", "Job"));
    where.add(field("Employee", "Salary", "<=", "Salary"));
    where.add(field("Employee_City", "City", "=", "Location"));
    where.add(shiftGroup(job, "Employee"));
    where.add(field("Employee", "Age", ">=", "Min. Age"));
    where.add(field("Employee", "Age", "<=", "Max. Age"));
    where.add(field("Employee", "Sex", "=", "Sex"));
    where.add(field("Employee", "ExperienceYears", ">=", "Min. Experience Years"));
    where.add(field("Employee", "Experties", "like", "Experties"));
    if (degree) {
        where.add(field("Employee_Degree", "DegreeID", ">=", "Degree"));
        where.add(field("Employee_Degree", "Major", "like", "Major"));
    }
    // One job seeker's rows stay together, in the order of his cities and certificates.
    QStringList tables = {"Employee", "Employee_City"};
    QString orderBy = "Employee.ID, Employee_City.City";
    if (degree) {
        tables << "Employee_Degree";
        orderBy += ", Employee_Degree.DegreeID, Employee_Degree.Major";
    }
    const QString select = "select Employee.*";
    Statement search = where.statement(select + " from " + tables.join(", "), orderBy);
    const MatchCondition narrower = candidates(job);
    if (!narrower.text.isEmpty()) {
        const Statement keys = where.fromCandidates(narrower, select, "Employee", tables.mid(1), orderBy);
        search.keysText = keys.text;
        search.keysValues = keys.values;
    }
    return search;
}
