#pragma once

#include "Statement.h"

#include <QString>
#include <QVariant>

// What a query asks of the database: its own statement, with the filter and the
// order under which its rows are read. The statements built from it leave the
// query's statement untouched inside and add the filter, the order and the page
// around it, so the database selects and pages with its keys and indexes.
//
// Pages are read by key, never by position: a page starts after the last key read
// (or ends before the first), so rows that another desk adds or removes meanwhile
// never shift a page onto rows already read. Keys are bound values and a page's
// length is written out, so one statement text serves every page of a length and
// stays prepared, and the server plans it for that many rows.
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

    // How many keys a page read by its keys names (`rowsWithKeys`).
    static constexpr int kKeysPerStatement = 64;

    // The result's columns and no row; from `base.columnsText` when it has one.
    Statement columns() const;
    // Every row, ordered by the order key when there is one.
    Statement all() const;
    Statement count() const;
    // A keyset page: up to `limit` rows whose order key is greater than `lastKey` (a
    // null `lastKey`: from the first row), in order. Needs an order key whose values
    // are distinct; each page is a short statement of its own, so a reader can walk a
    // list of any length without holding it or keeping a statement open between pages.
    Statement rowsAfter(const QVariant& lastKey, qint64 limit) const;
    // Up to `limit` rows whose order key is less than `firstKey` (null: from the last
    // row), the last first.
    Statement rowsBefore(const QVariant& firstKey, qint64 limit) const;
    // Up to `limit` rows whose order key is `key` or greater, in order.
    Statement rowsFrom(const QVariant& key, qint64 limit) const;
    // The order keys of up to `limit` rows whose key is greater than `lastKey` (null:
    // from the first row), in order: a list read by its keys, a stretch at a time. Keys
    // may repeat (one record listed several times). From the statement's `keysText`
    // when it has one.
    Statement keysAfter(const QVariant& lastKey, qint64 limit) const;
    // The rows whose order key is one of `keys` (at most kKeysPerStatement; the text
    // always names that many, the rest bound as NULL, which no key equals).
    Statement rowsWithKeys(const QVariantList& keys) const;
    // The rows whose `column` (as the result names it) lies between `low` and `high`,
    // ordered by it and then by the order key.
    Statement rowsBetween(const QString& column, const QVariant& low, const QVariant& high) const;

    // The names with every repeated one (ignoring case) made unique: "ID", "ID:1".
    static QStringList distinctNames(const QStringList& names);

private:
    // `condition`, with its `values`, narrows the rows beside the filter.
    // `orderedByKey`: the caller orders the result by the key, so the statement's own
    // last clause ordering by the key alone goes.
    Statement from(const QString& select, const QString& condition = {}, const QVariantList& values = {},
                   bool orderedByKey = false) const;
    // `select` under `condition` ordered by the key (descending when asked), up to `limit` rows.
    Statement page(const QString& select, const QString& condition, const QVariantList& values, bool descending,
                   qint64 limit) const;
    // The rows (`select`) after `lastKey`, from the first when it is null, in order.
    Statement after(const QString& select, const QVariant& lastKey, qint64 limit) const;
};
