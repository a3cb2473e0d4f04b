#pragma once

class QSqlDatabase;
struct sqlite3;

// The SQLite handle under a Qt connection, or nullptr for other drivers.
sqlite3* sqliteHandle(const QSqlDatabase& db);

// Makes lower() of an SQLite connection fold every letter, not only ASCII, so that
// case-insensitive matching ("lower(col) LIKE lower(?)") behaves alike on every
// engine, and adds the aggregate median(x): the middle of the non-null values, or the
// mean of the two middle ones; NULL when there is none (PostgreSQL's
// percentile_cont(0.5)), and utc_seconds(t): unixepoch() of a time written as the
// program writes them ("2026-12-17T22:51:17Z"), NULL for any other text. Does nothing for other drivers. Throws DbError when it
// cannot register.
void installSqliteFunctions(QSqlDatabase& db);
