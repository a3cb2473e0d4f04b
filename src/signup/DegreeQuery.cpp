/*
 * Keeps one query of the degrees and answers from it through its filter, which both lookups
 * replace before they read.
 */
#include "DegreeQuery.h"

#include "database/Query.h"

Query* createDegreeQuery(QObject* parent)
{
    auto* query = new Query(parent);
    query->setObjectName(QStringLiteral("Query2"));
    query->setReading(Query::Reading::Whole);
    query->setStatement(Statement("select * from Degree;"));
    query->setFiltered(true);
    query->open();
    return query;
}

QStringList degreeTitles(Query& query)
{
    // A filter left by degreeId would hide the other titles.
    query.setFilter(QString());
    query.open();
    QStringList titles;
    for (query.first(); !query.eof(); query.next())
        titles << query.readText("Title");
    return titles;
}

int degreeId(Query& query, const QString& title)
{
    query.setFilter(RowFilter::textEquals("Title", title));
    query.first();
    return int(query.readInt("ID"));
}
