/*
 * Checks the tallies that TallyCheck reads back against fixed numbers and, through
 * KARVEL_COMPARE_TALLIES, against the tables themselves. Agency fills a fresh TestDatabase with
 * rows on both sides of each counting rule and keeps four row IDs. The data function lists SQL
 * scripts with placeholders for those IDs; followsEveryWrite fills them in, runs the statements in
 * order and compares after each one. The last test makes a statement fail and expects the tallies
 * to stand where they were.
 */
#include "support/TallyCheck.h"
#include "support/TestSupport.h"

#include "database/Schema.h"

#include <QtTest>

using TestSupport::TestDatabase;

namespace {

// A typed null, so that the column gets NULL. The fixture keeps this apart from the empty string,
// which it stores as a case of its own.
const QVariant kNull = QVariant(QMetaType::fromType<QString>());

// A small agency with the rows that must not count beside those that must: a placed
// and an expired job seeker, job seekers without a job, a job without a city, one
// without open positions, the jobs of an expired employer and of an employer that
// does not exist.
struct Agency {
    qint64 live = 0;
    qint64 expired = 0;
    qint64 cook = 0;
    qint64 parisJob = 0;

    // The employers come first because the jobs need their IDs. Changing a row here shifts the
    // numbers expected in startsFromTheRowsThatCount and aWriteThatFailsMovesNothing.
    explicit Agency(TestDatabase& db)
    {
        live = db.addEmployer();
        expired = db.addEmployer();
        // The password 'out' is what marks an account as expired; the welder below carries it too.
        db.exec("UPDATE Employer SET \"Password\" = 'out' WHERE ID = ?", {expired});
        parisJob = db.addJob(live, {{"Location", "Paris"}, {"Requests", 3}});
        db.addJob(live, {{"Location", "Lyon"}, {"Requests", 2}});
        db.addJob(live, {{"Location", "Lyon"}, {"Requests", 0}});
        db.addJob(live, {{"Location", kNull}, {"Requests", 4}});
        db.addJob(expired, {{"Location", "Paris"}, {"Requests", 5}});
        // With positive IDs, the sum plus 100 lies above both employers' IDs, so this job has no
        // employer. It is also the highest EmployerID in Job, which the orphaned-jobs script
        // relies on.
        db.addJob(live + expired + 100, {{"Location", "Nice"}, {"Requests", 6}});
        cook = db.addEmployee({{"Job", "Cook"}});
        const qint64 cook2 = db.addEmployee({{"Job", "Cook"}});
        const qint64 driver = db.addEmployee({{"Job", "Driver"}});
        const qint64 placed = db.addEmployee({{"Job", "Driver"}, {"Found", true}});
        const qint64 welder = db.addEmployee({{"Job", "Welder"}, {"Password", "out"}});
        const qint64 anyJob = db.addEmployee({{"Job", kNull}});
        const qint64 emptyJob = db.addEmployee({{"Job", ""}});
        // City rows: two of one city, one without a city, one empty, one of a job seeker
        // who is not there.
        for (const auto& [employee, city] : std::initializer_list<std::pair<qint64, QVariant>>{
                 {cook, "Paris"}, {cook, "Lyon"}, {cook2, kNull}, {driver, "Paris"}, {driver, "Paris"},
                 {placed, "Paris"}, {welder, "Lyon"}, {anyJob, "Paris"}, {emptyJob, ""}, {emptyJob + 100, "Nice"}})
            db.exec("INSERT INTO Employee_City (EmployeeID, City) VALUES (?, ?)", {employee, city});
    }
};

} // namespace

// The running counts behind the statistics: every kind of write moves them as the
// tables' own counts move.
class TestTally : public QObject
{
    Q_OBJECT

private slots:
    void startsFromTheRowsThatCount();
    void followsEveryWrite_data();
    void followsEveryWrite();
    void aWriteThatFailsMovesNothing();
};

void TestTally::startsFromTheRowsThatCount()
{
    TestDatabase db;
    Agency agency(db);
    using Counts = QMap<QString, qint64>;
    // The placed driver, the expired welder and the job seekers with a null or empty job are
    // absent: of seven rows, three count.
    QCOMPARE(TallyCheck::keptWaiting(), (Counts{{"Cook", 2}, {"Driver", 1}}));
    // Positions are summed, not jobs. Paris is 3 and not 8, because the other 5 belong to the
    // expired employer; Nice is missing for want of an employer.
    QCOMPARE(TallyCheck::keptOpen(), (Counts{{"Lyon", 2}, {"Paris", 3}}));
    // Only the placed driver is left out of the seven. Expiry and a missing job make no difference
    // to this count, unlike the one by job.
    QCOMPARE(TallyCheck::keptUnplaced(), 6);
    QCOMPARE(TallyCheck::keptWaitingCities().size(), 7);
    KARVEL_COMPARE_TALLIES();
}

