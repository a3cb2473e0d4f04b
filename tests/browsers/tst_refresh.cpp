/*
 * Each test fills a fresh database, opens a browser window modally and does its work in a script
 * that runs while the window is shown. The script picks a record, changes rows through a second
 * connection, presses F5 and compares grids and queries with what should now be listed. The script
 * ends by clicking the window's own button, so that showModal returns and the checks after it can
 * run.
 */
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Query.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using TestSupport::column;
using TestSupport::grid;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// Work committed at another desk: statements on a connection of its own.
void atAnotherDesk(const TestDatabase& db, const QStringList& statements)
{
    const QString name = QStringLiteral("another-desk");
    {
        // The inner block ends the life of the connection handle and its queries before
        // removeDatabase below, because Qt warns that a connection is still in use while copies of
        // it exist.
        QSqlDatabase desk = db.otherDesk(name);
        for (const QString& statement : statements) {
            QSqlQuery query(desk);
            // A statement that fails stops the whole run, since the comparisons after it would be
            // made against a change that did not happen.
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
        desk.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// `count` job seekers waiting, named W1, W2 ... in the order of their keys.
void addWaitingJobSeekers(TestDatabase& db, int count)
{
    // The recursion starts at 1 and adds rows while i < count, so 5 gives W1 to W5. The first row
    // does not depend on the count: 0 would still insert W1.
    db.exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO Employee (\"First Name\", Found) SELECT 'W' || i, FALSE FROM n")
                .arg(count));
}

} // namespace

// F5 in the browsers: the lists are read again, and the record on screen stays
// current while it is still listed, wherever other desks' work has moved it.
class TestRefresh : public QObject
{
    Q_OBJECT

private slots:
    void employeesKeepTheCurrentJobSeeker_data();
    void employeesKeepTheCurrentJobSeeker();
    void employeesMoveOnWhenTheCurrentOneLeaves();
    void employersKeepTheCurrentEmployerAndJob();
};

void TestRefresh::employeesKeepTheCurrentJobSeeker_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("chosen");
    // `chosen` is a position counted from 0 and must be at least 3, so that the three rows removed
    // later all lie before it. Here 3 is W4, who ends at position 0.
    QTest::newRow("a short list") << 5 << 3;
    QTest::newRow("past the first page") << 200 << 150;
    QTest::newRow("far down a long list") << 1300 << 1250;
}

void TestRefresh::employeesKeepTheCurrentJobSeeker()
{
    QFETCH(int, listed);
    QFETCH(int, chosen);
    TestDatabase db;
    addWaitingJobSeekers(db, listed);
    UiScript ui;
    TEmployeesList w;
    Global().ResetBrowseContext();
    // A comparison that fails in here returns from the lambda alone; the rest of the test function
    // still runs after showModal.
    ui.onModal("TEmployeesList", [&](Window&) {
        auto* query = w.findChild<Query*>("Query");
        query->last();
        query->seek(chosen);
        // The key is kept because the position is about to change and can't identify him after the
        // refresh.
        const qint64 current = query->readInt("ID");
        // Three job seekers before him are placed, one signs up, and he adds a city.
        atAnotherDesk(
            db, {"UPDATE Employee SET Found = TRUE WHERE ID <= 3",
                 "INSERT INTO Employee (\"First Name\", Found) VALUES ('New', FALSE)",
                 QString("INSERT INTO Employee_City (EmployeeID, City) VALUES (%1, 'Oslo')").arg(current)});
        // His new city is not on screen yet, so its appearance below is the work of F5.
        QCOMPARE(column(grid(w, "DBGrid2"), 0), QStringList());

        QTest::keyClick(grid(w, "DBGrid1"), Qt::Key_F5);
        QCOMPARE(query->readInt("ID"), current);
        // Three rows before him are gone: position 150 becomes 147.
        QCOMPARE(query->position(), chosen - 3);
        QVERIFY(grid(w, "DBGrid1")->selectionModel()->isRowSelected(chosen - 3));
        QCOMPARE(column(grid(w, "DBGrid2"), 0), QStringList{"Oslo"});
        // The newcomer has the highest key and is expected at the end of the list.
        query->last();
        QCOMPARE(query->readText("First Name"), "New");
        // Three left and one came: 1300 listed become 1298.
        QCOMPARE(query->rowCount(), listed - 3 + 1);
        w.BitBtn1Click();
    });
    w.showModal();
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join(", ")));
    QVERIFY(ui.messages.isEmpty());
}

