#include "StatisticsFigures.h"

#include "database/Database.h"
#include "database/Query.h"

#include <QMap>
#include <cmath>

namespace {

constexpr int kMonths = 12;
constexpr int kTop = 15;
constexpr double kSecondsPerDay = 86400;

// The only SQL the two engines write differently. Both give whole seconds, so the
// figures come out alike to the last digit.
struct Dialect {
    QString epochSeconds; // %1, an ISO 8601 text, as whole seconds since 1970 (UTC)
    QString byteOrder;    // %1, a text ordered by its bytes, whatever the database's locale
};

const Dialect& dialect()
{
    static const Dialect sqlite{"CAST(strftime('%s', %1) AS INTEGER)", "%1"};
    static const Dialect postgres{"CAST(floor(extract(epoch FROM CAST(%1 AS timestamptz))) AS bigint)",
                                  "%1 COLLATE \"C\""};
    return Database::engine() == Engine::Postgres ? postgres : sqlite;
}

// The twelve months ("2026-01") that end with the month of `now`, oldest first.
QStringList lastTwelveMonths(const QDateTime& now)
{
    const QDate today = now.toUTC().date();
    const QDate current(today.year(), today.month(), 1);
    QStringList months;
    for (int back = kMonths - 1; back >= 0; --back)
        months << current.addMonths(-back).toString("yyyy-MM");
    return months;
}

// The bound values that select the decisions of `months`: from the first day of the
// first month to the first day after the last. ISO 8601 texts in UTC sort as times.
QVariantList decidedWithin(const QStringList& months)
{
    const QDate last = QDate::fromString(months.last() + "-01", "yyyy-MM-dd");
    return {months.first() + "-01T00:00:00Z", last.addMonths(1).toString("yyyy-MM-dd") + "T00:00:00Z"};
}

const QString kDecidedMonth = QStringLiteral("substr(DecidedAt, 1, 7)");

void open(Query& query, const Statement& statement)
{
    query.setReading(Query::Reading::Whole);
    query.setStatement(statement);
    query.open();
}

// Accepted and rejected decisions per month; months without any read 0.
void readDecisions(StatisticsFigures& figures, const QStringList& months)
{
    QMap<QString, QMap<QString, qint64>> counts; // month -> outcome -> decisions
    Query query;
    open(query, {"SELECT " + kDecidedMonth + " AS DecidedMonth, Outcome, count(*) AS Decisions FROM Decision"
                 " WHERE DecidedAt >= ? AND DecidedAt < ? GROUP BY " + kDecidedMonth + ", Outcome",
                 decidedWithin(months)});
    for (; !query.eof(); query.next())
        counts[query.readText("DecidedMonth")][query.readText("Outcome")] = query.readInt("Decisions");

    figures.placements.header = {"Month", "Placements"};
    figures.decisions.header = {"Month", "Accepted", "Rejected"};
    for (const QString& month : months) {
        const qint64 accepted = counts[month].value("accepted");
        figures.placements.rows << QVariantList{month, accepted};
        figures.decisions.rows << QVariantList{month, accepted, counts[month].value("rejected")};
    }
}

// The median of the days from request to decision per month, over the decisions
// whose request time is known. Each month's one or two middle waits are found by the
// database; a month without decisions has no figure.
void readDaysToDecision(StatisticsFigures& figures, const QStringList& months)
{
    const Dialect& sql = dialect();
    const QString seconds = sql.epochSeconds.arg("DecidedAt") + " - " + sql.epochSeconds.arg("RequestedAt");
    QMap<QString, QList<qint64>> middles; // month -> its middle waits in seconds
    Query query;
    open(query, {"SELECT DecidedMonth, Seconds FROM ("
                 " SELECT DecidedMonth, Seconds,"
                 " row_number() OVER (PARTITION BY DecidedMonth ORDER BY Seconds) AS Nth,"
                 " count(*) OVER (PARTITION BY DecidedMonth) AS Total FROM ("
                 "  SELECT " + kDecidedMonth + " AS DecidedMonth, " + seconds + " AS Seconds FROM Decision"
                 "  WHERE DecidedAt >= ? AND DecidedAt < ? AND RequestedAt IS NOT NULL) AS Waits) AS Ranked"
                 " WHERE Nth IN ((Total + 1) / 2, (Total + 2) / 2)",
                 decidedWithin(months)});
    for (; !query.eof(); query.next())
        middles[query.readText("DecidedMonth")] << query.readInt("Seconds");

    figures.daysToDecision.header = {"Month", "Median days"};
    for (const QString& month : months) {
        const QList<qint64> middle = middles.value(month);
        QVariant days;
        if (!middle.isEmpty()) {
            const double median = (middle.first() + middle.last()) / 2.0 / kSecondsPerDay;
            days = std::round(median * 10) / 10;
        }
        figures.daysToDecision.rows << QVariantList{month, days};
    }
}

// The 15 largest groups of a statement that returns a label and a number, largest
// first, equal numbers in the order of their labels.
FigureTable readTop(const QStringList& header, const QString& select, const QString& label)
{
    FigureTable table{header, {}};
    Query query;
    open(query, {select + " ORDER BY 2 DESC, " + dialect().byteOrder.arg(label) + " LIMIT " + QString::number(kTop)});
    for (; !query.eof(); query.next())
        table.rows << QVariantList{query.readText("Label"), query.readInt("Amount")};
    return table;
}

} // namespace

StatisticsFigures StatisticsFigures::read(const QDateTime& now)
{
    const QStringList months = lastTwelveMonths(now);
    StatisticsFigures figures;
    readDecisions(figures, months);
    readDaysToDecision(figures, months);
    // Open jobs of employers whose accounts have not expired, as the employers browser
    // lists them; a job without a city counts for none.
    figures.openPositions = readTop({"City", "Open positions"},
                                    "SELECT Job.Location AS Label, sum(Job.Requests) AS Amount FROM Job"
                                    " JOIN Employer ON Employer.ID = Job.EmployerID"
                                    " WHERE Job.Requests > 0 AND Employer.\"Password\" <> 'out'"
                                    " AND Job.Location <> '' GROUP BY Job.Location",
                                    "Job.Location");
    // Counted in the index of waiting job seekers by job, without reading their rows.
    figures.waiting = readTop({"Requested job", "Job seekers waiting"},
                              "SELECT Job AS Label, count(*) AS Amount FROM Employee"
                              " WHERE Found = FALSE AND Job <> '' GROUP BY Job",
                              "Job");
    return figures;
}
