#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

class Query;

// One condition of a search statement: text with placeholders and the values bound
// to them, in order. Nothing taken from a user's data is ever part of the text.
struct MatchCondition {
    QString text;
    QVariantList values;
};

// A searched column, named as the schema spells it ({"Job", "Min. Age"}).
struct MatchColumn {
    QString table;
    QString name;
};

// The column as statement text: Job.Salary, Job."Min. Age".
QString sqlColumn(const MatchColumn& column);

// One search condition on `column`.
// - An empty value gives a constant: it holds for every row when keepWhenEmpty is
//   set, for none otherwise, and binds nothing.
// - Otherwise a NULL in the column satisfies it, and the column (on the left) is
//   compared by `op` ("=", ">=", "<=", "like"; empty means "=") with the value.
//   "like" holds when the column contains the value anywhere, ignoring case, with
//   the value taken literally (a typed % or _ is no wildcard). A value for a number
//   or flag column is bound as a number or flag.
// An unknown operator throws DbError.
MatchCondition MatchCriterion(bool keepWhenEmpty, const MatchColumn& column, const QString& op, const QString& value);

// MatchCriterion with the value of `sourceColumn` in the current row of `row`,
// read as text (NULL reads as the empty text).
MatchCondition FieldCriterion(const Query& row, bool keepWhenEmpty, const MatchColumn& column, const QString& op,
                              const QString& sourceColumn);

// All of the conditions hold (none given: every row).
MatchCondition allOf(const QList<MatchCondition>& conditions);
// At least one of the conditions holds (none given: no row).
MatchCondition anyOf(const QList<MatchCondition>& conditions);
