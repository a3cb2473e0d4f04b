#include "ReportDispatch.h"

#include "database/DatabaseClock.h"
#include "database/Query.h"
#include "database/SqlValues.h"

namespace {

// The locale's short date format with each run of separator text between two
// fields replaced by "-"; quoted literal text counts as separator.
QString dashSeparated(const QString& format)
{
    QString result;
    bool separatorPending = false;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == '\'') {
            quoted = !quoted;
            separatorPending = true;
        } else if (!quoted && (c == 'd' || c == 'M' || c == 'y')) {
            if (separatorPending && !result.isEmpty())
                result += '-';
            separatorPending = false;
            result += c;
        } else {
            separatorPending = true;
        }
    }
    return result;
}

} // namespace

QString reportDate(const QDate& day, const QLocale& locale)
{
    return locale.toString(day, dashSeparated(locale.dateFormat(QLocale::ShortFormat)));
}

void writeReports(Query& query, int employeeId, int employerId, int jobId, const QString& sender, bool accept)
{
    const QString date = reportDate(QDate::currentDate());
    const QString sentAt = DatabaseClock::stamp();
    for (const QString& recipient : ReportParties) {
        if (recipient == sender)
            continue;
        query.setStatement(
            {"insert into report (EmployeeID, EmployerID, JobID, \"From\", Accept, \"Date\", \"For\", SentAt)"
             " values (?, ?, ?, ?, ?, ?, ?, ?);",
             {employeeId, employerId, jobId, sender, SqlBool(accept), SqlValue(date), SqlValue(recipient), sentAt}});
        query.execute();
    }
}

bool holdOpenJob(Query& query, int jobId)
{
    // A write that changes nothing but takes the row's lock; a reading alone would
    // let the last position be filled between the check and the commit.
    query.setStatement({"update Job set Requests=Requests where Requests>0 and ID=?;", {jobId}});
    query.execute();
    return query.rowsAffected() == 1;
}

bool holdWaitingJobSeeker(Query& query, int employeeId)
{
    query.setStatement({"update Employee set Found=Found where Found IS NOT TRUE and ID=?;", {employeeId}});
    query.execute();
    return query.rowsAffected() == 1;
}

QString holdRequestedMatch(Query& query, int employeeId, int jobId)
{
    // The job, then the job seeker: the order in which a placement locks them, so that
    // two desks never wait for each other.
    if (!holdOpenJob(query, jobId))
        return QStringLiteral("This job has no open position left, so the request was not sent.");
    if (!holdWaitingJobSeeker(query, employeeId))
        return QStringLiteral("This job seeker has already been placed, so the request was not sent.");
    return {};
}

QString dispatchConfirmation(const QString& sender)
{
    if (sender == Role::SysAdmin)
        return QStringLiteral("Reports has been sent to both employer and employee");
    return QStringLiteral(
        "A request has been sent to System Operator, the result will be sent to you as a report");
}
