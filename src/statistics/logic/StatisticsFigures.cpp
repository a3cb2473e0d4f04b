#include "StatisticsFigures.h"

#include "database/Database.h"
#include "database/DecisionFigures.h"
#include "database/Query.h"
#include "database/TextOrder.h"

#include <QMap>
#include <cmath>
#include <utility>

namespace {

constexpr int kMonths = 12;
constexpr int kTop = 15;
constexpr double kSecondsPerDay = 86400;

// A month of decisions: those whose DecidedAt starts with its label ("2026-02"), the
// texts from the label up to the label with its last character raised by one, which
// for the program's own times (ISO 8601 in UTC) are those of the month.
struct Month {
    QString label;
    QString ends;
};

// The twelve months that end with the month of `now`, oldest first.
QList<Month> lastTwelveMonths(const QDateTime& now)
{
    const QDate today = now.toUTC().date();
    const QDate current(today.year(), today.month(), 1);
    QList<Month> months;
    for (int back = kMonths - 1; back >= 0; --back) {
        const QString label = current.addMonths(-back).toString("yyyy-MM");
        QString ends = label;
        ends.back() = QChar(ends.back().unicode() + 1);
        months.append({label, ends});
    }
    return months;
}

void open(Query& query, const Statement& statement)
{
    query.setReading(Query::Reading::Whole);
    query.setStatement(statement);
    query.open();
}

// A month's figures: its accepted and rejected decisions, and the median wait from
// request to decision of those whose request time is known, in seconds as the
// database gave it (empty when there is none).
struct MonthFigures {
    qint64 accepted = 0;
    qint64 rejected = 0;
    QString medianWait;
};

QString placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("CAST(? AS text)")).join(", ");
}

// The figures kept for months that are over, of those whose decisions did not change
// since they were counted.
QMap<QString, MonthFigures> keptFigures(const QList<Month>& months)
{
    QMap<QString, MonthFigures> kept;
    if (months.isEmpty())
        return kept;
    Statement statement{"SELECT Month, Accepted, Rejected, MedianWait FROM DecisionMonth WHERE Month IN (" +
                        placeholders(months.size()) + ") AND FiguresAt = Changes"};
    for (const Month& month : months)
        statement.values << month.label;
    Query query;
    open(query, statement);
    for (; !query.eof(); query.next())
        kept.insert(query.readText("Month"),
                    {query.readInt("Accepted"), query.readInt("Rejected"), query.readText("MedianWait")});
    return kept;
}

// Counts the months' figures, each month one aggregate over its own range of the
// decisions' index by time, which holds all three, so that each decision is read once
// and nothing is sorted but the rows of the months. Each month comes with the changes
// its decisions had when counted, read in the same statement: the figures are those of
// that many changes. Null changes: the month has no decisions on record.
QMap<QString, std::pair<MonthFigures, QVariant>> countedFigures(const QList<Month>& months)
{
    QMap<QString, std::pair<MonthFigures, QVariant>> counted;
    const QString aggregates = " (SELECT Changes FROM DecisionMonth WHERE Month = CAST(? AS text)) AS Changes," +
                               DecisionFigures::aggregates(Database::engine()) +
                               " FROM Decision WHERE DecidedAt >= CAST(? AS text) AND DecidedAt < CAST(? AS text)";
    QStringList branches;
    Statement statement;
    for (const Month& month : months) {
        branches << "SELECT CAST(? AS text) AS Label," + aggregates;
        statement.values << month.label << month.label << month.label << month.ends;
    }
    statement.text = branches.join(" UNION ALL ");
    Query query;
    open(query, statement);
    for (; !query.eof(); query.next()) {
        const QString changes = query.readText("Changes");
        counted.insert(query.readText("Label"),
                       {{query.readInt("Accepted"), query.readInt("Rejected"), query.readText("MedianWait")},
                        changes.isEmpty() ? QVariant() : QVariant(changes.toLongLong())});
    }
    return counted;
}

// Keeps the figures of months that are over, each unless its decisions changed after
// they were counted (another desk's write meanwhile): then the next opening counts it.
void keep(const QMap<QString, std::pair<MonthFigures, QVariant>>& counted, const QString& current)
{
    QList<Statement> updates;
    for (auto month = counted.cbegin(); month != counted.cend(); ++month) {
        const auto& [figures, changes] = month.value();
        if (month.key() == current || changes.isNull())
            continue;
        updates.append({"UPDATE DecisionMonth SET FiguresAt = Changes, Accepted = ?, Rejected = ?, MedianWait = ? "
                        "WHERE Month = ? AND Changes = ?",
                        {figures.accepted, figures.rejected,
                         figures.medianWait.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : figures.medianWait,
                         month.key(), changes}});
    }
    if (updates.isEmpty())
        return;
    Database::transact([&] {
        Query query;
        for (const Statement& update : std::as_const(updates)) {
            query.setStatement(update);
            query.execute();
        }
    });
}

// Per month: the accepted and the rejected decisions, and the median wait. A month that
// is over is counted once and its figures kept until one of its decisions changes; the
// current month is counted at every opening.
void readMonths(StatisticsFigures& figures, const QDateTime& now)
{
    const QList<Month> months = lastTwelveMonths(now);
    const QString current = months.last().label;
    const QMap<QString, MonthFigures> kept = keptFigures(months.first(kMonths - 1));
    QList<Month> toCount;
    for (const Month& month : months)
        if (!kept.contains(month.label))
            toCount << month;
    const auto counted = countedFigures(toCount);
    keep(counted, current);

    figures.placements.header = {"Month", "Placements"};
    figures.decisions.header = {"Month", "Accepted", "Rejected"};
    figures.daysToDecision.header = {"Month", "Median days"};
    for (const Month& month : months) {
        const MonthFigures shown = kept.contains(month.label) ? kept.value(month.label)
                                                              : counted.value(month.label).first;
        figures.placements.rows << QVariantList{month.label, shown.accepted};
        figures.decisions.rows << QVariantList{month.label, shown.accepted, shown.rejected};
        QVariant days;
        if (!shown.medianWait.isEmpty())
            days = std::round(shown.medianWait.toDouble() / kSecondsPerDay * 10) / 10;
        figures.daysToDecision.rows << QVariantList{month.label, days};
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
