#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariantList>

// The figures of one chart, as the table shown beside it: the column names, then one
// row per category with its label first and its numbers after. A null number is a
// month without a figure.
struct FigureTable {
    QStringList header;
    QList<QVariantList> rows;
};

// The agency's figures, read from its record of decisions and from the live tables.
// The database groups and counts; only the rows shown come back.
struct StatisticsFigures {
    FigureTable placements;     // accepted decisions per month
    FigureTable decisions;      // accepted and rejected decisions per month
    FigureTable openPositions;  // open positions by city, the 15 largest
    FigureTable waiting;        // waiting job seekers by requested job, the 15 largest
    FigureTable daysToDecision; // median days from request to decision per month

    // The months are the twelve that end with the month of `now`, in UTC, each shown
    // even when nothing happened in it. Throws DbError.
    static StatisticsFigures read(const QDateTime& now);
};

