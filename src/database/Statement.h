#pragma once

#include <QString>
#include <QVariantList>

// A statement: its text together with the values bound to its placeholders, in order.
// Values that users typed travel only in `values`, never in `text`.
struct Statement {
    QString text;
    QVariantList values;
    // Optional: a statement of the same columns that gives the same rows in the same
    // order from a narrower start. A list that reads its keys before its rows reads
    // them from it; the rows themselves come from `text`.
    QString keysText;
    QVariantList keysValues;
    // Optional: a statement whose one row holds the number of rows of `text`, kept by
    // the database, for a list that needs its length without a filter of its own.
    QString countText;
    QVariantList countValues;
    // Optional: a statement of the same columns whose text stays the same from one
    // search to the next, so that a list asks for the names of its columns once.
    QString columnsText;

    Statement() = default;
    Statement(QString statementText, QVariantList boundValues = {})
        : text(std::move(statementText)), values(std::move(boundValues))
    {
    }

    bool isEmpty() const { return text.isEmpty(); }
    void clear() { *this = Statement(); }
    bool operator==(const Statement&) const = default;
};
