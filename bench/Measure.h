#pragma once

#include "database/Engine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

// Timing, memory and the raw floor of the benchmark: the engine's own command-line tool.
namespace Measure {

// Milliseconds on the steady clock since an arbitrary start.
double now();

double median(std::vector<double> values);

// Runs `action` `times` times and returns the median of its durations in ms.
double medianOf(int times, const std::function<void()>& action);

// Shows a window and returns once it has painted.
void showPainted(QWidget& window);

// Whether the run takes the group of figures named `group` ("startup", "moves", ...):
// every group, or those that KARVEL_BENCH_ONLY names, separated by commas.
bool chosen(const QString& group);

// The peak resident set of this process so far (VmHWM), in MiB.
double peakMemoryMiB();

// Records every statement the program's queries run, with its bound values written
// in as the engine's literals, so that the engine's own tool can run them again.
class StatementLog
{
public:
    StatementLog();
    ~StatementLog();

    void start();
    QStringList stop();

private:
    bool m_recording = false;
    QStringList m_statements;
};

// The same statements run by the engine's command-line tool (sqlite3 on the database
// file, psql on the database), output thrown away. Statements that write are rolled back.
struct RawRun {
    double ms = 0;
    double peakMiB = 0;
};
// Started through karvel-raw-tool, which sits beside karvel-bench.
RawRun runRawTool(const DatabaseLocation& database, const QStringList& statements);

// The median of `times` runs, and the largest peak among them.
RawRun medianRawRun(int times, const DatabaseLocation& database, const QStringList& statements);

// "sqlite3" or "psql".
QString rawToolName(const DatabaseLocation& database);

} // namespace Measure
