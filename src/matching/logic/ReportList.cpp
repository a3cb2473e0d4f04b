#include "ReportList.h"

#include "database/Query.h"
#include "session/Global.h"

Statement reportListStatement(const QString& readerRole, int userId)
{
    QString text = "select * from Report, Employee, Employer, Job"
                   " where Report.EmployeeID=Employee.ID and Report.EmployerID=Employer.ID"
                   " and Report.JobID=Job.ID and Report.\"For\"='" +
                   readerRole + "'";
    // A job seeker or employer reads only his own reports; the operator reads all of his.
    if (readerRole == Role::Employee || readerRole == Role::Employer)
        text += " and Report." + readerRole + "ID=" + QString::number(userId);
    return Statement(text + " order by ReportID;");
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
    nameReportParties(report, readerRole, list.readText("First Name") + ' ' + list.readText("Last Name"),
                      list.readText("Title"));
    return report;
}
