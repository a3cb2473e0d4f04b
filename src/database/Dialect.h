#pragma once

#include "Engine.h"

#include <QString>

// The words of a statement that differ between the engines, in one place.
namespace Dialect {

// A scalar subquery: the texts of `expression` over the rows of `fromWhere` (a FROM
// clause with its WHERE, which may name the outer statement's columns), in the order
// of `orderBy`, joined into one text with `separator` (fixed text); NULL when no row
// has one. SQLite before 3.44 has no ordered aggregate: it joins the rows of an
// ordered subquery, which it reads in that order.
QString joinedTexts(Engine engine, const QString& expression, const QString& fromWhere, const QString& orderBy,
                    const QString& separator);

} // namespace Dialect
