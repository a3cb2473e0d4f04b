/*
 * Times actions of the program and sets beside them what the same SQL costs the engine's own
 * command-line tool. StatementLog collects the executed statements through an observer on Fetch,
 * each turned into self-contained text by expanded(). Those texts then go through script() into a
 * temporary file, which a helper process feeds to the tool and answers with time and peak memory.
 * A StatementLog must be recording before the measured action runs, and the database must be open,
 * since the literals come from the connection's driver.
 */
#include "Measure.h"

#include "database/Database.h"
#include "database/Fetch.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlField>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Measure {

double now()
{
    using namespace std::chrono;
    // The steady clock never jumps when the system time is adjusted, so differences between two
    // calls hold.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool chosen(const QString& group)
{
    // Read once, on the first call; an unset or empty variable leaves the list empty, which
    // selects every group.
    static const QStringList only = qEnvironmentVariable("KARVEL_BENCH_ONLY").split(',', Qt::SkipEmptyParts);
    return only.isEmpty() || only.contains(group);
}

double median(std::vector<double> values)
{
    // Without this, middle - 1 below would wrap around and index outside the vector.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Sorted 1, 2, 3, 4 gives middle 2 and (2 + 3) / 2 = 2.5; sorted 1, 5, 9 gives middle 1 and so
    // 5.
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
    // The kernel reports kB, so 204800 becomes 200 MiB; a missing line yields 0.
    static const QRegularExpression hwm(R"(VmHWM:\s*(\d+)\s*kB)");
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

namespace {

// The statement with each `?` outside quotes replaced by its value as an SQL literal.
QString expanded(const Statement& statement)
{
    const QSqlDriver* driver = Database::connection().driver();
    QString text;
    int next = 0;
    QChar quote;
    for (const QChar c : statement.text) {
        // A doubled quote inside a literal closes and reopens it at once, so 'it''s ?' keeps its
        // question mark.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?' && next < statement.values.size()) {
            const QVariant& value = statement.values[next++];
            // The field carries the value's type, by which the driver decides how to write the
            // literal, such as quotes around text.
            QSqlField field(QString(), value.metaType());
            field.setValue(value);
            text += value.isNull() ? QStringLiteral("NULL") : driver->formatValue(field);
            continue;
        }
        text += c;
    }
    return text;
}

} // namespace

StatementLog::StatementLog()
{
    Fetch::setStatementObserver([this](const Statement& statement) {
        if (m_recording)
            m_statements << expanded(statement);
    });
}

StatementLog::~StatementLog()
{
    // The observer captured this object, so it must be gone before the members are.
    Fetch::setStatementObserver(nullptr);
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

namespace {

QString script(Engine engine, const QStringList& statements)
{
    static const QRegularExpression control(R"(^\s*(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)\b)",
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reading(R"(^\s*(SELECT|PRAGMA|WITH|VALUES|EXPLAIN)\b)",
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    bool writes = false;
    for (QString statement : statements) {
        // Recorded transaction commands are dropped because they would clash with, or end early,
        // the BEGIN and ROLLBACK put around writes below.
        if (control.match(statement).hasMatch())
            continue;
        writes = writes || !reading.match(statement).hasMatch();
        statement = statement.trimmed();
        // Leaves exactly one semicolon per statement, whether the recorded text had none or
        // several.
        while (statement.endsWith(';'))
            statement.chop(1);
        lines << statement + ";";
    }
    if (writes)
        lines = QStringList{"BEGIN;"} + lines + QStringList{"ROLLBACK;"};
    // psql goes on after a failed statement unless told otherwise.
    if (engine == Engine::Postgres)
        lines.prepend("\\set ON_ERROR_STOP on");
    return lines.join('\n');
}

QStringList toolCommand(const DatabaseLocation& database)
{
    if (database.engine == Engine::Sqlite)
        return {"sqlite3", Database::filePath(database.directory)};
    // -X skips the user's psqlrc, whose settings could change the run; -q drops informational
    // messages.
    return {"psql", "-X", "-q", "-d", database.conninfo};
}

} // namespace

QString rawToolName(const DatabaseLocation& database)
{
    return toolCommand(database).first();
}

RawRun runRawTool(const DatabaseLocation& database, const QStringList& statements)
{
    // The statements go in on standard input: one argument may hold only 128 KiB.
    QTemporaryFile input;
    if (!input.open())
        return {};
    input.write(script(database.engine, statements).toUtf8());
    // The helper opens the file by name, so buffered text must reach it first.
    input.flush();
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationDirPath() + "/karvel-raw-tool",
                 QStringList{input.fileName()} + toolCommand(database));
    helper.waitForFinished(-1);
    // Standard output holds two numbers, milliseconds then MiB: "12.500 8.250" becomes ms 12.5 and
    // peakMiB 8.25.
    const QList<QByteArray> figures = helper.readAllStandardOutput().trimmed().split(' ');
    if (helper.exitCode() != 0 || figures.size() != 2) {
        std::fprintf(stderr, "karvel-bench: the %s run failed\n", qPrintable(rawToolName(database)));
        return {};
    }
    return {figures[0].toDouble(), figures[1].toDouble()};
}

RawRun medianRawRun(int times, const DatabaseLocation& database, const QStringList& statements)
{
    std::vector<double> durations;
    double peak = 0;
    for (int i = 0; i < times; ++i) {
        const RawRun run = runRawTool(database, statements);
        durations.push_back(run.ms);
        peak = std::max(peak, run.peakMiB);
    }
    return {median(durations), peak};
}

} // namespace Measure
