#pragma once

#include "Engine.h"

#include <QString>

// The statistics' figures of a month of decisions, written once for the statistics
// window and for the months' kept figures (DecisionMonth, Tally.h), so that what is
// kept is what an opening would count.
namespace DecisionFigures {

// The month of a decision, as `decidedAt` (a column of Decision rows) names it: the
// first seven characters, "2026-02". The triggers count changes by it and the kept
// figures are kept by it.
QString monthOf(const QString& decidedAt);

// The aggregate columns over rows of Decision: Accepted and Rejected, the decisions of
// each outcome, and MedianWait, the median of the waits from request to decision in
// whole seconds of those whose request time is known (NULL when there is none).
QString aggregates(Engine engine);

// Keeps the figures of every month that has decisions as they stand now, at the
// month's present count of changes.
QString keepEveryMonth(Engine engine);

} // namespace DecisionFigures
