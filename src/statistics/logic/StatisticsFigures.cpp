#include "StatisticsFigures.h"

#include "database/Database.h"
#include "database/Query.h"
#include "database/TextOrder.h"

#include <cmath>

namespace {

constexpr int kMonths = 12;
constexpr int kTop = 15;
constexpr double kSecondsPerDay = 86400;

// The only SQL the two engines write differently. Both count in whole seconds, so
// the figures come out alike to the last digit.
struct Dialect {
    QString epochSeconds; // %1, an ISO 8601 text, as whole seconds since 1970 (UTC)
    QString median;       // %1: the middle value, or the mean of the two middle ones
};

const Dialect& dialect()
{
    // median() and utc_seconds() are the program's own on SQLite (SqliteFunctions):
    // utc_seconds() reads the times the program writes, unixepoch() any other.
    static const Dialect sqlite{"coalesce(utc_seconds(%1), unixepoch(%1))", "median(%1)"};
    static const Dialect postgres{"CAST(floor(extract(epoch FROM CAST(%1 AS timestamptz))) AS bigint)",
                                  "percentile_cont(0.5) WITHIN GROUP (ORDER BY %1)"};
    return Database::engine() == Engine::Postgres ? postgres : sqlite;
}

// A month: its label and the first instant that belongs to it and the first that does
// not, as ISO 8601 texts in UTC, which sort as the times they name.
struct Month {
    QString label;
    QString starts;
    QString ends;
};

// The twelve months that end with the month of `now`, oldest first.
QList<Month> lastTwelveMonths(const QDateTime& now)
{
    const QDate today = now.toUTC().date();
    const QDate current(today.year(), today.month(), 1);
    QList<Month> months;
    for (int back = kMonths - 1; back >= 0; --back) {
        const QDate first = current.addMonths(-back);
        months.append({first.toString("yyyy-MM"), first.toString("yyyy-MM-dd") + "T00:00:00Z",
                       first.addMonths(1).toString("yyyy-MM-dd") + "T00:00:00Z"});
    }
    return months;
}

void open(Query& query, const Statement& statement)
{
    query.setReading(Query::Reading::Whole);
    query.setStatement(statement);
    query.open();
}

// Per month: the accepted and the rejected decisions, and the median wait from request
// to decision of those whose request time is known. Each month is one aggregate over
// its own range of the decisions' index by time, which holds all three, so each
// decision is read once and nothing is sorted but the twelve rows.
void readMonths(StatisticsFigures& figures, const QDateTime& now)
{
    const Dialect& sql = dialect();
    const QString seconds = sql.epochSeconds.arg("DecidedAt") + " - " + sql.epochSeconds.arg("RequestedAt");
    const QString aggregates = " count(*) FILTER (WHERE Outcome = 'accepted') AS Accepted,"
                               " count(*) FILTER (WHERE Outcome = 'rejected') AS Rejected, " +
                               sql.median.arg(seconds) +
                               " FILTER (WHERE RequestedAt IS NOT NULL) AS MedianWait"
                               " FROM Decision WHERE DecidedAt >= CAST(? AS text) AND DecidedAt < CAST(? AS text)";
    QStringList branches;
    Statement statement;
    for (const Month& month : lastTwelveMonths(now)) {
        branches << "SELECT CAST(? AS text) AS Label," + aggregates;
        statement.values << month.label << month.starts << month.ends;
    }
    statement.text = branches.join(" UNION ALL ") + " ORDER BY Label";
    Query query;
    open(query, statement);

    figures.placements.header = {"Month", "Placements"};
    figures.decisions.header = {"Month", "Accepted", "Rejected"};
    figures.daysToDecision.header = {"Month", "Median days"};
    for (; !query.eof(); query.next()) {
        const QString month = query.readText("Label");
        const qint64 accepted = query.readInt("Accepted");
        figures.placements.rows << QVariantList{month, accepted};
        figures.decisions.rows << QVariantList{month, accepted, query.readInt("Rejected")};
        const QString wait = query.readText("MedianWait");
        QVariant days;
        if (!wait.isEmpty())
            days = std::round(wait.toDouble() / kSecondsPerDay * 10) / 10;
        figures.daysToDecision.rows << QVariantList{month, days};
    }
}

// The 15 largest groups of a statement that returns a label and a number, largest
// first, equal numbers in the order of their labels.
FigureTable readTop(const QStringList& header, const QString& select, const QString& label)
{
    FigureTable table{header, {}};
    Query query;
    const QString order = " ORDER BY 2 DESC, " + TextOrder::bytewise(label);
    open(query, {select + order + " LIMIT " + QString::number(kTop)});
    for (; !query.eof(); query.next())
        table.rows << QVariantList{query.readText("Label"), query.readInt("Amount")};
    return table;
}

} // namespace

StatisticsFigures StatisticsFigures::read(const QDateTime& now)
{
    StatisticsFigures figures;
    readMonths(figures, now);
    // Both come from the counts the database keeps as it changes (Tally.h), so an
    // opening reads a row per city and per job, whatever the size of the agency.
    figures.openPositions = readTop({"City", "Open positions"},
                                    "SELECT City AS Label, Amount FROM OpenTally WHERE Amount > 0", "City");
    figures.waiting = readTop({"Requested job", "Job seekers waiting"},
                              "SELECT Job AS Label, Amount FROM WaitingTally WHERE Amount > 0", "Job");
    return figures;
}
