#include "RowRequest.h"

#include "Schema.h"

namespace {

QString withoutFinalSemicolon(QString text)
{
    text = text.trimmed();
    while (text.endsWith(';'))
        text = text.chopped(1).trimmed();
    return text;
}

} // namespace

Statement RowRequest::from(const QString& select) const
{
    // The line breaks keep a comment at the end of the statement from swallowing the rest.
    Statement statement(select + " FROM (\n" + withoutFinalSemicolon(base.text) + "\n) AS karvel_rows", base.values);
    if (!columnNames.isEmpty()) {
        QStringList names;
        for (const QString& name : columnNames)
            names << Schema::quoted(name);
        statement.text += "(" + names.join(", ") + ")";
    }
    if (!filterColumn.isEmpty()) {
        const QString column = Schema::quoted(filterColumn);
        statement.text += filterIgnoresCase ? " WHERE lower(" + column + ") = lower(?)" : " WHERE " + column + " = ?";
        statement.values << filterValue;
    }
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
    Statement statement = from("SELECT *");
    statement.text += " LIMIT 0";
    return statement;
}

Statement RowRequest::rows(qint64 offset, qint64 limit) const
{
    Statement statement = from("SELECT *");
    if (!orderKey.isEmpty())
        statement.text += " ORDER BY " + Schema::quoted(orderKey);
    if (limit >= 0)
        statement.text += " LIMIT " + QString::number(limit) + " OFFSET " + QString::number(offset);
    return statement;
}

Statement RowRequest::rowsFromEnd(qint64 offsetFromEnd, qint64 limit) const
{
    Statement statement = from("SELECT *");
    statement.text += " ORDER BY " + Schema::quoted(orderKey) + " DESC LIMIT " + QString::number(limit);
    if (offsetFromEnd > 0)
        statement.text += " OFFSET " + QString::number(offsetFromEnd);
    return statement;
}

Statement RowRequest::count() const
{
    return from("SELECT count(*)");
}
