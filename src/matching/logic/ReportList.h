#pragma once

#include "ReportText.h"
#include "database/Statement.h"

class Query;

// The reports addressed to the reader, oldest first, each joined with its job
// seeker, employer and job. Report comes first and Employee before Job, so the
// names EmployerID and Job read Report's and the job seeker's columns.
Statement reportListStatement(const QString& readerRole, int userId);
// How many reports that list holds, as the column Listed.
Statement reportCountStatement(const QString& readerRole, int userId);
// The ReportIDs of that list from `reportId` on, at most two: whether that report is
// still listed and whether another one follows it.
Statement reportsFromStatement(const QString& readerRole, int userId, int reportId);

// The current row of the list as the report on screen, with its parties named
// for the reader.
ShownReport readShownReport(const Query& list, const QString& readerRole);
