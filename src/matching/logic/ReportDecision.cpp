#include "ReportDecision.h"

#include "database/Query.h"

namespace {

// Runs the statement for the ID; true when it changed exactly one row.
bool run(Query& query, const QString& statement, int id)
{
    query.setStatement(Statement(statement + QString::number(id) + ';'));
    query.execute();
    return query.rowsAffected() == 1;
}

} // namespace

bool dropRequest(Query& query, int reportId)
{
    return run(query, "delete from Report where ReportID=", reportId);
}

bool placeJobSeeker(Query& query, int reportId, int employeeId, int jobId)
{
    // Each claim locks its row until the transaction ends, so a second desk waits
    // and then finds it taken.
    if (!dropRequest(query, reportId))
        return false;
    // Every report about the job seeker goes, the request on screen included.
    run(query, "delete from Report where EmployeeID=", employeeId);
    run(query, "delete from Employee_City where EmployeeID=", employeeId);
    run(query, "delete from Employee_Degree where EmployeeID=", employeeId);
    if (!run(query, "update Employee set Found=TRUE where Found IS NOT TRUE and ID=", employeeId))
        return false;
    if (!run(query, "update Job set Requests=Requests-1, Filled=Filled+1 where Requests>0 and ID=", jobId))
        return false;

    query.setStatement(Statement("select * from Job where ID=" + QString::number(jobId) + ';'));
    query.open();
    const qint64 openPositions = query.readInt("Requests");
    query.close();
    // A job with no open position left needs none of its reports any more.
    if (openPositions <= 0)
        run(query, "delete from Report where JobID=", jobId);
    return true;
}
