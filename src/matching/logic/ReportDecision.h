#pragma once

#include <QString>

class Query;
struct ShownReport;

// The database side of the operator's decisions. Each claims the request first with
// writes whose row counts tell whether another desk decided it in the meantime; a
// false result means it did, and the caller rolls back what was written. They run
// through `query` and open no transaction, so the caller adds the result reports to
// its own. Throw DbError.

// Places the job seeker in the job, records the acceptance and deletes the reports
// the placement made pointless. False when the request is gone, the job has no open
// position left or the job seeker is already placed.
[[nodiscard]] bool placeJobSeeker(Query& query, const ShownReport& request);

// Deletes the request and records the rejection; false when it was already gone.
[[nodiscard]] bool rejectRequest(Query& query, const ShownReport& request);

// Deletes the request; false when it was already gone.
[[nodiscard]] bool dropRequest(Query& query, int reportId);

// The operating-system user signed in at this desk, as the record of decisions names him.
QString deskUser();
