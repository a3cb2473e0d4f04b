#pragma once

#include "Statement.h"

#include <QString>
#include <QVariant>

// What a query asks of the database: its own statement, with the filter and the
// order under which its rows are read. The statements built from it leave the
// query's statement untouched inside and add the filter, the order and the page
// around it, so the database selects and pages with its keys and indexes.
struct RowRequest {
    Statement base;
    QString filterColumn; // the result's column as named by the database; empty: no filter
    QVariant filterValue;
    bool filterIgnoresCase = false;
    QString orderKey; // the result's column; empty: the statement's own order
    // Names given to the statement's columns, in order; empty keeps the statement's
    // own. PostgreSQL cannot tell two columns of one name apart ("select * from Job,
    // Degree" has two ID columns), so there the later ones are renamed.
    QStringList columnNames;

    // The result's columns and no row.
    Statement columns() const;
    // Up to `limit` rows from `offset` on; limit < 0: every row (offset 0).
    Statement rows(qint64 offset, qint64 limit) const;
    // Up to `limit` rows, the last first, skipping the `offsetFromEnd` last ones.
    // Needs an order key.
    Statement rowsFromEnd(qint64 offsetFromEnd, qint64 limit) const;
    Statement count() const;
    // A keyset page: up to `limit` rows whose order key is greater than `lastKey` (a
    // null `lastKey`: from the first row), in order. Needs an order key whose values
    // are distinct; each page is a short statement of its own, so a reader can walk a
    // list of any length without holding it or keeping a statement open between pages.
    Statement rowsAfter(const QVariant& lastKey, qint64 limit) const;
    // The rows whose `column` (as the result names it) lies between `low` and `high`,
    // ordered by it and then by the order key.
    Statement rowsBetween(const QString& column, const QVariant& low, const QVariant& high) const;

    // The names with every repeated one (ignoring case) made unique: "ID", "ID:1".
    static QStringList distinctNames(const QStringList& names);

private:
    // `condition`, with its `values`, narrows the rows beside the filter.
    Statement from(const QString& select, const QString& condition = {}, const QVariantList& values = {}) const;
};
