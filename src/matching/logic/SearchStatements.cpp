#include "SearchStatements.h"

#include "MatchCriterion.h"
#include "database/Query.h"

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
        return {selectFrom + "\nwhere " + m_texts.join("\nand ") + "\norder by " + orderBy, m_values};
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

// Any of the searcher's cities, or none named by the job. One list instead of one
// "Location IS NULL OR Location = ?" per city: each of those would read the jobs
// without a city again.
MatchCondition cityGroup(Query& cities)
{
    QVariantList names;
    for (cities.first(); !cities.eof(); cities.next()) {
        const QString city = cities.readText("City");
        if (!city.isEmpty() && !names.contains(city))
            names << city;
    }
    if (names.isEmpty())
        return {"FALSE", {}};
    const QString location = sqlColumn({"Job", "Location"});
    const QStringList marks(names.size(), QStringLiteral("?"));
    return {'(' + location + " IS NULL OR " + location + " IN (" + marks.join(", ") + "))", names};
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
    Conditions where;
    where.addFixed("Job.Requests > 0");
    where.add(field(true, "Job", "like", "Job"));
    where.add(field(true, "Salary", ">=", "Salary"));
    where.add(cityGroup(cities));
    where.add(certificateGroup(certificates));
    where.add(shiftGroup(employee, "Job"));
    where.add(field(true, "Min. Age", "<=", "Age"));
    where.add(field(true, "Max. Age", ">=", "Age"));
    where.add(field(true, "Sex", "=", "Sex"));
    where.add(field(true, "Min. Experience Years", "<=", "ExperienceYears"));
    where.add(field(true, "Experties", "like", "Experties"));
    return where.statement("select * from Job", "Job.ID");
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
    if (degree)
        return where.statement("select Employee.* from Employee, Employee_City, Employee_Degree",
                               "Employee.ID, Employee_City.City, Employee_Degree.DegreeID, Employee_Degree.Major");
    return where.statement("select Employee.* from Employee, Employee_City",
                           "Employee.ID, Employee_City.City");
}
