#pragma once

#include "Engine.h"
#include "Statement.h"

#include <QStringList>

// The agency's running counts, kept by the database itself in the transaction of every
// change that moves them, so that reading them costs the same at any size:
// - WaitingTally: per requested job, the job seekers waiting for a placement (not
//   found, not expired, a job named);
// - OpenTally: per city, the open positions of jobs whose employer exists and has not
//   expired;
// - ListTally: per list, its rows: the job seekers not placed (the operator's list);
// - WaitingCityTally: per city, requested job and job seeker, the city rows of job
//   seekers not placed (a NULL city or job as ''), read in that order by an employer's
//   search.
// - DecisionMonth: per month of decisions, the changes to its decisions (each
//   statement that writes a month's decisions counts one), beside the statistics'
//   figures of the month kept as they stood after a given number of changes.
// A row that comes to nothing goes, in the same statement that moved it (DecisionMonth
// only counts up).
// Triggers on Employee, Employee_City, Job, Employer and Decision keep them; any writer, the program, an import
// or a hand edit, moves them alike.
namespace Tally {

inline constexpr char kUnplacedList[] = "UnplacedEmployees";
inline constexpr char kWaitingCityLabel[] = "City, Job, EmployeeID";

// The number of job seekers not placed, whether expired or not: one row.
Statement unplacedCount();

// The statements that create the triggers (functions too, on PostgreSQL).
QStringList triggers(Engine engine);

// The statements that count every tally afresh from the tables, and keep the figures
// of every month of decisions.
QStringList recount(Engine engine);

// For a bulk load in one transaction, or a change of the triggers: the statements that
// drop the triggers (those that exist), and those that make them again and count
// afresh, to be run before and after it in the same transaction. A row at a time, the
// triggers would cost more than a load. On PostgreSQL the tables stay locked to other
// sessions until the transaction ends.
QStringList pause(Engine engine);
QStringList resume(Engine engine);

} // namespace Tally