void TestRefresh::employeesMoveOnWhenTheCurrentOneLeaves()
{
    TestDatabase db;
    addWaitingJobSeekers(db, 4);
    UiScript ui;
    TEmployeesList w;
    Global().ResetBrowseContext();
    ui.onModal("TEmployeesList", [&](Window&) {
        QTableView* list = grid(w, "DBGrid1");
        auto* query = w.findChild<Query*>("Query");
        // Rows count from 0, so this is W3, the one who is about to be placed.
        list->selectRow(2);
        atAnotherDesk(db, {"UPDATE Employee SET Found = TRUE WHERE \"First Name\" = 'W3'"});
        QTest::keyClick(list, Qt::Key_F5);
        // The one who now stands in his place.
        QCOMPARE(column(list, 1), (QStringList{"W1", "W2", "W4"}));
        // The position stays at 2 while the record under it changes from W3 to W4.
        QCOMPARE(query->position(), 2);
        QCOMPARE(query->readText("First Name"), "W4");
        w.BitBtn1Click();
    });
    w.showModal();
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join(", ")));
}

void TestRefresh::employersKeepTheCurrentEmployerAndJob()
{
    TestDatabase db;
    const qint64 acme = db.addEmployer({{"Title", "Acme"}});
    const qint64 beta = db.addEmployer({{"Title", "Beta"}});
    // Beta's jobs start as Cook, Driver, Welder in rows 0, 1 and 2; the keys of Cook and Welder
    // are kept for the update and the checks below.
    const qint64 cook = db.addJob(beta, {{"Job", "Cook"}});
    db.addJob(beta, {{"Job", "Driver"}});
    const qint64 welder = db.addJob(beta, {{"Job", "Welder"}});
    UiScript ui;
    TEmployersList w;
    Global().ResetBrowseContext();
    ui.onModal("TEmployersList", [&](Window&) {
        QTableView* employers = grid(w, "ErGrid");
        QTableView* jobs = grid(w, "JobGrid");
        // The employer is chosen first, since the job grid then lists Beta's jobs and its row 2 is
        // Welder.
        employers->selectRow(1);
        jobs->selectRow(2);
        // Acme expires, Beta's Cook is filled and Beta offers a new job.
        atAnotherDesk(db, {QString("UPDATE Employer SET \"Password\" = 'out' WHERE ID = %1").arg(acme),
                           QString("UPDATE Job SET Requests = 0 WHERE ID = %1").arg(cook),
                           QString("INSERT INTO Job (EmployerID, Job, Requests) VALUES (%1, 'Baker', 1)")
                               .arg(beta)});
        // Before F5 the grid still shows Acme, although the other desk has already changed it.
        QCOMPARE(column(employers, 1), (QStringList{"Acme", "Beta"}));

        // The key goes to the job grid, yet the employers are expected to be read again as well.
        QTest::keyClick(jobs, Qt::Key_F5);
        QCOMPARE(column(employers, 1), QStringList{"Beta"});
        QCOMPARE(w.findChild<Query*>("ErQuery")->readInt("ID"), beta);
        // Cook drops out with no requests left and Baker joins at the end, which moves Welder from
        // row 2 to row 1.
        QCOMPARE(column(jobs, 1), (QStringList{"Driver", "Welder", "Baker"}));
        QCOMPARE(w.findChild<Query*>("JobQuery")->readInt("ID"), welder);
        QVERIFY(jobs->selectionModel()->isRowSelected(1));
        w.OKButtonClick();
    });
    w.showModal();
    QVERIFY2(ui.problems.isEmpty(), qPrintable(ui.problems.join(", ")));
    // Closing with OK hands over the job that was current after the refresh, by its key and not by
    // its old row.
    QCOMPARE(Global().SelectedJobID, int(welder));
}

KARVEL_TEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
