#pragma once

#include <QString>

class Query;
struct ShownReport;

// The database side of the operator's decisions. Each first holds the request with a
// write whose row count tells whether another desk decided it in the meantime, and
// checks what the decision needs before it changes anything, so a refusal leaves
// nothing to roll back. They run through `query` and open no transaction, so the
// caller adds the result reports to its own. Throw DbError.

enum class Claim {
    Decided,         // the decision is stored; the result reports are the caller's
    AlreadyDecided,  // the request is gone, or its job has no open position: nothing written
    JobSeekerPlaced, // placed after he asked: his requests and their notices were removed
};

// Places the job seeker in the job, records the acceptance and deletes the reports
// the placement made pointless.
[[nodiscard]] Claim placeJobSeeker(Query& query, const ShownReport& request);

// Deletes the request and records the rejection.
[[nodiscard]] Claim rejectRequest(Query& query, const ShownReport& request);

// Deletes the request; false when it was already gone.
[[nodiscard]] bool dropRequest(Query& query, int reportId);

// The operating-system user signed in at this desk, as the record of decisions names him.
QString deskUser();
