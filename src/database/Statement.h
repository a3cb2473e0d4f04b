#pragma once

#include <QString>
#include <QVariantList>

// A statement: its text together with the values bound to its placeholders, in order.
// Values that users typed travel only in `values`, never in `text`.
struct Statement {
    QString text;
    QVariantList values;

    Statement() = default;
    Statement(QString statementText, QVariantList boundValues = {})
        : text(std::move(statementText)), values(std::move(boundValues))
    {
    }

    bool isEmpty() const { return text.isEmpty(); }
    void clear()
    {
        text.clear();
        values.clear();
    }
    bool operator==(const Statement&) const = default;
};
