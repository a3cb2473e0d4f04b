#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Fills the open database with realistic, reproducible data for demonstrations and
// the benchmark: job seekers with their cities and certificates, employers with their
// jobs, the reports of requests in progress and decided, and the record of the
// decisions of the last year and a half. The same seed, counts and reference time
// give the same rows on every engine; only the password hashes differ (their salts
// are random).
namespace Generator {

struct Options {
    int employees = 0;
    int employers = 0;
    quint64 seed = 1;
    // Where the generated history ends: every request and decision lies before it.
    QDateTime referenceTime = QDateTime::currentDateTimeUtc();
};

struct Summary {
    qint64 firstEmployee = 0; // IDs of the new job seekers, 0 when none
    qint64 lastEmployee = 0;
    qint64 firstEmployer = 0; // IDs of the new employers, 0 when none
    qint64 lastEmployer = 0;
    qint64 jobs = 0;
    qint64 cities = 0;
    qint64 certificates = 0;
    qint64 reports = 0;
    qint64 decisions = 0;
};

// The password of the generated account with this ID. Accounts share a few
// passwords, so that only those few are hashed.
QString passwordFor(qint64 id);
QString passwordRule();

// The accounts, job seekers and employers, that the open database holds, whoever made them.
qint64 accounts();

// Appends the rows to the database open as the program's connection, all in one
// transaction. Throws DbError; on error nothing is added.
Summary generate(const Options& options);

} // namespace Generator