void TestTally::followsEveryWrite_data()
{
    QTest::addColumn<QStringList>("statements"); // %1: the live employer, %2: the expired one, %3: the cook, %4: the Paris job
    // The second statement inserts two rows of which one is already placed, so Baker should rise
    // by 1, not 2.
    QTest::newRow("sign-up") << QStringList{
        "INSERT INTO Employee (\"Password\", Job, Found) VALUES ('x', 'Cook', FALSE)",
        "INSERT INTO Employee (\"Password\", Job, Found) VALUES ('x', 'Baker', FALSE), ('x', 'Baker', TRUE)"};
    QTest::newRow("placement") << QStringList{"UPDATE Employee SET Found = TRUE WHERE ID = %3",
                                              "UPDATE Job SET Requests = Requests - 1, Filled = 1 WHERE ID = %4"};
    QTest::newRow("last position filled") << QStringList{"UPDATE Job SET Requests = 0 WHERE ID = %4"};
    QTest::newRow("expiry") << QStringList{"UPDATE Employee SET \"Password\" = 'out' WHERE ID = %3",
                                           "UPDATE Employer SET \"Password\" = 'out' WHERE ID = %1"};
    // Paris should go from 3 to 8 as the expired employer's 5 positions start to count.
    QTest::newRow("employer back from expiry") << QStringList{"UPDATE Employer SET \"Password\" = 'x' WHERE ID = %2"};
    QTest::newRow("requested job changed") << QStringList{"UPDATE Employee SET Job = 'Chef' WHERE ID = %3",
                                                          "UPDATE Employee SET Job = NULL WHERE Job = 'Driver'"};
    // Without a WHERE the first statement also overwrites the welder's 'out', so one job seeker
    // returns from expiry while the others merely swap one valid password for another.
    QTest::newRow("password changed") << QStringList{"UPDATE Employee SET \"Password\" = 'y'",
                                                     "UPDATE Employer SET \"Password\" = 'y' WHERE ID = %1"};
    // Each statement builds on the one before: Lyon first grows from 2 to 5, then loses its city
    // altogether, and the last step changes the employer of a job that by then has no city.
    QTest::newRow("job moved") << QStringList{"UPDATE Job SET Location = 'Lyon' WHERE ID = %4",
                                              "UPDATE Job SET Location = NULL WHERE Location = 'Lyon'",
                                              "UPDATE Job SET EmployerID = %2 WHERE ID = %4"};
    // The Lyon job with 0 positions becomes 1 and starts to count, so Lyon goes from 2 to 4.
    // Flipping Found leaves just the formerly placed driver unplaced.
    QTest::newRow("many rows at once") << QStringList{"UPDATE Job SET Requests = Requests + 1",
                                                      "UPDATE Employee SET Found = NOT Found"};
    QTest::newRow("city rows changed") << QStringList{
        "INSERT INTO Employee_City (EmployeeID, City) VALUES (%3, 'Nice'), (%3, NULL), (%3, 'Paris')",
        "UPDATE Employee_City SET City = 'Rome' WHERE City = 'Paris'",
        "UPDATE Employee_City SET City = NULL WHERE City = 'Lyon'",
        "UPDATE Employee_City SET EmployeeID = %3 WHERE City IS NULL", "DELETE FROM Employee_City WHERE EmployeeID = %3"};
    // Parents go before their children, so city rows and jobs are left orphaned for a while and
    // must not be counted, nor subtracted a second time when they are deleted in turn.
    QTest::newRow("deletions") << QStringList{"DELETE FROM Employee WHERE Job = 'Cook'",
                                              "DELETE FROM Employee_City WHERE City = 'Paris'",
                                              "DELETE FROM Job WHERE ID = %4", "DELETE FROM Employer WHERE ID = %1",
                                              "DELETE FROM Job", "DELETE FROM Employee_City"};
    // max(EmployerID) finds the ID that no employer has; once the row exists, the 6 positions in
    // Nice should count.
    QTest::newRow("employer row added for orphaned jobs")
        << QStringList{"INSERT INTO Employer (ID, \"Password\", Title)" + Schema::explicitKeys(TestSupport::testEngine()) +
                       " SELECT max(EmployerID), 'x', 'Back' FROM Job"};
}

void TestTally::followsEveryWrite()
{
    QFETCH(QStringList, statements);
    TestDatabase db;
    Agency agency(db);
    const QList<qint64> keys = {agency.live, agency.expired, agency.cook, agency.parisJob};
    for (QString statement : statements) {
        // Placeholders start at 1 and the list at 0, so keys[2], the cook, replaces %3. The order
        // of keys must match the note in the data function. More than nine keys would break this,
        // as %1 also matches the start of %10.
        for (int i = 0; i < keys.size(); ++i)
            statement.replace('%' + QString::number(i + 1), QString::number(keys[i]));
        db.exec(statement);
        // Comparing inside the loop catches a drift that a later statement of the same script
        // would cancel out.
        KARVEL_COMPARE_TALLIES();
    }
}

void TestTally::aWriteThatFailsMovesNothing()
{
    TestDatabase db;
    Agency agency(db);
    // The second row breaks the column's range: the statement, and what its first row moved, is undone.
    QVERIFY_THROWS_EXCEPTION(std::exception, db.exec("UPDATE Job SET Requests = CASE WHEN ID = ? THEN 40000 "
                                                     "ELSE Requests + 1 END",
                                                     {agency.parisJob}));
    KARVEL_COMPARE_TALLIES();
    // The comparison above would also hold if the statement had gone through and moved tables and
    // tallies together; the fixed 3 shows that nothing changed.
    QCOMPARE(TallyCheck::keptOpen().value("Paris"), 3);
}

KARVEL_TEST_MAIN(TestTally)
#include "tst_tally.moc"
