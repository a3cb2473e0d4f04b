#pragma once

#include <QDateTime>
#include <QString>

// The time as the agency's database tells it. On PostgreSQL every desk reads the
// server's clock, so that times written at different desks compare truly (inside a
// transaction it is the transaction's start); on SQLite the desk's own clock serves.
namespace DatabaseClock {

// The time now as the program stamps its rows: ISO 8601 in UTC to the second
// ("2026-12-15T19:30:25Z"), which sorts as the times it names. Throws DbError.
QString stamp();

// The time now to the millisecond. Throws DbError.
QDateTime now();

} // namespace DatabaseClock
