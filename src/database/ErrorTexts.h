#pragma once

#include "DbError.h"

#include <QList>
#include <QStringList>

// The database failures the operator can do something about, each with the one
// sentence that tells him what happened and what to do. The windows show the
// sentence and keep the driver's own words for the details.
namespace ErrorTexts {

struct Entry {
    DbError::Kind kind;
    QStringList sqlStates;  // PostgreSQL: a five-character SQLSTATE, or the two characters of its class
    QList<int> sqliteCodes; // primary result codes; an extended code counts as its primary one
    QStringList fragments;  // in the driver's text, for failures that come without a code
    QString sentence;
};

// Looked through in order; more particular texts come before more general ones.
const QList<Entry>& table();

// The kind of a failure: its code decides when the driver gave one, its text otherwise
// (libpq's connection failures, a SQLite COMMIT that Qt reports without the code).
DbError::Kind classify(const QString& nativeCode, const QString& text);

// The sentence for a kind; empty for Other.
QString sentence(DbError::Kind kind);

} // namespace ErrorTexts
