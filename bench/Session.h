#pragma once

#include "Measure.h"

#include "database/Engine.h"
#include "ui/logic/TableFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

class Forms;
class Window;

// One benchmark session on one database: the program's windows driven headless
// through their handlers, each figure printed as a row of a Markdown table beside
// the same statements run by the engine's command-line tool (sqlite3 or psql), and
// beside the same figure on SQLite when a PostgreSQL run is given SQLite's figures.
class Session
{
public:
    // `work` is a copy of the database that the session may change; `pristine` the
    // untouched original that the floor reads. `sqliteFigures` holds the figures of
    // a SQLite run to compare with (KARVEL_BENCH_RESULTS of that run), or is empty.
    Session(const DatabaseLocation& work, const DatabaseLocation& pristine, const QString& sqliteFigures = {});
    ~Session();

    // `startupMs` is the start-up measured in separate processes.
    void run(double startupMs);

private:
    // The signed-in users of the figures, taken from the middle of the keys: a job
    // seeker with certificates, an employer whose first open job requires a degree,
    // and two searchers whose searches find only a handful of rows.
    struct Users {
        qint64 employee = 0;
        qint64 employer = 0;
        qint64 rareEmployee = 0; // one city, no certificate, only the night shift
        qint64 rareEmployer = 0; // his first open job has a title with a rank
    };
    // Down keys sent to a grid: the median and the slowest move, with what they read.
    struct Moves {
        int count = 0;
        double median = -1;
        double slowest = -1;
        QStringList statements;        // of every move
        QStringList slowestStatements; // of the slowest one
    };
    using ModalAction = std::function<int(Window&)>;
    // Each timed command runs this many times; its median is the figure.
    static constexpr int kRepeats = 5;

    void chooseUsers();
    void expect(const QString& windowClass, ModalAction action);
    int runModal(Window& window);
    // Shows the window, lets it paint, notes the moment and closes it with `result`.
    int paint(Window& window, int result);
    double timedOpen(const std::function<void()>& click, const QString& windowClass, int times = kRepeats);
    Moves rowMoves(Window& window, const char* grid, const char* query);
    void problem(const QString& text);

    // Prints a figure beside the sqlite3 floor of `statements` (divided by
    // `floorDivisor` when they repeat one step's work that many times). A figure
    // with a target (`limitMs` > 0) is judged at the sizes the targets are set for.
    void row(const QString& figure, double ms, const QStringList& statements, double limitMs,
             int floorDivisor = 1);
    void moveRows(const QString& list, const Moves& moves);
    void saveStatements(const QString& figure, const QStringList& statements);
    bool judgedSize() const;
    void printDataSize();
    void startup(double startupMs);
    void browsers();
    void rowMovesFigures();
    void lastRow();
    void logins();
    void jobSeekerSearch(qint64 employee, const QString& figure);
    void employerSearch(qint64 employer, const QString& figure);
    void searches();
    void decisions();
    double listExport(TableFile::Format format);
    void listExports();
    void statistics();
    void memory();

    void readSqliteFigures(const QString& path);
    void saveFigure(const QString& figure, double ms);
    double moveTargetMs() const;

    DatabaseLocation m_pristine;
    QHash<QString, double> m_sqliteFigures;
    std::unique_ptr<Forms> m_forms;
    std::unique_ptr<Measure::StatementLog> m_log;
    QStringList m_startupStatements;
    QStringList m_lastStatements; // of the last timed command
    Users m_users;
    qint64 m_employees = 0;
    QString m_interactiveHash; // a job seeker's stored hash, as the generator made it
    std::deque<std::pair<QString, ModalAction>> m_modals;
    double m_shownAt = 0;
    double m_floorPeakMiB = 0;
    int m_problems = 0;
};
