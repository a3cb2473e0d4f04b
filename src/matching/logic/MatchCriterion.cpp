/*
 * Builds SQL search conditions as text with ? placeholders, each carried together with the values
 * for them. MatchCriterion makes a single comparison and FieldCriterion feeds it from a row, while
 * allOf and anyOf nest such results into larger groups. Texts and values grow in the same order at
 * every level, which keeps each placeholder lined up with its value.
 */
#include "MatchCriterion.h"

#include "database/DbError.h"
#include "database/Query.h"
#include "database/Schema.h"


namespace {

// Looks the column up without regard to case. An unknown table or column counts as Text, so its
// value is bound unchanged.
Schema::ColumnType columnType(const MatchColumn& column)
{
    if (const Schema::Table* table = Schema::findTable(column.table))
        for (const Schema::Column& c : table->columns)
            if (c.name.compare(column.name, Qt::CaseInsensitive) == 0)
                return c.type;
    return Schema::ColumnType::Text;
}

// The value as the column's type binds it: numbers as numbers, flags as flags.
QVariant boundValue(const MatchColumn& column, const QString& value)
{
    bool isNumber = false;
    const qint64 number = value.toLongLong(&isNumber);
    // Text that does not fit the type falls through to the last return and is bound as it stands:
    // for an integer column "25" becomes 25 but "abc" stays text. A flag also takes numbers, so
    // "0" binds as false.
    switch (columnType(column)) {
    case Schema::ColumnType::Key:
    case Schema::ColumnType::Integer:
    case Schema::ColumnType::SmallInt:
        if (isNumber)
            return number;
        break;
    case Schema::ColumnType::Boolean:
        if (value.compare("True", Qt::CaseInsensitive) == 0)
            return true;
        if (value.compare("False", Qt::CaseInsensitive) == 0)
            return false;
        if (isNumber)
            return number != 0;
        break;
    case Schema::ColumnType::Text:
        break;
    }
    return value;
}

// The value as a LIKE pattern that matches it literally, anywhere in the text.
QString containsPattern(const QString& value)
{
    QString escaped = value;
    // The backslash must be doubled first, or the ones added for % and _ would be doubled too.
    // "5%_" becomes "%5\%\_%".
    escaped.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
    return '%' + escaped + '%';
}

// The outer parentheses keep an OR group whole inside an AND. An empty list would give "()", so
// both callers answer that case themselves.
MatchCondition joined(const QList<MatchCondition>& conditions, const QString& connective)
{
    MatchCondition result;
    QStringList texts;
    for (const MatchCondition& c : conditions) {
        texts << c.text;
        result.values += c.values;
    }
    result.text = '(' + texts.join(' ' + connective + ' ') + ')';
    return result;
}

} // namespace

QString sqlColumn(const MatchColumn& column)
{
    return Schema::sqlName(column.table) + '.' + Schema::sqlName(column.name);
}

MatchCondition MatchCriterion(bool keepWhenEmpty, const MatchColumn& column, const QString& op, const QString& value)
{
    if (value.isEmpty())
        return {keepWhenEmpty ? "TRUE" : "FALSE", {}};
    const QString name = sqlColumn(column);
    // Opens a parenthesis that each return below closes: Salary of Job with ">=" and "1000" gives
    // (Job.Salary IS NULL OR Job.Salary >= ?).
    const QString isNull = '(' + name + " IS NULL OR ";
    if (op == "like")
        return {isNull + "lower(" + name + ") LIKE lower(?) ESCAPE '\\')", {containsPattern(value)}};
    // The operator becomes part of the statement text and cannot be bound, so only these spellings
    // pass.
    static const QStringList comparisons = {"=", ">=", "<="};
    const QString comparison = op.isEmpty() ? "=" : op;
    if (!comparisons.contains(comparison))
        throw DbError("Unknown search operator " + op);
    return {isNull + name + ' ' + comparison + " ?)", {boundValue(column, value)}};
}

MatchCondition FieldCriterion(const Query& row, bool keepWhenEmpty, const MatchColumn& column, const QString& op,
                              const QString& sourceColumn)
{
    return MatchCriterion(keepWhenEmpty, column, op, row.readText(sourceColumn));
}

MatchCondition allOf(const QList<MatchCondition>& conditions)
{
    return conditions.isEmpty() ? MatchCondition{"TRUE", {}} : joined(conditions, "AND");
}

MatchCondition anyOf(const QList<MatchCondition>& conditions)
{
    return conditions.isEmpty() ? MatchCondition{"FALSE", {}} : joined(conditions, "OR");
}
