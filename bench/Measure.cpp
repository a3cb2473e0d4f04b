#include "Measure.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace Measure {

double now()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double medianOf(int times, const std::function<void()>& action)
{
    std::vector<double> durations;
    for (int i = 0; i < times; ++i) {
        const double start = now();
        action();
        durations.push_back(now() - start);
    }
    return median(durations);
}

void showPainted(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "karvel-bench: %s was not shown\n", qPrintable(window.objectName()));
    QCoreApplication::processEvents();
}

double peakMemoryMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression hwm(R"(VmHWM:\s*(\d+)\s*kB)");
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

StatementLog::StatementLog(sqlite3* db) : m_db(db)
{
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementLog::traced, this);
}

StatementLog::~StatementLog()
{
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

void StatementLog::start()
{
    m_statements.clear();
    m_recording = true;
}

QStringList StatementLog::stop()
{
    m_recording = false;
    return m_statements;
}

int StatementLog::traced(unsigned, void* self, void* statement, void* text)
{
    auto* log = static_cast<StatementLog*>(self);
    const char* sql = static_cast<const char*>(text);
    // Statements inside triggers come as comments; the outer statement covers them.
    if (!log->m_recording || (sql && sql[0] == '-' && sql[1] == '-'))
        return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    log->m_statements << QString::fromUtf8(expanded ? expanded : sql);
    sqlite3_free(expanded);
    return 0;
}

namespace {

QString script(const QStringList& statements)
{
    static const QRegularExpression control(R"(^\s*(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)\b)",
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reading(R"(^\s*(SELECT|PRAGMA|WITH|VALUES|EXPLAIN)\b)",
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    bool writes = false;
    for (QString statement : statements) {
        if (control.match(statement).hasMatch())
            continue;
        writes = writes || !reading.match(statement).hasMatch();
        statement = statement.trimmed();
        while (statement.endsWith(';'))
            statement.chop(1);
        lines << statement + ";";
    }
    if (writes)
        lines = QStringList{"BEGIN;"} + lines + QStringList{"ROLLBACK;"};
    return lines.join('\n');
}

} // namespace

RawRun runSqlite3(const QString& databaseFile, const QStringList& statements)
{
    // The statements go in on standard input: one argument may hold only 128 KiB.
    QTemporaryFile input;
    if (!input.open())
        return {};
    input.write(script(statements).toUtf8());
    input.flush();
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationDirPath() + "/karvel-raw-sqlite3", {databaseFile, input.fileName()});
    helper.waitForFinished(-1);
    const QList<QByteArray> figures = helper.readAllStandardOutput().trimmed().split(' ');
    if (helper.exitCode() != 0 || figures.size() != 2) {
        std::fprintf(stderr, "karvel-bench: the sqlite3 run failed\n");
        return {};
    }
    return {figures[0].toDouble(), figures[1].toDouble()};
}

RawRun medianRawRun(int times, const QString& databaseFile, const QStringList& statements)
{
    std::vector<double> durations;
    double peak = 0;
    for (int i = 0; i < times; ++i) {
        const RawRun run = runSqlite3(databaseFile, statements);
        durations.push_back(run.ms);
        peak = std::max(peak, run.peakMiB);
    }
    return {median(durations), peak};
}

} // namespace Measure
