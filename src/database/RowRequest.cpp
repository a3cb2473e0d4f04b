#include "RowRequest.h"

#include "Schema.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QString withoutFinalSemicolon(QString text)
{
    text = text.trimmed();
    while (text.endsWith(';'))
        text = text.chopped(1).trimmed();
    return text;
}

// The statement without a last clause that orders it by `key` alone, for a reading that
// orders it by the key around it. PostgreSQL plans an ordered statement inside another
// on its own, for all its rows (hash joins of whole tables before a page of 65); without
// the clause it plans the two as one, for the page.
QString withoutOrderByKey(const QString& text, const QString& key)
{
    // Made once per key: every page of a list asks, and a list has one key.
    thread_local QHash<QString, QRegularExpression> byKey;
    auto found = byKey.constFind(key);
    if (found == byKey.constEnd())
        found = byKey.insert(key, QRegularExpression("\\border\\s+by\\s+(" + QRegularExpression::escape(key) + "|\"" +
                                                         QRegularExpression::escape(key) + "\")(\\s+asc)?\\s*$",
                                                     QRegularExpression::CaseInsensitiveOption));
    const QRegularExpressionMatch match = found->match(text);
    return match.hasMatch() ? text.left(match.capturedStart()) : text;
}

} // namespace

Statement RowRequest::from(const QString& select, const QString& condition, const QVariantList& values,
                           bool orderedByKey) const
{
    QString inner = withoutFinalSemicolon(base.text);
    if (orderedByKey && !orderKey.isEmpty())
        inner = withoutOrderByKey(inner, orderKey);
    // The line breaks keep a comment at the end of the statement from swallowing the rest.
    Statement statement(select + " FROM (\n" + inner + "\n) AS karvel_rows", base.values);
    if (!columnNames.isEmpty()) {
        QStringList names;
        for (const QString& name : columnNames)
            names << Schema::quoted(name);
        statement.text += "(" + names.join(", ") + ")";
    }
    QStringList conditions;
    if (!filterColumn.isEmpty()) {
        const QString column = Schema::quoted(filterColumn);
        conditions << (filterIgnoresCase ? "lower(" + column + ") = lower(?)" : column + " = ?");
        statement.values << filterValue;
    }
    if (!condition.isEmpty()) {
        conditions << condition;
        statement.values << values;
    }
    if (!conditions.isEmpty())
        statement.text += " WHERE " + conditions.join(" AND ");
    return statement;
}

Statement RowRequest::page(const QString& select, const QString& condition, const QVariantList& values,
                           bool descending, qint64 limit) const
{
    Statement statement = from(select, condition, values, true);
    // The limit is written out: a prepared statement that PostgreSQL plans once for all
    // its values takes a bound limit for a tenth of the rows, and joins them all.
    statement.text += " ORDER BY " + Schema::quoted(orderKey) + (descending ? " DESC" : "") + " LIMIT " +
                      QString::number(limit);
    return statement;
}

QStringList RowRequest::distinctNames(const QStringList& names)
{
    QStringList distinct;
    for (const QString& name : names) {
        QString unique = name;
        for (int n = 1; distinct.contains(unique, Qt::CaseInsensitive); ++n)
            unique = name + ':' + QString::number(n);
        distinct << unique;
    }
    return distinct;
}

Statement RowRequest::columns() const
{
    // A condition that is false before any table is read: PostgreSQL then plans no join
    // of the statement, where LIMIT 0 has it plan them all (1-2 ms for a search).
    if (base.columnsText.isEmpty())
        return from("SELECT *", "FALSE", {});
    RowRequest sameColumns;
    sameColumns.base = Statement(base.columnsText);
    return sameColumns.columns();
}

Statement RowRequest::all() const
{
    Statement statement = from("SELECT *", {}, {}, !orderKey.isEmpty());
    if (!orderKey.isEmpty())
        statement.text += " ORDER BY " + Schema::quoted(orderKey);
    return statement;
}

Statement RowRequest::count() const
{
    if (!base.countText.isEmpty() && filterColumn.isEmpty())
        return Statement(base.countText, base.countValues);
    return from("SELECT count(*)");
}

Statement RowRequest::after(const QString& select, const QVariant& lastKey, qint64 limit) const
{
    if (lastKey.isNull())
        return page(select, {}, {}, false, limit);
    return page(select, Schema::quoted(orderKey) + " > ?", {lastKey}, false, limit);
}

Statement RowRequest::rowsAfter(const QVariant& lastKey, qint64 limit) const
{
    return after("SELECT *", lastKey, limit);
}

Statement RowRequest::rowsBefore(const QVariant& firstKey, qint64 limit) const
{
    if (firstKey.isNull())
        return page("SELECT *", {}, {}, true, limit);
    return page("SELECT *", Schema::quoted(orderKey) + " < ?", {firstKey}, true, limit);
}

Statement RowRequest::rowsFrom(const QVariant& key, qint64 limit) const
{
    return page("SELECT *", Schema::quoted(orderKey) + " >= ?", {key}, false, limit);
}

Statement RowRequest::keysAfter(const QVariant& lastKey, qint64 limit) const
{
    if (base.keysText.isEmpty())
        return after("SELECT " + Schema::quoted(orderKey), lastKey, limit);
    RowRequest narrower = *this;
    narrower.base = Statement(base.keysText, base.keysValues);
    return narrower.keysAfter(lastKey, limit);
}

Statement RowRequest::rowsWithKeys(const QVariantList& keys) const
{
    QVariantList bound = keys.mid(0, kKeysPerStatement);
    while (bound.size() < kKeysPerStatement)
        bound << QVariant();
    const QStringList marks(kKeysPerStatement, QStringLiteral("?"));
    return from("SELECT *", Schema::quoted(orderKey) + " IN (" + marks.join(", ") + ")", bound);
}

Statement RowRequest::rowsBetween(const QString& column, const QVariant& low, const QVariant& high) const
{
    const QString quoted = Schema::quoted(column);
    Statement statement = from("SELECT *", quoted + " BETWEEN ? AND ?", {low, high});
    statement.text += " ORDER BY " + quoted;
    if (!orderKey.isEmpty())
        statement.text += ", " + Schema::quoted(orderKey);
    return statement;
}
