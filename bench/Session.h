#pragma once

#include "Measure.h"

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
// the same statements run by the sqlite3 command-line tool.
class Session
{
public:
    // `workDirectory` holds a copy of the database that the session may change;
    // `pristineFile` is the untouched original that the sqlite3 floor reads.
    Session(const QString& workDirectory, const QString& pristineFile);
    ~Session();

    // `startupMs` is the start-up measured in separate processes.
    void run(double startupMs);

private:
    // The signed-in users of the figures: a job seeker with certificates, and an
    // employer whose first open job requires a degree.
    struct Users {
        qint64 employee = 0;
        qint64 employer = 0;
    };
    using ModalAction = std::function<int(Window&)>;
    // How a figure is held to its target: below a limit in ms, within a multiple of
    // the sqlite3 floor, or not at all.
    enum class Check { Below, FloorTimes, None };

    void expect(const QString& windowClass, ModalAction action);
    int runModal(Window& window);
    // Shows the window, lets it paint, notes the moment and closes it with `result`.
    int paint(Window& window, int result);
    double timedOpen(const std::function<void()>& click, const QString& windowClass);
    double rowMoves(Window& window, const char* grid, const char* query);

    // Prints a figure beside the sqlite3 floor of `statements` (divided by
    // `floorDivisor` when they repeat one step's work that many times).
    void row(const QString& figure, double ms, const QStringList& statements, const QString& target,
             double limit, Check check = Check::Below, int floorDivisor = 1);
    void saveStatements(const QString& figure, const QStringList& statements);
    void printDataSize();
    void startup(double startupMs);
    void browsers();
    void rowMovesFigures();
    void logins();
    void searches();
    void accept();
    void memory();

    QString m_pristine;
    std::unique_ptr<Forms> m_forms;
    std::unique_ptr<Measure::StatementLog> m_log;
    QStringList m_startupStatements;
    QStringList m_lastStatements;    // of the last timed command
    QList<qint64> m_movedIds;        // the rows the last row moves reached
    Users m_users;
    qint64 m_employees = 0;
    QString m_interactiveHash; // a job seeker's stored hash, as the generator made it
    std::deque<std::pair<QString, ModalAction>> m_modals;
    double m_shownAt = 0;
    double m_floorPeakMiB = 0;
    int m_unexpectedMessages = 0;
};
