/*
 * Builds the statements behind a reader's report list and turns its current row into the report on
 * screen. The list, its count and the lookup from a given report share the tables and conditions
 * of listedReports, so they agree on which reports belong to the reader.
 */
#include "ReportList.h"

#include "database/Query.h"
#include "session/Global.h"

namespace {

// The tables and conditions of the reader's list: what it shows, counts and follows.
QString listedReports(const QString& readerRole, int userId)
{
    // These are inner joins, so a report whose job seeker, employer or job row is gone drops out
    // of the list and the count alike. The role word is put into the text unbound, as a value and
    // as the stem of the key column, so callers must pass a known role.
    QString text = " from Report, Employee, Employer, Job"
                   " where Report.EmployeeID=Employee.ID and Report.EmployerID=Employer.ID"
                   " and Report.JobID=Job.ID and Report.\"For\"='" +
                   readerRole + "'";
    // A job seeker or employer reads only his own reports; the operator reads all of his.
    if (readerRole == Role::Employee || readerRole == Role::Employer)
        text += " and Report." + readerRole + "ID=" + QString::number(userId);
    return text;
}

} // namespace

Statement reportListStatement(const QString& readerRole, int userId)
{
    return Statement("select *" + listedReports(readerRole, userId) + " order by ReportID;");
}

Statement reportCountStatement(const QString& readerRole, int userId)
{
    return Statement("select count(*) as Listed" + listedReports(readerRole, userId) + ";");
}

Statement reportsFromStatement(const QString& readerRole, int userId, int reportId)
{
    // With reports 5, 8 and 9 listed, asking from 5 gives 5 and 8; once 5 is gone it gives 8 and
    // 9, so a first row other than reportId means that report is no longer listed.
    return Statement("select Report.ReportID" + listedReports(readerRole, userId) +
                         " and Report.ReportID >= ? order by Report.ReportID limit 2;",
                     {reportId});
}

ShownReport readShownReport(const Query& list, const QString& readerRole)
{
    ShownReport report;
    report.ReportID = int(list.readInt("ReportID"));
    report.EmployeeID = int(list.readInt("EmployeeID"));
    report.EmployerID = int(list.readInt("EmployerID"));
    report.JobID = int(list.readInt("JobID"));
    report.From = list.readText("From");
    report.Job = list.readText("Job");
    report.Accept = list.readBool("Accept");
    // Must follow the reading of From, which decides who is named as sender.
    nameReportParties(report, readerRole, list.readText("First Name") + ' ' + list.readText("Last Name"),
                      list.readText("Title"));
    return report;
}
