#pragma once

#include "TestSupport.h"

#include <QMap>
#include <QtTest>

// The running counts the database keeps, against the same counts taken from the tables
// the way the operator's lists show them: waiting job seekers by requested job (not
// found, not expired, a job named), open positions by city (open jobs with a city whose
// employer exists and has not expired), the job seekers not placed (the operator's
// list) and their city rows by city and requested job.
namespace TallyCheck {

// The rows of `statement` (label `column`, Amount), leaving out what amounts to nothing.
inline QMap<QString, qint64> amounts(const QString& column, const QString& statement)
{
    QMap<QString, qint64> result;
    for (const QVariantMap& row : TestSupport::rows(statement))
        if (row.value("Amount").toLongLong() != 0)
            result.insert(row.value(column).toString(), row.value("Amount").toLongLong());
    return result;
}

inline QMap<QString, qint64> countedWaiting()
{
    return amounts("Job", "SELECT Job, count(*) AS Amount FROM Employee WHERE Found = FALSE AND Job <> '' AND "
                   "(\"Password\" IS NULL OR \"Password\" <> 'out') GROUP BY Job");
}

inline QMap<QString, qint64> countedOpen()
{
    return amounts("City", "SELECT Job.Location AS City, sum(Job.Requests) AS Amount FROM Job JOIN Employer ON "
                   "Employer.ID = Job.EmployerID WHERE Job.Requests > 0 AND Job.Location <> '' AND "
                   "(Employer.\"Password\" IS NULL OR Employer.\"Password\" <> 'out') GROUP BY Job.Location");
}

inline qint64 countedUnplaced()
{
    return TestSupport::rows("SELECT count(*) AS Amount FROM Employee WHERE Found = FALSE").value(0).value("Amount")
        .toLongLong();
}

inline qint64 keptUnplaced()
{
    return TestSupport::rows("SELECT Amount FROM ListTally").value(0).value("Amount").toLongLong();
}

// The city rows of job seekers not placed, by city, requested job and job seeker, each
// as one text under a column name that every engine reports alike.
inline QMap<QString, qint64> countedWaitingCities()
{
    return amounts("Job", "SELECT coalesce(Employee_City.City, '') || '|' || coalesce(Employee.Job, '') || '|' || "
                   "CAST(Employee.ID AS TEXT) AS Job, count(*) AS Amount FROM Employee_City JOIN Employee ON "
                   "Employee.ID = Employee_City.EmployeeID WHERE Employee.Found = FALSE GROUP BY 1");
}

inline QMap<QString, qint64> keptWaitingCities()
{
    return amounts("Job", "SELECT City || '|' || Job || '|' || CAST(EmployeeID AS TEXT) AS Job, Amount "
                   "FROM WaitingCityTally");
}

// Rows of the running counts that count nothing: none are kept.
inline qint64 rowsOfNothing()
{
    qint64 rows = 0;
    for (const QString tally : {"WaitingTally", "OpenTally", "ListTally", "WaitingCityTally"})
        rows += TestSupport::rows("SELECT count(*) AS Amount FROM " + tally + " WHERE Amount = 0")
                    .value(0)
                    .value("Amount")
                    .toLongLong();
    return rows;
}

inline QMap<QString, qint64> keptWaiting()
{
    return amounts("Job", "SELECT Job, Amount FROM WaitingTally");
}

inline QMap<QString, qint64> keptOpen()
{
    return amounts("City", "SELECT City, Amount FROM OpenTally");
}

// QCOMPARE of both tallies with the tables' counts, in the calling test function.
#define KARVEL_COMPARE_TALLIES()                                                                                  \
    do {                                                                                                           \
        QCOMPARE(TallyCheck::keptWaiting(), TallyCheck::countedWaiting());                                        \
        QCOMPARE(TallyCheck::keptOpen(), TallyCheck::countedOpen());                                              \
        QCOMPARE(TallyCheck::keptUnplaced(), TallyCheck::countedUnplaced());                                      \
        QCOMPARE(TallyCheck::keptWaitingCities(), TallyCheck::countedWaitingCities());                            \
        QCOMPARE(TallyCheck::rowsOfNothing(), 0);                                                                  \
    } while (false)

} // namespace TallyCheck
