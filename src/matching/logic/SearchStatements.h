#pragma once

#include "database/Statement.h"

class Query;

// The two statements of the matching search. Every condition that depends on the
// searcher's data comes from MatchCriterion, so those values travel only as bound
// values.

// The open jobs that fit a job seeker: `employee` holds his Employee row, `cities`
// and `certificates` his Employee_City and Employee_Degree rows. Every city and
// every certificate counts. A job requiring no degree (Degree NULL or 0) passes
// the certificates, so a job seeker without certificates finds exactly those jobs.
// Each job comes at most once, in the order of the jobs' IDs. The walks leave
// `cities` and `certificates` at their end.
Statement JobSearchStatement(const Query& employee, Query& cities, Query& certificates);

// The job seekers not yet placed who fit the job in the current row of `job`: one
// row per matching city row and, when the job requires a degree, per matching
// certificate; in the order of the job seekers' IDs, one job seeker's rows together
// in the order of their cities and certificates.
Statement EmployeeSearchStatement(const Query& job);
