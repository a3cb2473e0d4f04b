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

// The moment as the record keeps it: ISO 8601 in UTC, to the second
// ("2026-12-15T12:34:56Z"), so that texts sort in time order on every engine.
QString currentUtcTime();

// Writes one report row for each party other than the sender, dated today and
// stamped with the sending time, through `query`. Shows nothing and opens no
// transaction, so it can join the caller's. Throws DbError.
void writeReports(Query& query, int employeeId, int employerId, int jobId, const QString& sender,
                  bool accept);

// Holds the job open for the caller's transaction: locks its row while it has an
// open position, so no desk fills the last one before the caller commits. False
// when no position is open. Throws DbError.
[[nodiscard]] bool holdOpenJob(Query& query, int jobId);

// The sender's confirmation once the rows are stored.
QString dispatchConfirmation(const QString& sender);
