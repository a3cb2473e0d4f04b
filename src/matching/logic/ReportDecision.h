#pragma once

class Query;

// The database side of the operator's acceptance: places the job seeker in the job
// and deletes the reports the placement made pointless. Runs through `query`;
// opens no transaction, so the caller can add the result reports to its own.
// Throws DbError.
void placeJobSeeker(Query& query, int employeeId, int jobId);
