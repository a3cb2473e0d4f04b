#pragma once

#include <QString>

// Texts that the program orders follow one order on every engine: that of their
// UTF-8 bytes, which is SQLite's own. A PostgreSQL database orders text by its
// collation otherwise, and two agencies' servers may differ ('amsterdam' comes before
// 'Bucharest' under en-US, after 'Zagreb' by bytes).
namespace TextOrder {

// `expression`, to stand in an ORDER BY, ordered by its bytes on the engine of the
// program's database.
QString bytewise(const QString& expression);

} // namespace TextOrder
