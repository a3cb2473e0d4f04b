#pragma once

#include "session/Global.h"

#include <QDate>
#include <QLocale>
#include <array>

class Query;

// The parties in the order in which a dispatch writes their rows.
inline const std::array<QString, 3> ReportParties = {Role::SysAdmin, Role::Employee, Role::Employer};

// The day as the locale's short date with "-" between its fields, whatever
// separator the locale uses.
QString reportDate(const QDate& day, const QLocale& locale = QLocale());

// Writes one report row for each party other than the sender, dated today and
// stamped with the sending time of the database's clock, through `query`. Shows
// nothing and opens no transaction, so it can join the caller's. Throws DbError.
void writeReports(Query& query, int employeeId, int employerId, int jobId, const QString& sender,
                  bool accept);

// Holds the job open for the caller's transaction: locks its row while it has an
// open position, so no desk fills the last one before the caller commits. False
// when no position is open. Throws DbError.
[[nodiscard]] bool holdOpenJob(Query& query, int jobId);

// Holds the job seeker unplaced for the caller's transaction: locks his row while he
// is not placed, so no desk places him before the caller commits. False when he is
// placed already. Throws DbError.
[[nodiscard]] bool holdWaitingJobSeeker(Query& query, int employeeId);

// Holds what a user's request asks for, for the caller's transaction: an open
// position of the job for a job seeker not placed yet. Returns why the request
// cannot be sent, or an empty text when it can. Throws DbError.
QString holdRequestedMatch(Query& query, int employeeId, int jobId);

// The sender's confirmation once the rows are stored.
QString dispatchConfirmation(const QString& sender);
