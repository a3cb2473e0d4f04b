#pragma once

#include <QString>
#include <QStringList>

class Query;
class QObject;

// The degree list of a sign-up window: "select * from Degree;" with filtering on,
// opened when the window is created and looked up by title when a row is stored.
Query* createDegreeQuery(QObject* parent);

// The titles of every degree in the order read (the filter is cleared first).
QStringList degreeTitles(Query& query);

// The ID of the degree with this title, or 0 when there is none.
int degreeId(Query& query, const QString& title);
