#pragma once

#include "Engine.h"

#include <QStringList>

// The agency's running counts, kept by the database itself in the transaction of every
// change that moves them, so that reading them costs the same at any size:
// - WaitingTally: per requested job, the job seekers waiting for a placement (not
//   found, not expired, a job named);
// - OpenTally: per city, the open positions of jobs whose employer exists and has not
//   expired.
// Triggers on Employee, Job and Employer keep them; any writer, the program, an import
// or a hand edit, moves them alike.
namespace Tally {

// The statements that create the triggers (functions too, on PostgreSQL).
QStringList triggers(Engine engine);

// The statements that count both tallies afresh from the tables.
QStringList recount();

// For a bulk load in one transaction: the statements that drop the triggers, and those
// that make them again and count afresh, to be run before and after it in the same
// transaction. A row at a time, the triggers would cost more than the load. On
// PostgreSQL the tables stay locked to other sessions until the transaction ends.
QStringList pause(Engine engine);
QStringList resume(Engine engine);

} // namespace Tally
