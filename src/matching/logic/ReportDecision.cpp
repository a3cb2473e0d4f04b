#include "ReportDecision.h"

#include "ReportDispatch.h"
#include "ReportText.h"
#include "database/DatabaseClock.h"
#include "database/Query.h"
#include "database/SqlValues.h"

#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace {

// Runs the statement for the ID; true when it changed exactly one row.
bool run(Query& query, const QString& statement, int id)
{
    query.setStatement(Statement(statement + QString::number(id) + ';'));
    query.execute();
    return query.rowsAffected() == 1;
}

// What the record keeps of the request's own row, read before the claim deletes it.
struct RequestStamp {
    QString from;
    QVariant sentAt; // null for a request written before requests carried the time
};

RequestStamp readRequest(Query& query, int reportId)
{
    query.setStatement({"select \"From\", SentAt from Report where ReportID=?;", {reportId}});
    query.open();
    RequestStamp stamp{query.readText("From"), SqlValue(query.readText("SentAt"))};
    query.close();
    return stamp;
}

// Appends the decision to the record. The names are copied by key as they stand
// now, so the row tells the story after the accounts and jobs are gone.
void recordDecision(Query& query, const ShownReport& request, const RequestStamp& stamp, const QString& outcome)
{
    const int employee = request.EmployeeID;
    const int employer = request.EmployerID;
    const int job = request.JobID;
    query.setStatement(
        {"insert into Decision (Outcome, RequestedBy, EmployeeID, EmployerID, JobID, EmployeeName, RequestedJob,"
         " EmployerTitle, JobTitle, JobLocation, RequestedAt, DecidedAt, DeskHost, DeskUser) values (?, ?, ?, ?, ?,"
         " (select \"First Name\" || ' ' || \"Last Name\" from Employee where ID=?),"
         " (select Job from Employee where ID=?), (select Title from Employer where ID=?),"
         " (select Job from Job where ID=?), (select Location from Job where ID=?), ?, ?, ?, ?);",
         {outcome, stamp.from, employee, employer, job, employee, employee, employer, job, job, stamp.sentAt,
          DatabaseClock::stamp(), QSysInfo::machineHostName(), deskUser()}});
    query.execute();
}

} // namespace

bool dropRequest(Query& query, int reportId)
{
    return run(query, "delete from Report where ReportID=", reportId);
}

Claim rejectRequest(Query& query, const ShownReport& request)
{
    const RequestStamp stamp = readRequest(query, request.ReportID);
    if (!dropRequest(query, request.ReportID))
        return Claim::AlreadyDecided;
    recordDecision(query, request, stamp, QStringLiteral("rejected"));
    return Claim::Decided;
}

Claim placeJobSeeker(Query& query, const ShownReport& request)
{
    const int employeeId = request.EmployeeID;
    const int jobId = request.JobID;
    const RequestStamp stamp = readRequest(query, request.ReportID);
    // Each hold locks its row until the transaction ends, so a second desk waits and
    // then finds the request gone, the position taken or the job seeker placed.
    if (!run(query, "update Report set Accept=Accept where ReportID=", request.ReportID) ||
        !holdOpenJob(query, jobId))
        return Claim::AlreadyDecided;
    if (!run(query, "update Employee set Found=TRUE where Found IS NOT TRUE and ID=", employeeId)) {
        // Another desk placed him after he asked. That placement removed his requests
        // of the time; this one, and any other sent since, go the same way.
        query.setStatement(
            {"delete from Report where EmployeeID=? and \"From\"<>?;", {employeeId, Role::SysAdmin}});
        query.execute();
        return Claim::JobSeekerPlaced;
    }
    recordDecision(query, request, stamp, QStringLiteral("accepted"));
    // Every report about the job seeker goes, the request on screen included.
    run(query, "delete from Report where EmployeeID=", employeeId);
    run(query, "delete from Employee_City where EmployeeID=", employeeId);
    run(query, "delete from Employee_Degree where EmployeeID=", employeeId);
    run(query, "update Job set Requests=Requests-1, Filled=Filled+1 where ID=", jobId);

    query.setStatement(Statement("select * from Job where ID=" + QString::number(jobId) + ';'));
    query.open();
    const qint64 openPositions = query.readInt("Requests");
    query.close();
    // A job with no open position left needs none of its reports any more.
    if (openPositions <= 0)
        run(query, "delete from Report where JobID=", jobId);
    return Claim::Decided;
}

QString deskUser()
{
    const QString user = qEnvironmentVariable("USER");
    if (!user.isEmpty())
        return user;
    const passwd* account = getpwuid(geteuid());
    return account ? QString::fromLocal8Bit(account->pw_name) : QString();
}
