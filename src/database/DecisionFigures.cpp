#include "DecisionFigures.h"

namespace DecisionFigures {
namespace {

// The only SQL the two engines write differently. Both count in whole seconds, so
// the figures come out alike to the last digit.
struct Dialect {
    QString epochSeconds; // %1, an ISO 8601 text, as whole seconds since 1970 (UTC)
    QString median;       // %1: the middle value, or the mean of the two middle ones
    QString text;         // %1, a number of seconds, written as PostgreSQL writes it: 720426, 720426.5
};

const Dialect& dialect(Engine engine)
{
    // median() and utc_seconds() are the program's own on SQLite (SqliteFunctions):
    // utc_seconds() reads the times the program writes, unixepoch() any other.
    static const Dialect sqlite{
        "coalesce(utc_seconds(%1), unixepoch(%1))", "median(%1)",
        "CASE WHEN %1 = CAST(%1 AS integer) THEN CAST(CAST(%1 AS integer) AS text) ELSE CAST(%1 AS text) END"};
    static const Dialect postgres{"CAST(floor(extract(epoch FROM CAST(%1 AS timestamptz))) AS bigint)",
                                  "percentile_cont(0.5) WITHIN GROUP (ORDER BY %1)", "CAST(%1 AS text)"};
    return engine == Engine::Postgres ? postgres : sqlite;
}

} // namespace

QString monthOf(const QString& decidedAt)
{
    return "substr(" + decidedAt + ", 1, 7)";
}

QString aggregates(Engine engine)
{
    const Dialect& sql = dialect(engine);
    const QString seconds = sql.epochSeconds.arg("DecidedAt") + " - " + sql.epochSeconds.arg("RequestedAt");
    return " count(*) FILTER (WHERE Outcome = 'accepted') AS Accepted,"
           " count(*) FILTER (WHERE Outcome = 'rejected') AS Rejected, " +
           sql.median.arg(seconds) + " FILTER (WHERE RequestedAt IS NOT NULL) AS MedianWait";
}

QString keepEveryMonth(Engine engine)
{
    const QString month = monthOf("DecidedAt");
    return "UPDATE DecisionMonth SET FiguresAt = Changes, Accepted = Counted.Accepted, "
           "Rejected = Counted.Rejected, MedianWait = " +
           dialect(engine).text.arg("Counted.MedianWait") + " FROM (SELECT " + month + " AS Month," +
           aggregates(engine) + " FROM Decision WHERE DecidedAt IS NOT NULL GROUP BY " + month +
           ") AS Counted WHERE DecisionMonth.Month = Counted.Month";
}

} // namespace DecisionFigures
