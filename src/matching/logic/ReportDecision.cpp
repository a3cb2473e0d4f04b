#include "ReportDecision.h"

#include "database/Query.h"

namespace {

void run(Query& query, const QString& statement, int id)
{
    query.setStatement(Statement(statement + QString::number(id) + ';'));
    query.execute();
}

} // namespace

void placeJobSeeker(Query& query, int employeeId, int jobId)
{
    // Every report about the job seeker goes, the request on screen included.
    run(query, "delete from Report where EmployeeID=", employeeId);
    run(query, "delete from Employee_City where EmployeeID=", employeeId);
    run(query, "delete from Employee_Degree where EmployeeID=", employeeId);
    run(query, "update Employee set Found=TRUE where ID=", employeeId);
    run(query, "update Job set Requests=Requests-1, Filled=Filled+1 where ID=", jobId);

    query.setStatement(Statement("select * from Job where ID=" + QString::number(jobId) + ';'));
    query.open();
    const qint64 openPositions = query.readInt("Requests");
    query.close();
    // A job with no open position left needs none of its reports any more.
    if (openPositions <= 0)
        run(query, "delete from Report where JobID=", jobId);
}
