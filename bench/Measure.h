#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;
struct sqlite3;

// Timing, memory and the raw sqlite3 floor of the benchmark.
namespace Measure {

// Milliseconds on the steady clock since an arbitrary start.
double now();

double median(std::vector<double> values);

// Runs `action` `times` times and returns the median of its durations in ms.
double medianOf(int times, const std::function<void()>& action);

// Shows a window and returns once it has painted.
void showPainted(QWidget& window);

// The peak resident set of this process so far (VmHWM), in MiB.
double peakMemoryMiB();

// Records every statement the connection runs, with its bound values written in.
class StatementLog
{
public:
    explicit StatementLog(sqlite3* db);
    ~StatementLog();

    void start();
    QStringList stop();

private:
    static int traced(unsigned kind, void* self, void* statement, void* text);

    sqlite3* m_db;
    bool m_recording = false;
    QStringList m_statements;
};

// The same statements run by the sqlite3 command-line tool on the database file,
// output thrown away. Statements that write are rolled back.
struct RawRun {
    double ms = 0;
    double peakMiB = 0;
};
// Started through karvel-raw-sqlite3, which sits beside karvel-bench.
RawRun runSqlite3(const QString& databaseFile, const QStringList& statements);

// The median of `times` runs, and the largest peak among them.
RawRun medianRawRun(int times, const QString& databaseFile, const QStringList& statements);

} // namespace Measure
