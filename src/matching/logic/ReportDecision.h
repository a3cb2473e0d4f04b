#pragma once

class Query;

// The database side of the operator's decisions. Each claims the request first with
// writes whose row counts tell whether another desk decided it in the meantime; a
// false result means it did, and the caller rolls back what was written. They run
// through `query` and open no transaction, so the caller adds the result reports to
// its own. Throw DbError.

// Places the job seeker in the job and deletes the reports the placement made
// pointless. False when the request is gone, the job has no open position left or
// the job seeker is already placed.
[[nodiscard]] bool placeJobSeeker(Query& query, int reportId, int employeeId, int jobId);

// Deletes the request; false when it was already gone.
[[nodiscard]] bool dropRequest(Query& query, int reportId);
