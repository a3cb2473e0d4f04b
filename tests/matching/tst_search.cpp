/*
 * Runs the two matching searches, a job seeker's for jobs and an employer's for job seekers,
 * against a fresh test database and compares the IDs they return. Small helpers store cities and
 * certificates, build a search statement from stored rows and read its result into a list. The
 * table-driven tests start from a pair of fixtures that match and vary a few of their properties
 * per row. Further tests compare the two ways of reading a search, walk its results in a browse
 * window while rows change underneath, and check that user data stays out of the SQL text. The
 * window test hands its statement over through shared global state.
 */
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/DbError.h"
#include "database/Query.h"
#include "database/Schema.h"
#include "matching/logic/MatchCriterion.h"
#include "matching/logic/SearchStatements.h"
#include "session/Global.h"
#include "support/TestSupport.h"
#include "ui/QueryGrid.h"

#include <QApplication>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// A certificate as "degree:major"; an empty major stands for NULL.
using Certificates = QStringList;

// Gives a stored employee his city rows and certificate rows, since both searches match on these
// as well as on the employee's own row. Repeated entries are written as given, one row each,
// because several tests depend on duplicates.
void addSearcher(TestDatabase& db, qint64 employee, const QStringList& cities, const Certificates& certificates)
{
    for (const QString& city : cities)
        db.addEmployeeCity(employee, city);
    for (const QString& certificate : certificates) {
        // Takes everything after the first colon, so "3:Physics" gives "Physics" and "3:" gives an
        // empty text. The empty text is then bound as a typed null, which makes "3:" a certificate
        // without a major and not one whose major is an empty string.
        const QString major = certificate.section(':', 1);
        db.exec("insert into Employee_Degree (EmployeeID, DegreeID, Major) values (?, ?, ?)",
                {employee, certificate.section(':', 0, 0).toInt(),
                 major.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(major)});
    }
}

// The IDs of the rows, read whole; or as the results list reads them, keys first (from
// the statement's narrower start when it has one) and then the rows by their keys.
QList<qint64> ids(const Statement& statement, Query::Reading reading = Query::Reading::Whole)
{
    Query q;
    // Read whole, the rows keep the statement's own order.
    q.setReading(reading, reading == Query::Reading::Keys ? QStringLiteral("ID") : QString());
    // The reading mode is set first and the query is opened last, so the statement is already read
    // in the chosen way when its rows are fetched.
    q.setStatement(statement);
    q.open();
    QList<qint64> result;
    // Duplicates and order are kept as they arrive. The tests compare whole lists, so a row listed
    // twice or in the wrong place shows up as a failure.
    for (q.first(); !q.eof(); q.next())
        result << q.readInt("ID");
    return result;
}

// The employee's search as the home window runs it: his row, cities and certificates.
Statement jobStatementFor(qint64 employee)
{
    const QString id = QString::number(employee);
    Query row;
    Query cities;
    Query certificates;
    row.setStatement({"select * from Employee where ID=" + id + ";"});
    // Selects the whole table on purpose: the filter set below narrows it to this employee. The
    // tests store cities and certificates of other people too, so losing the filter would let
    // those into the search.
    cities.setStatement({"select * from Employee_City;"});
    certificates.setStatement({"select * from Employee_Degree;"});
    cities.setFiltered(true);
    certificates.setFiltered(true);
    cities.setFilter("EmployeeID=" + id);
    certificates.setFilter("EmployeeID=" + id);
    row.open();
    cities.open();
    certificates.open();
    // All three queries are open at this point, because the builder takes its conditions from
    // their rows. The statement it returns is used after these local queries are gone.
    return JobSearchStatement(row, cities, certificates);
}

// Builds the employer's search from the job row alone. Unlike the job seeker's search it needs no
// queries for cities or certificates, since those belong to the people being searched for.
Statement employeeStatementFor(qint64 job)
{
    Query row;
    row.setStatement({"select * from Job where ID=" + QString::number(job) + ";"});
    row.open();
    return EmployeeSearchStatement(row);
}

// An invalid QVariant, stored as NULL. In a fixture map it differs from leaving the key out:
// {"Salary", kNull} clears the salary, while a missing "Salary" keeps the fixture's 1000.
const QVariant kNull;

// Returns the head of a statement that defines a table n with one column i counting from 1 to the
// given number, so 3 gives the rows 1, 2 and 3. The text ends in a space and the caller appends
// the insert that selects from n, which creates thousands of rows in one statement. Row 1 is there
// even for a number below 1.
QString numbers(int n)
{
    return "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + QString::number(n) + ") ";
}

} // namespace

// The matching search: its conditions, both statements and the rows they find.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these private slots by itself and runs them in the order declared. A slot
    // whose name ends in _data fills a table for the slot of the same name, which then runs once
    // per row. Renaming one of such a pair without the other breaks the link.
    void matchCriterion_data();
    void matchCriterion();
    void unknownOperatorIsRefused();
    void employeeFindsJobs_data();
    void employeeFindsJobs();
    void employerFindsEmployees_data();
    void employerFindsEmployees();
    void eachJobFoundOnce();
    void resultsInKeyOrder();
    void keysFromTheNarrowerStartAreTheSearchs_data();
    void keysFromTheNarrowerStartAreTheSearchs();
    void jobKeysFromTheNarrowerStartAreTheSearchs_data();
    void jobKeysFromTheNarrowerStartAreTheSearchs();
    void walkingResultsWhileAnotherDeskChangesRows_data();
    void walkingResultsWhileAnotherDeskChangesRows();
    void userDataTravelsOnlyAsBoundValues();
};

// On Job rows 1 to 4 with Salary NULL, 500, 1000, 1500 and Job NULL, "Truck driver",
// "Driver", "50%_off 'a'".
void TestSearch::matchCriterion_data()
{
    // Columns have to be declared before the first row, and each row must stream its values in
    // this order and with these exact types. This is why the tables write out QVariantMap{} or
    // QList<qint64>{} where a bare {} would not do.
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<qint64>>("found");

    // With no value to compare, the keep flag alone decides. Kept, the condition holds for all
    // four rows; dropped, as in the next row, it holds for none, not even for the row with a NULL
    // salary.
    QTest::newRow("empty value kept") << true << "Salary" << ">=" << "" << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("empty value dropped") << false << "Salary" << ">=" << "" << QList<qint64>{};
    // Row 2 has the salary 500 and row 1 has none. A NULL column passes any comparison with a
    // given value, which is why ID 1 appears in the results of the rows below as well.
    QTest::newRow("empty operator is equal") << false << "Salary" << "" << "500" << QList<qint64>{1, 2};
    QTest::newRow("greater or equal, NULL passes") << false << "Salary" << ">=" << "600" << QList<qint64>{1, 3, 4};
    QTest::newRow("less or equal") << false << "Salary" << "<=" << "500" << QList<qint64>{1, 2};
    // Compared as texts, "1000" and "1500" would both sort before "900" and rows 3 and 4 would be
    // found too.
    QTest::newRow("numbers compare as numbers") << false << "Salary" << "<=" << "900" << QList<qint64>{1, 2};
    QTest::newRow("like is containment") << false << "Job" << "like" << "river" << QList<qint64>{1, 2, 3};
    QTest::newRow("like ignores case") << false << "Job" << "like" << "TRUCK" << QList<qint64>{1, 2};
    QTest::newRow("like takes % literally") << false << "Job" << "like" << "0%" << QList<qint64>{1, 4};
    QTest::newRow("like takes _ literally") << false << "Job" << "like" << "%_o" << QList<qint64>{1, 4};
    // As a pattern, T%r would match "Truck driver". Only the row without a job text is expected,
    // so the percent sign has to be compared as a plain character.
    QTest::newRow("% is no wildcard") << false << "Job" << "like" << "T%r" << QList<qint64>{1};
    // As a pattern, Dr_ver would match both "Truck driver" and "Driver", with the underscore
    // standing for the i.
    QTest::newRow("_ is no wildcard") << false << "Job" << "like" << "Dr_ver" << QList<qint64>{1};
    // The C++ literal is two characters, a backslash and a percent sign. Row 4 contains a percent
    // sign but no backslash, so it would be found only if the backslash were taken as an escape.
    QTest::newRow("backslash is no escape") << false << "Job" << "like" << "\\%" << QList<qint64>{1};
    // The quotes are part of the text searched for and would end an SQL string early if the value
    // were pasted into the statement.
    QTest::newRow("quote") << false << "Job" << "like" << "'a'" << QList<qint64>{1, 4};
}

void TestSearch::matchCriterion()
{
    QFETCH(bool, keep);
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QList<qint64>, found);
    TestDatabase db;
    // The database is new for each data row, so the four jobs below get the IDs 1 to 4 in the
    // order they are added. The expected lists rely on that order.
    const qint64 employer = db.addEmployer();
    db.addJob(employer, {{"Salary", kNull}, {"Job", kNull}});
    db.addJob(employer, {{"Salary", 500}, {"Job", "Truck driver"}});
    db.addJob(employer, {{"Salary", 1000}, {"Job", "Driver"}});
    db.addJob(employer, {{"Salary", 1500}, {"Job", "50%_off 'a'"}});

    const MatchCondition condition = MatchCriterion(keep, {"Job", column}, op, value);
    // The condition comes in two parts that must stay together: the text goes into the where
    // clause and the values are bound to it. Sorting by ID makes the comparison of the lists
    // independent of how the database finds the rows.
    QCOMPARE(ids({"select ID from Job where " + condition.text + " order by ID", condition.values}), found);
}

void TestSearch::unknownOperatorIsRefused()
{
    // The keep flag does not help here: as soon as there is a value, the operator has to be a
    // known one. With an empty value the flag settles the condition before the operator matters,
    // which is why the same operator is accepted in the check that follows.
    QVERIFY_THROWS_EXCEPTION(DbError, MatchCriterion(true, {"Job", "Salary"}, "<>", "5"));
    // An empty value needs no operator.
    QCOMPARE(MatchCriterion(true, {"Job", "Salary"}, "<>", "").text, "TRUE");
}

void TestSearch::employeeFindsJobs_data()
{
    // The two maps override fixture values, so an empty map means the unchanged fixture. A row
    // that expects no match changes just what it tests, and the rest of the pair would still
    // match.
    QTest::addColumn<QVariantMap>("employee");
    QTest::addColumn<QStringList>("cities");
    QTest::addColumn<Certificates>("certificates");
    QTest::addColumn<QVariantMap>("job");
    QTest::addColumn<bool>("found");

    // The fixture employee: Driver, salary 1000, age 30, Female, 5 years, full-time.
    // The fixture job: Driver in Paris, full-time, ages 16 to 65, no other requirement.
    const QStringList paris = {"Paris"};
    const Certificates none;
    QTest::newRow("fixtures match") << QVariantMap{} << paris << none << QVariantMap{} << true;
    // A job is open while its Requests is above 0. Everything else matches in this row and the
    // next, so only that count can keep the job out, and a negative count must do the same as 0.
    QTest::newRow("Requests 0 never found") << QVariantMap{} << paris << none << QVariantMap{{"Requests", 0}} << false;
    QTest::newRow("Requests below 0") << QVariantMap{} << paris << none << QVariantMap{{"Requests", -1}} << false;

    // The direction of containment matters: the employee's "Driver" has to occur inside the job's
    // text. The next row turns it round, and "Drive" does not contain "Driver".
    QTest::newRow("job text inside the job's longer text")
        << QVariantMap{} << paris << none << QVariantMap{{"Job", "Truck Driver, nights"}} << true;
    QTest::newRow("job's text shorter than the employee's")
        << QVariantMap{} << paris << none << QVariantMap{{"Job", "Drive"}} << false;
    QTest::newRow("job text ignores case")
        << QVariantMap{{"Job", "dRIVER"}} << paris << none << QVariantMap{} << true;
    // É and é must count as the same letter, which a comparison that folds only A to Z would miss.
    QTest::newRow("job text ignores case beyond ASCII")
        << QVariantMap{{"Job", "ÉLECTRICIEN"}} << paris << none << QVariantMap{{"Job", "électricien"}} << true;
    QTest::newRow("no requested job keeps every job")
        << QVariantMap{{"Job", kNull}} << paris << none << QVariantMap{{"Job", "Cook"}} << true;
    QTest::newRow("job without text passes") << QVariantMap{} << paris << none << QVariantMap{{"Job", kNull}} << true;
    QTest::newRow("% _ and quote match literally")
        << QVariantMap{{"Job", "50%_off 'x'"}} << paris << none << QVariantMap{{"Job", "Sale: 50%_OFF 'x' today"}}
        << true;
    // Read as a pattern, the percent sign would stretch over " and a half" and the job would be
    // found.
    QTest::newRow("% is no wildcard")
        << QVariantMap{{"Job", "50%_off 'x'"}} << paris << none << QVariantMap{{"Job", "50 and a half_off 'x'"}}
        << false;
    // Read as a pattern, the underscore would accept the X and the job would be found.
    QTest::newRow("_ is no wildcard")
        << QVariantMap{{"Job", "50%_off 'x'"}} << paris << none << QVariantMap{{"Job", "50%Xoff 'x'"}} << false;

    QTest::newRow("salary below the employee's") << QVariantMap{} << paris << none << QVariantMap{{"Salary", 999}}
                                                 << false;
    QTest::newRow("salary equal") << QVariantMap{} << paris << none << QVariantMap{{"Salary", 1000}} << true;
    // As texts, "1000" sorts before "900", so a job paying 1000 would look too low for someone who
    // asks 900.
    QTest::newRow("salary compared as a number")
        << QVariantMap{{"Salary", 900}} << paris << none << QVariantMap{{"Salary", 1000}} << true;
    QTest::newRow("no minimum salary keeps every job")
        << QVariantMap{{"Salary", kNull}} << paris << none << QVariantMap{{"Salary", 1}} << true;

    QTest::newRow("other city") << QVariantMap{} << paris << none << QVariantMap{{"Location", "Rome"}} << false;
    QTest::newRow("job without city passes") << QVariantMap{} << paris << none << QVariantMap{{"Location", kNull}}
                                             << true;
    QTest::newRow("second city counts")
        << QVariantMap{} << QStringList{"Rome", "Paris"} << none << QVariantMap{} << true;
    // A repeated city must not cut the list short: Paris stands third, after Rome twice, and still
    // has to be among the conditions.
    QTest::newRow("city after a repeated city counts")
        << QVariantMap{} << QStringList{"Rome", "Rome", "Paris"} << none << QVariantMap{} << true;
    QTest::newRow("no city finds nothing") << QVariantMap{} << QStringList{} << none << QVariantMap{} << false;
    // An empty text counts as no city at all. The job here has no city either, yet it is not
    // found, because an employee needs at least one named city to find anything.
    QTest::newRow("empty city text names no city")
        << QVariantMap{} << QStringList{""} << none << QVariantMap{{"Location", kNull}} << false;
    QTest::newRow("empty city text beside a city")
        << QVariantMap{} << QStringList{"", "Paris"} << none << QVariantMap{} << true;
    QTest::newRow("job without city, several cities")
        << QVariantMap{} << QStringList{"Rome", "Paris"} << none << QVariantMap{{"Location", kNull}} << true;
    // A job without a city normally passes the city condition, but that does not extend to an
    // employee who has no city rows.
    QTest::newRow("no city finds no job without city")
        << QVariantMap{} << QStringList{} << none << QVariantMap{{"Location", kNull}} << false;

    // The job used by the degree rows. The number stands for the degree and has to agree with the
    // number before the colon in a certificate.
    const QVariantMap bachelorPhysics = {{"Degree", 3}, {"Major", "Physics"}};
    QTest::newRow("no certificate, no degree required") << QVariantMap{} << paris << none << QVariantMap{} << true;
    QTest::newRow("no certificate, degree 0") << QVariantMap{} << paris << none << QVariantMap{{"Degree", 0}}
                                              << true;
    // Without certificates only jobs that require no degree remain, and both NULL and 0 in the
    // job's Degree count as requiring none.
    QTest::newRow("no certificate, degree required") << QVariantMap{} << paris << none << bachelorPhysics << false;
    QTest::newRow("certificate, no degree required")
        << QVariantMap{} << paris << Certificates{"3:Physics"} << QVariantMap{} << true;
    QTest::newRow("certificate, degree 0")
        << QVariantMap{} << paris << Certificates{"3:Physics"} << QVariantMap{{"Degree", 0}} << true;
    QTest::newRow("same degree and major")
        << QVariantMap{} << paris << Certificates{"3:physics"} << bachelorPhysics << true;
    // In this search the job's degree number must be equal to or above the certificate's: a
    // certificate of 2 finds a job with 3, while a certificate of 4, in the next row, does not.
    // The employer's search compares in the other direction, so the two conditions cannot share
    // one operator.
    QTest::newRow("job asks a higher degree")
        << QVariantMap{} << paris << Certificates{"2:Physics"} << bachelorPhysics << true;
    QTest::newRow("job asks a lower degree")
        << QVariantMap{} << paris << Certificates{"4:Physics"} << bachelorPhysics << false;
    QTest::newRow("other major") << QVariantMap{} << paris << Certificates{"3:Chemistry"} << bachelorPhysics
                                 << false;
    // For majors the certificate's text has to occur inside the job's, as with the job text.
    // "Physics" is in "Applied Physics", but not the other way round, as the next row shows.
    QTest::newRow("job's major contains the certificate's")
        << QVariantMap{} << paris << Certificates{"3:Physics"}
        << QVariantMap{{"Degree", 3}, {"Major", "Applied Physics"}} << true;
    QTest::newRow("certificate's major longer than the job's")
        << QVariantMap{} << paris << Certificates{"3:Applied Physics"} << bachelorPhysics << false;
    // The major is stored as NULL here, and a missing major on either side passes; only the degree
    // is then compared.
    QTest::newRow("certificate without major")
        << QVariantMap{} << paris << Certificates{"3:"} << bachelorPhysics << true;
    QTest::newRow("job without major") << QVariantMap{} << paris << Certificates{"3:Chemistry"}
                                       << QVariantMap{{"Degree", 3}, {"Major", kNull}} << true;
    // Certificates are alternatives. Math fails against Physics, but the second certificate with
    // the same degree number still has to be tried.
    QTest::newRow("second major of a repeated degree counts")
        << QVariantMap{} << paris << Certificates{"3:Math", "3:Physics"} << bachelorPhysics << true;
    QTest::newRow("certificate after a repeated degree counts")
        << QVariantMap{} << paris << Certificates{"2:Math", "2:Art", "3:Physics"} << bachelorPhysics << true;

    // The fixtures share Shift2. Here the job offers Shift1 instead, so no shift is common to both
    // sides.
    QTest::newRow("other shift") << QVariantMap{} << paris << none
                                 << QVariantMap{{"Shift1", true}, {"Shift2", false}} << false;
    // One common shift is enough. Employee and job share Shift3, and the employee's additional
    // Shift1 does not have to be offered.
    QTest::newRow("one of several shifts")
        << QVariantMap{{"Shift1", true}, {"Shift2", false}, {"Shift3", true}} << paris << none
        << QVariantMap{{"Shift2", false}, {"Shift3", true}} << true;
    // A NULL shift on the job is unknown and passes, in contrast to false, which rules the shift
    // out.
    QTest::newRow("job shift without value passes") << QVariantMap{} << paris << none
                                                    << QVariantMap{{"Shift2", kNull}} << true;
    // The shifts an employee wants are alternatives to each other. With none wanted there is
    // nothing a job could satisfy, so the result is empty and not unrestricted.
    QTest::newRow("employee without shift finds nothing")
        << QVariantMap{{"Shift2", false}} << paris << none << QVariantMap{} << false;

    QTest::newRow("younger than the minimum age") << QVariantMap{} << paris << none << QVariantMap{{"Min. Age", 31}}
                                                  << false;
    QTest::newRow("at the minimum age") << QVariantMap{} << paris << none << QVariantMap{{"Min. Age", 30}} << true;
    QTest::newRow("older than the maximum age") << QVariantMap{} << paris << none << QVariantMap{{"Max. Age", 29}}
                                                << false;
    QTest::newRow("at the maximum age") << QVariantMap{} << paris << none << QVariantMap{{"Max. Age", 30}} << true;
    // As texts, "9" sorts after "10", so a nine-year-old would pass a minimum age of 10.
    QTest::newRow("ages compared as numbers")
        << QVariantMap{{"Age", 9}} << paris << none << QVariantMap{{"Min. Age", 10}} << false;
    QTest::newRow("no age limits") << QVariantMap{{"Age", 90}} << paris << none
                                   << QVariantMap{{"Min. Age", kNull}, {"Max. Age", kNull}} << true;
    // An employee without an age is not held to the job's limits, although the job asks for at
    // least 50.
    QTest::newRow("employee without age") << QVariantMap{{"Age", kNull}} << paris << none
                                          << QVariantMap{{"Min. Age", 50}} << true;

    QTest::newRow("other sex") << QVariantMap{} << paris << none << QVariantMap{{"Sex", "Male"}} << false;
    QTest::newRow("same sex") << QVariantMap{} << paris << none << QVariantMap{{"Sex", "Female"}} << true;

    QTest::newRow("too little experience")
        << QVariantMap{} << paris << none << QVariantMap{{"Min. Experience Years", 6}} << false;
    QTest::newRow("enough experience") << QVariantMap{} << paris << none
                                       << QVariantMap{{"Min. Experience Years", 5}} << true;

    // The employee's expertise has to occur inside the job's, ignoring case. If either side is
    // empty of a value, as in the last two rows, the condition passes.
    QTest::newRow("expertise inside the job's")
        << QVariantMap{{"Experties", "welding"}} << paris << none << QVariantMap{{"Experties", "Welding, painting"}}
        << true;
    QTest::newRow("expertise not in the job's")
        << QVariantMap{{"Experties", "welding"}} << paris << none << QVariantMap{{"Experties", "Painting"}} << false;
    QTest::newRow("employee without expertise")
        << QVariantMap{{"Experties", kNull}} << paris << none << QVariantMap{{"Experties", "Painting"}} << true;
    QTest::newRow("job without expertise")
        << QVariantMap{{"Experties", "welding"}} << paris << none << QVariantMap{{"Experties", kNull}} << true;
}

void TestSearch::employeeFindsJobs()
{
    QFETCH(QVariantMap, employee);
    QFETCH(QStringList, cities);
    QFETCH(Certificates, certificates);
    QFETCH(QVariantMap, job);
    QFETCH(bool, found);
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    // A second employee whose cities, certificates and shifts are wider than the fixture's. If his
    // rows leaked into the search, cases such as "no city finds nothing" would start to find the
    // job. Adding him first also means the searcher does not have the first ID.
    const qint64 other = db.addEmployee({{"Job", kNull}, {"Shift1", true}, {"Shift3", true}});
    addSearcher(db, other, {"Rome", "Paris"}, {"3:Physics", "4:Physics"});
    const qint64 searcher = db.addEmployee(employee);
    addSearcher(db, searcher, cities, certificates);
    const qint64 jobId = db.addJob(employer, job);

    // There is one job in the database, so the expected result is either its ID once or nothing. A
    // job returned twice fails as well.
    QCOMPARE(ids(jobStatementFor(searcher)), found ? QList<qint64>{jobId} : QList<qint64>{});
}

void TestSearch::employerFindsEmployees_data()
{
    QTest::addColumn<QVariantMap>("employee");
    QTest::addColumn<QStringList>("cities");
    QTest::addColumn<Certificates>("certificates");
    QTest::addColumn<QVariantMap>("job");
    // How many times the one matching employee is listed, not how many people are found. The
    // statement gives a row per matching city and certificate, so this can be above 1.
    QTest::addColumn<int>("rows");

    const QStringList paris = {"Paris"};
    const Certificates none;
    QTest::newRow("fixtures match") << QVariantMap{} << paris << none << QVariantMap{} << 1;
    // Found marks a job seeker as placed, which takes him out of the results even though
    // everything else matches.
    QTest::newRow("placed employee") << QVariantMap{{"Found", true}} << paris << none << QVariantMap{} << 0;

    // The containment runs opposite to the job seeker's search: here the job's text must occur
    // inside the employee's. The same pair of texts can therefore match in one search and not in
    // the other.
    QTest::newRow("job text inside the employee's longer text")
        << QVariantMap{{"Job", "Truck Driver"}} << paris << none << QVariantMap{} << 1;
    QTest::newRow("employee's text shorter than the job's")
        << QVariantMap{{"Job", "Drive"}} << paris << none << QVariantMap{} << 0;
    QTest::newRow("job text ignores case") << QVariantMap{} << paris << none << QVariantMap{{"Job", "DRIVER"}} << 1;
    QTest::newRow("job without text keeps everyone")
        << QVariantMap{{"Job", "Cook"}} << paris << none << QVariantMap{{"Job", kNull}} << 1;
    QTest::newRow("employee without requested job passes")
        << QVariantMap{{"Job", kNull}} << paris << none << QVariantMap{} << 1;
    QTest::newRow("% _ and quote match literally")
        << QVariantMap{{"Job", "my 50%_off 'x' job"}} << paris << none << QVariantMap{{"Job", "50%_off 'x'"}} << 1;
    // Both characters would work as wildcards on this text, the percent sign covering " and a
    // half" and the underscore covering the X, so the expected count is 0.
    QTest::newRow("% and _ are no wildcards")
        << QVariantMap{{"Job", "50 and a halfXoff 'x'"}} << paris << none << QVariantMap{{"Job", "50%_off 'x'"}}
        << 0;

    QTest::newRow("employee asks more than the salary")
        << QVariantMap{} << paris << none << QVariantMap{{"Salary", 999}} << 0;
    QTest::newRow("salary equal") << QVariantMap{} << paris << none << QVariantMap{{"Salary", 1000}} << 1;
    QTest::newRow("salary compared as a number")
        << QVariantMap{{"Salary", 900}} << paris << none << QVariantMap{{"Salary", 1000}} << 1;
    QTest::newRow("employee without salary passes")
        << QVariantMap{{"Salary", kNull}} << paris << none << QVariantMap{{"Salary", 10}} << 1;

    QTest::newRow("other city") << QVariantMap{} << QStringList{"Rome"} << none << QVariantMap{} << 0;
    QTest::newRow("one of several cities") << QVariantMap{} << QStringList{"Rome", "Paris"} << none << QVariantMap{}
                                           << 1;
    // With no city to compare, both of the employee's city rows fit and each gives a row. When the
    // job names Paris, as in the row before the last, only the Paris row is left and he is listed
    // once.
    QTest::newRow("job without city: once per city row")
        << QVariantMap{} << QStringList{"Rome", "Paris"} << none << QVariantMap{{"Location", kNull}} << 2;
    // Someone without city rows has nothing that could fit the job's city and is not listed.
    QTest::newRow("employee without city") << QVariantMap{} << QStringList{} << none << QVariantMap{} << 0;

    QTest::newRow("other shift") << QVariantMap{} << paris << none
                                 << QVariantMap{{"Shift1", true}, {"Shift2", false}} << 0;
    QTest::newRow("one of several shifts") << QVariantMap{} << paris << none
                                           << QVariantMap{{"Shift1", true}, {"Shift2", true}} << 1;
    // As in the other search, the shifts are alternatives. A job that offers none leaves no shift
    // to match and finds nobody.
    QTest::newRow("job without shift finds nobody") << QVariantMap{} << paris << none
                                                    << QVariantMap{{"Shift2", false}} << 0;
    QTest::newRow("employee shift without value passes")
        << QVariantMap{{"Shift2", kNull}} << paris << none << QVariantMap{} << 1;

    QTest::newRow("younger than the minimum age") << QVariantMap{} << paris << none << QVariantMap{{"Min. Age", 31}}
                                                  << 0;
    QTest::newRow("older than the maximum age") << QVariantMap{} << paris << none << QVariantMap{{"Max. Age", 29}}
                                                << 0;
    QTest::newRow("at both limits") << QVariantMap{} << paris << none
                                    << QVariantMap{{"Min. Age", 30}, {"Max. Age", 30}} << 1;
    // As texts, "100" sorts before "65", so someone aged 100 would pass the upper limit.
    QTest::newRow("ages compared as numbers")
        << QVariantMap{{"Age", 100}} << paris << none << QVariantMap{{"Max. Age", 65}} << 0;
    QTest::newRow("employee without age passes") << QVariantMap{{"Age", kNull}} << paris << none
                                                 << QVariantMap{{"Min. Age", 50}} << 1;

    QTest::newRow("other sex") << QVariantMap{} << paris << none << QVariantMap{{"Sex", "Male"}} << 0;
    QTest::newRow("employee without sex passes") << QVariantMap{{"Sex", kNull}} << paris << none
                                                 << QVariantMap{{"Sex", "Male"}} << 1;

    QTest::newRow("too little experience")
        << QVariantMap{} << paris << none << QVariantMap{{"Min. Experience Years", 6}} << 0;
    QTest::newRow("enough experience") << QVariantMap{} << paris << none
                                       << QVariantMap{{"Min. Experience Years", 5}} << 1;

    QTest::newRow("job's expertise inside the employee's")
        << QVariantMap{{"Experties", "Welding, painting"}} << paris << none << QVariantMap{{"Experties", "weld"}}
        << 1;
    // The job's "Welding" is longer than the employee's "Weld" and so cannot occur inside it.
    QTest::newRow("job's expertise not in the employee's")
        << QVariantMap{{"Experties", "Weld"}} << paris << none << QVariantMap{{"Experties", "Welding"}} << 0;
    QTest::newRow("employee without expertise passes")
        << QVariantMap{{"Experties", kNull}} << paris << none << QVariantMap{{"Experties", "Welding"}} << 1;

    const QVariantMap bachelorPhysics = {{"Degree", 3}, {"Major", "Physics"}};
    QTest::newRow("no degree required, no certificate") << QVariantMap{} << paris << none << QVariantMap{} << 1;
    QTest::newRow("degree 0 requires none") << QVariantMap{} << paris << none << QVariantMap{{"Degree", 0}} << 1;
    // When the job requires no degree, the number of certificates must not affect the count: two
    // certificates still give one row.
    QTest::newRow("no degree required, two certificates")
        << QVariantMap{} << paris << Certificates{"3:Math", "4:Art"} << QVariantMap{} << 1;
    QTest::newRow("degree required, no certificate") << QVariantMap{} << paris << none << bachelorPhysics << 0;
    QTest::newRow("same degree and major") << QVariantMap{} << paris << Certificates{"3:physics"} << bachelorPhysics
                                           << 1;
    // Here the certificate's degree number must be equal to or above the job's, and the job's
    // major must occur inside the certificate's. Both comparisons are the reverse of the job
    // seeker's search.
    QTest::newRow("higher degree") << QVariantMap{} << paris << Certificates{"4:Applied Physics"} << bachelorPhysics
                                   << 1;
    QTest::newRow("lower degree") << QVariantMap{} << paris << Certificates{"2:Physics"} << bachelorPhysics << 0;
    QTest::newRow("other major") << QVariantMap{} << paris << Certificates{"3:Chemistry"} << bachelorPhysics << 0;
    QTest::newRow("certificate without major passes")
        << QVariantMap{} << paris << Certificates{"3:"} << bachelorPhysics << 1;
    // Two of the three certificates match, 3 and 4 with Physics, while Math fails on the major.
    // That gives two rows.
    QTest::newRow("once per matching certificate")
        << QVariantMap{} << paris << Certificates{"3:Physics", "3:Math", "4:Physics"} << bachelorPhysics << 2;
    // Cities and certificates multiply: two cities that fit a job without a city, times two
    // matching certificates, give four rows.
    QTest::newRow("once per city and certificate")
        << QVariantMap{} << QStringList{"Paris", "Rome"} << Certificates{"3:Physics", "4:Physics"}
        << QVariantMap{{"Location", kNull}, {"Degree", 3}, {"Major", "Physics"}} << 4;
}

void TestSearch::employerFindsEmployees()
{
    QFETCH(QVariantMap, employee);
    QFETCH(QStringList, cities);
    QFETCH(Certificates, certificates);
    QFETCH(QVariantMap, job);
    QFETCH(int, rows);
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    const qint64 jobId = db.addJob(employer, job);
    const qint64 employeeId = db.addEmployee(employee);
    addSearcher(db, employeeId, cities, certificates);
    // Someone who matches nothing, with cities and certificates of his own.
    const qint64 other = db.addEmployee({{"Sex", "Male"}, {"Age", 99}, {"Shift2", false}, {"Shift3", true}});
    addSearcher(db, other, {"Paris", "Rome"}, {"3:Physics"});

    // Builds a list that repeats the employee's ID the expected number of times, so 0 gives an
    // empty list. The other employee's ID anywhere in the result fails the comparison.
    QCOMPARE(ids(employeeStatementFor(jobId)), QList<qint64>(rows, employeeId));
}

void TestSearch::eachJobFoundOnce()
{
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    const qint64 searcher = db.addEmployee({{"Shift1", true}, {"Shift3", true}});
    // Paris and the certificate "3:Physics" are each stored twice, so a job can match in several
    // ways at once. A search that joined these rows would return it repeatedly.
    addSearcher(db, searcher, {"Paris", "Rome", "Paris"}, {"2:Physics", "3:Physics", "3:Physics", "1:Art"});
    const qint64 anywhere = db.addJob(employer, {{"Location", kNull}, {"Shift1", true}, {"Shift3", true}});
    // Three of the four certificates fit this job: "2:Physics" and both copies of "3:Physics". It
    // still has to be listed once.
    const qint64 physics = db.addJob(employer, {{"Degree", 3}, {"Major", "Physics"}});
    const qint64 rome = db.addJob(employer, {{"Location", "Rome"}, {"Degree", kNull}});
    db.addJob(employer, {{"Location", "Oslo"}});

    // The expected order is the order in which the jobs were added, which is also the order of
    // their IDs. The job in Oslo matches neither city and must be missing.
    QCOMPARE(ids(jobStatementFor(searcher)), (QList<qint64>{anywhere, physics, rome}));
}

// Results come in the order of their keys, not in the order an index gives them: the
// job seeker's by the job's ID, the employer's by the job seeker's ID with one job
// seeker's rows together.
void TestSearch::resultsInKeyOrder()
{
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    const qint64 searcher = db.addEmployee();
    addSearcher(db, searcher, {"Paris"}, {});
    // This job gets ID 1, the Oslo jobs take 2 to 19 and the job without a city gets 20. The two
    // that match therefore lie far apart, and the one an index would give first has the higher ID.
    const qint64 inParis = db.addJob(employer);
    for (int i = 0; i < 18; ++i)
        db.addJob(employer, {{"Location", "Oslo"}});
    // The open jobs by city come from an index that puts the jobs without a city first.
    const qint64 anywhere = db.addJob(employer, {{"Location", kNull}});
    QCOMPARE(ids(jobStatementFor(searcher)), (QList<qint64>{inParis, anywhere}));

    // Job seekers in the order of their IDs; the cities' index would give Zagreb's
    // before Rome's and Athens' before either.
    const qint64 zagreb = db.addEmployee();
    // Two cities and two certificates give this job seeker four rows for a job without a city.
    // They have to stay together and come before Rome's single row, because his ID is lower.
    addSearcher(db, zagreb, {"Zagreb", "Athens"}, {"4:Physics", "3:Physics"});
    const qint64 rome = db.addEmployee();
    addSearcher(db, rome, {"Rome"}, {"3:Physics"});
    const qint64 job = db.addJob(employer, {{"Location", kNull}, {"Degree", 3}, {"Major", "Physics"}});
    // The first searcher from Paris is also in the database but holds no certificate, so a job
    // that requires degree 3 leaves him out.
    QCOMPARE(ids(employeeStatementFor(job)), (QList<qint64>{zagreb, zagreb, zagreb, zagreb, rome}));
}

void TestSearch::keysFromTheNarrowerStartAreTheSearchs_data()
{
    QTest::addColumn<QVariantMap>("job");
    QTest::addColumn<bool>("narrowed"); // the search has a narrower start for its keys
    QTest::newRow("job and city") << QVariantMap{{"Job", "driver"}} << true;
    QTest::newRow("city only") << QVariantMap{{"Job", kNull}} << true;
    QTest::newRow("job only") << QVariantMap{{"Location", kNull}} << true;
    // With neither a job text nor a city there is nothing to start from, so the statement carries
    // no separate keys text and the keys must come from the search itself.
    QTest::newRow("neither") << QVariantMap{{"Job", kNull}, {"Location", kNull}} << false;
    // No stored text contains "Senior Driver", so only job seekers without a requested job can
    // remain. The keys must then agree with the search even where the text contributes nothing.
    QTest::newRow("a job nobody asks for") << QVariantMap{{"Job", "Senior Driver"}} << true;
    QTest::newRow("% and _ literally") << QVariantMap{{"Job", "50%_off"}} << true;
    QTest::newRow("another city") << QVariantMap{{"Job", "cook"}, {"Location", "Oslo"}} << true;
    QTest::newRow("with certificates")
        << QVariantMap{{"Job", "driver"}, {"Degree", 3}, {"Major", "Physics"}} << true;
}

// The keys of an employer's search come from the job seekers whose city and requested
// job can match, and are exactly the search's own, whatever rows the agency holds.
void TestSearch::keysFromTheNarrowerStartAreTheSearchs()
{
    QFETCH(QVariantMap, job);
    QFETCH(bool, narrowed);
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    // The people below mix matches with near misses: a city stored twice, a NULL and an empty job,
    // different case, and cities the job may not ask for. The repeated Paris matters because the
    // keys must repeat a job seeker just as often as the search does.
    addSearcher(db, db.addEmployee({{"Job", "Truck driver"}}), {"Paris", "Paris"}, {"3:Physics"});
    addSearcher(db, db.addEmployee({{"Job", kNull}}), {"Rome", "Paris", "Oslo"}, {"4:Physics", "3:Physics"});
    addSearcher(db, db.addEmployee({{"Job", "DRIVER"}, {"Password", "out"}}), {"Paris"}, {});
    // A placed job seeker who fits otherwise. Both ways of reading have to leave him out, so the
    // narrower start may not skip the Found condition.
    addSearcher(db, db.addEmployee({{"Job", "Driver"}, {"Found", true}}), {"Paris"}, {"3:Physics"});
    addSearcher(db, db.addEmployee({{"Job", "50%_off"}}), {"Paris"}, {});
    // Differs from "50%_off" in one character and would be matched by it if the percent sign and
    // the underscore worked as wildcards.
    addSearcher(db, db.addEmployee({{"Job", "50X_off"}}), {"Paris"}, {});
    addSearcher(db, db.addEmployee({{"Job", ""}}), {"Paris"}, {});
    addSearcher(db, db.addEmployee({{"Job", "Cook"}}), {"Oslo"}, {"3:Physics"});
    addSearcher(db, db.addEmployee({{"Job", "driver"}}), {"Lima"}, {});
    addSearcher(db, db.addEmployee({{"Job", "Driver"}}), {""}, {});
    // A city row without a city matches any job's city.
    const qint64 anywhere = db.addEmployee({{"Job", "Driver"}});
    // Written directly because the usual helper passes a text, and an empty text is not the same
    // as NULL here. The employee also gets an ordinary row for Rome.
    db.exec("insert into Employee_City (EmployeeID, City) values (?, NULL)", {anywhere});
    addSearcher(db, anywhere, {"Rome"}, {"3:Physics"});

    const Statement search = employeeStatementFor(db.addJob(employer, job));
    // An empty keysText means that the search offers no narrower start. Checking it keeps the
    // comparison below from passing merely because both readings ran the same statement.
    QCOMPARE(!search.keysText.isEmpty(), narrowed);
    const QList<qint64> found = ids(search);
    // Two empty lists would be equal and prove nothing, so a result is demanded except where the
    // requested text fits nobody.
    QVERIFY(!found.isEmpty() || QTest::currentDataTag() == QByteArray("a job nobody asks for"));
    // Compares order and repetitions as well as membership, since the results list fetches its
    // rows by these keys.
    QCOMPARE(ids(search, Query::Reading::Keys), found);
}

void TestSearch::jobKeysFromTheNarrowerStartAreTheSearchs_data()
{
    QTest::addColumn<QVariantMap>("employee");
    QTest::addColumn<QStringList>("cities");
    QTest::addColumn<bool>("narrowed"); // the search has a narrower start for its keys
    QTest::addColumn<int>("moreTitles"); // open jobs with titles of their own, added
    QTest::newRow("job and city") << QVariantMap{{"Job", "driver"}} << QStringList{"Paris"} << true << 0;
    QTest::newRow("several cities, one twice")
        << QVariantMap{{"Job", "DRIVER"}} << QStringList{"Paris", "Rome", "Oslo", "Rome"} << true << 0;
    QTest::newRow("an empty city beside one") << QVariantMap{{"Job", "cook"}} << QStringList{"", "Paris"} << true << 0;
    // In this search both a job text and a city are needed for a narrower start. Without a text,
    // whether NULL or empty, or without a city, the keys come from the search itself.
    QTest::newRow("no requested job") << QVariantMap{{"Job", kNull}} << QStringList{"Paris"} << false << 0;
    QTest::newRow("an empty requested job") << QVariantMap{{"Job", ""}} << QStringList{"Paris"} << false << 0;
    QTest::newRow("no city") << QVariantMap{{"Job", "driver"}} << QStringList{} << false << 0;
    QTest::newRow("a job nobody offers") << QVariantMap{{"Job", "Pilot"}} << QStringList{"Paris"} << true << 0;
    QTest::newRow("% and _ literally") << QVariantMap{{"Job", "50%_off"}} << QStringList{"Paris"} << true << 0;
    // A single letter occurs in many titles and says little about where to look, yet the keys must
    // still be the same as the search's.
    QTest::newRow("a short text") << QVariantMap{{"Job", "d"}} << QStringList{"Paris", "Lima"} << true << 0;
    // More distinct titles than the walk takes: those after its last are read as well.
    QTest::newRow("titles beyond the walk") << QVariantMap{{"Job", "driver"}} << QStringList{"Paris"} << true << 4100;
}

// The keys of a job seeker's search come from the open jobs whose title and city can
// match, and are exactly the search's own, whatever jobs the agency holds.
void TestSearch::jobKeysFromTheNarrowerStartAreTheSearchs()
{
    QFETCH(QVariantMap, employee);
    QFETCH(QStringList, cities);
    QFETCH(bool, narrowed);
    QFETCH(int, moreTitles);
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    // As in the test for job seekers, the jobs mix matches with near misses. Those without a title
    // or without a city are included because a NULL passes the search and a start from titles or
    // cities could easily lose them.
    db.addJob(employer, {{"Job", kNull}});
    db.addJob(employer, {{"Job", "Truck driver"}});
    db.addJob(employer, {{"Job", "Driver"}, {"Location", kNull}});
    db.addJob(employer, {{"Job", kNull}, {"Location", kNull}});
    db.addJob(employer, {{"Job", "driver"}, {"Location", "Rome"}});
    // Fits by title and city but has no open request, so neither reading may return it.
    db.addJob(employer, {{"Job", "Driver"}, {"Requests", 0}});
    db.addJob(employer, {{"Job", "Senior Driver"}, {"Location", "Oslo"}});
    db.addJob(employer, {{"Job", "50%_off"}});
    db.addJob(employer, {{"Job", "50X_off"}});
    db.addJob(employer, {{"Job", ""}});
    db.addJob(employer, {{"Job", "Cook"}});
    db.addJob(employer, {{"Job", "cook"}, {"Location", kNull}});
    db.addJob(employer, {{"Job", "Driver"}, {"Location", "Lima"}});
    // Adds jobs titled "Zone 1 driver", "Zone 2 cook" and so on, all in Paris with Shift2 set. Odd
    // numbers get "driver", so 4100 rows give 4100 distinct titles, of which 2050 contain the text
    // searched for. The first bound value is the row count and the second the employer.
    if (moreTitles > 0)
        db.exec("INSERT INTO Job (EmployerID, Requests, Job, Location, Shift1, Shift2, Shift3, Filled) "
                "WITH RECURSIVE N (I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < ?) "
                "SELECT ?, 1, 'Zone ' || I || CASE WHEN I % 2 = 1 THEN ' driver' ELSE ' cook' END, 'Paris', "
                "FALSE, TRUE, FALSE, 0 FROM N",
                {moreTitles, employer});
    const qint64 searcher = db.addEmployee(employee);
    addSearcher(db, searcher, cities, {});

    const Statement search = jobStatementFor(searcher);
    QCOMPARE(!search.keysText.isEmpty(), narrowed);
    const QList<qint64> found = ids(search);
    // The keys must equal the search's IDs in content and order, with or without a narrower start.
    QCOMPARE(ids(search, Query::Reading::Keys), found);
    const QByteArray tag = QTest::currentDataTag();
    QVERIFY(!found.isEmpty() || tag == "a job nobody offers" || tag == "no city");
    // The driver title added last has to be among the results. This shows that the large case
    // really contains matches towards the end of the added jobs, where a reading that stopped
    // early would lose them.
    if (moreTitles > 0)
        QVERIFY(found.contains(db.scalar("SELECT max(ID) FROM Job WHERE Job LIKE 'Zone % driver'").toLongLong()));
}

void TestSearch::walkingResultsWhileAnotherDeskChangesRows_data()
{
    // Selects which window is tested: true shows job seekers to an employer, false shows jobs to a
    // job seeker. The city column matters only for the employer's case, where no city makes some
    // people appear twice.
    QTest::addColumn<bool>("employees");
    QTest::addColumn<QVariant>("jobCity"); // of the employer's job
    QTest::addColumn<int>("windowRows");   // the most rows the grid holds; 0: as it comes
    QTest::newRow("job seeker's results: jobs") << false << QVariant() << 0;
    QTest::newRow("employer's results: job seekers, some twice") << true << QVariant() << 0;
    QTest::newRow("employer's results in a city: job seekers") << true << QVariant("Paris") << 0;
    // Rows gone before, inside and after the grid's window as it moves along.
    QTest::newRow("job seeker's results: jobs, a window of 100 rows") << false << QVariant() << 100;
    QTest::newRow("employer's results: job seekers, a window of 100 rows") << true << QVariant() << 100;
}

// While the user walks through a few thousand results, another desk removes results
// behind and ahead of him (deleted, filled or placed), renames some on pages not read
// yet, and adds new ones, between the reads of the pages. Every result that stays is shown exactly
// once (a job seeker with two matching cities twice, together), in the order of the
// keys, as it stands when it is shown.
void TestSearch::walkingResultsWhileAnotherDeskChangesRows()
{
    QFETCH(bool, employees);
    QFETCH(QVariant, jobCity);
    QFETCH(int, windowRows);
    // Enough rows for the walk to cross many pages, so that changes are made again and again while
    // later pages are still unread.
    constexpr int kRows = 2000;
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    Statement search;
    QString table;
    if (employees) {
        table = "Employee";
        // These are the first employees in the database, so they get the IDs 1 to 2000. The two
        // inserts that follow use the counter i as the EmployeeID and depend on that.
        db.exec(numbers(kRows) + "insert into Employee (\"First Name\", Found) select 'Seeker', FALSE from n");
        db.exec(numbers(kRows) + "insert into Employee_City (EmployeeID, City) select i, 'Paris' from n");
        // Gives every third job seeker a second city, 666 of the 2000. A job without a city then
        // lists 2666 rows, while a job in Paris lists 2000.
        db.exec(numbers(kRows) +
                "insert into Employee_City (EmployeeID, City) select i, 'Rome' from n where i % 3 = 0");
        search = employeeStatementFor(db.addJob(employer, {{"Location", jobCity.isNull() ? kNull : jobCity}}));
    } else {
        table = "Job";
        const qint64 searcher = db.addEmployee();
        addSearcher(db, searcher, {"Paris"}, {});
        db.exec(numbers(kRows) + "insert into Job (EmployerID, Requests, Job, Location) select " +
                QString::number(employer) + ", 1, 'Driver', 'Paris' from n");
        search = jobStatementFor(searcher);
    }
    // A job without a city lists a job seeker once per city row.
    const auto timesListed = [&](qint64 id) { return employees && jobCity.isNull() && id % 3 == 0 ? 2 : 1; };
    const QString name = employees ? "First Name" : "Job";
    const QString renamed = employees ? "Renamed" : "Driver, renamed";
    // Leaves the results: a job seeker placed, a job filled.
    const QString leave =
        employees ? "update Employee set Found = TRUE where ID = " : "update Job set Requests = 0 where ID = ";

    GlobalState& g = Global();
    // The state is shared by the whole program and outlives a data row, so it is reset before the
    // search is put into it. The windows below are given nothing directly; the search reaches them
    // through this state.
    g.ResetBrowseContext();
    (employees ? g.RecordSql : g.JobSql) = search;
    g.ResultsMode = true;
    g.ListCaption = "Search results";
    UiScript ui;
    // Both windows are created but only the chosen one is shown. The casts below bring them to
    // their common base, without which the conditional expression would have no single type to
    // refer to.
    TEmployeesList seekersWindow;
    TEmployersList jobsWindow;
    Window& w = employees ? static_cast<Window&>(seekersWindow) : static_cast<Window&>(jobsWindow);
    // The handler has to be registered before the window is shown, because showing it modally
    // returns only after it is closed. That also keeps the captured references valid, as the
    // locals outlive the handler's run.
    ui.onModal(w.objectName(), [&](Window&) {
        auto* results = w.findChild<Query*>(employees ? "Query" : "JobQuery");
        auto* grid = w.findChild<QueryGrid*>(employees ? "DBGrid1" : "JobGrid");
        QVERIFY(grid);
        // 0 leaves the grid's own limit in place. The runs with 100 make the window much smaller
        // than the result, so the grid has to move it along during the walk.
        if (windowRows > 0)
            grid->setWindowRows(windowRows);
        const QueryTableModel* rows = grid->queryModel();
        // Results that the other desk removes are collected here and left out of the final count.
        // One ahead of the user may have been read already or not, so whether it is still shown is
        // not fixed.
        QSet<qint64> touched;
        QSet<qint64> renamedOnes;
        const auto change = [&](qint64 id) {
            const auto at = [&](int steps) { return QString::number(id + steps); };
            // Changes rows around the current one from a second connection to the data. At ID 33,
            // for example, 26, 38 and 73 leave the results, 30 and 54 are deleted, 93 is renamed
            // and one new row is added.
            db.onOtherDesk({leave + at(-7), leave + at(5), leave + at(40),
                             "delete from " + table + " where ID = " + at(-3),
                             "delete from " + table + " where ID = " + at(21),
                             "update " + table + " set " + Schema::sqlName(name) + " = '" + renamed + "' where ID = " +
                                 at(60),
                             employees ? "insert into Employee (\"First Name\", Found) values ('New', FALSE)"
                                       : "insert into Job (EmployerID, Requests, Job, Location) values (" +
                                             QString::number(employer) + ", 1, 'Driver', 'Paris')"});
            for (const int steps : {-7, 5, 40, -3, 21})
                touched << id + steps;
            // Sixty IDs ahead has to be on a page that is not read yet, since the walk expects the
            // new name when it gets there. Renamed rows are not counted as touched: they must
            // still be shown the right number of times.
            renamedOnes << id + 60;
        };
        QList<qint64> walked;
        for (results->first(); !results->eof(); results->next()) {
            const qint64 id = results->readInt("ID");
            walked << id;
            const QString asGenerated = employees ? "Seeker" : "Driver";
            // A renamed row must appear with its new name and any other row with the name it was
            // created with, so a page may not serve old contents for rows changed before it was
            // read.
            QCOMPARE(results->readText(name), renamedOnes.contains(id) ? renamed : asGenerated);
            // The grid stands on the same row, at its place in the list.
            QVERIFY(rows->rowCount() <= rows->windowRows());
            // The grid holds just a part of the result, so its row number is not the position in
            // the list. The model translates one to the other, and the two must agree at every
            // step, also after the window has moved.
            QCOMPARE(rows->queryRow(grid->currentIndex().row()), results->position());
            // The first column shows the ID, which ties the visible row to the row the query
            // stands on.
            QCOMPARE(rows->index(grid->currentIndex().row(), 0).data().toLongLong(), id);
            // Triggers the changes once per page, at a fixed offset into it, so that rows are
            // altered both behind and ahead of the user between page reads.
            if (results->position() % RowPages::kPageRows == 32)
                change(id);
        }

        // IDs start at 1, so a 0 could only come from a row that was shown without its key.
        QVERIFY(!walked.contains(0));
        QMap<qint64, int> shown;
        for (int i = 0; i < walked.size(); ++i) {
            ++shown[walked[i]];
            // IDs have to rise, with one exception: the same ID may follow itself once. So 3, 3, 6
            // passes, while 3, 3, 3 and 3, 6, 3 fail. The message names the pair that broke the
            // order.
            if (i > 0)
                QVERIFY2(walked[i] > walked[i - 1] || (walked[i] == walked[i - 1] && shown[walked[i]] <= 2),
                         qPrintable(QString("%1 after %2").arg(walked[i]).arg(walked[i - 1])));
        }
        const qint64 first = employees ? 1 : 2; // the searcher is job seeker 1, his jobs start at 1
        for (qint64 id = first; id < first + kRows; ++id) {
            if (touched.contains(id))
                continue;
            // A missing ID counts as 0, so this catches results that were skipped as well as those
            // repeated too often.
            QVERIFY2(shown.value(id) == timesListed(id),
                     qPrintable(QString("%1 shown %2 times").arg(id).arg(shown.value(id))));
        }
        // Makes sure that the changes really happened throughout the walk. Without them the checks
        // above would pass on an undisturbed list.
        QVERIFY(renamedOnes.size() > 20);
        // Closing the window ends the modal call below and lets the test go on.
        w.close();
    });
    w.showModal();
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

void TestSearch::userDataTravelsOnlyAsBoundValues()
{
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    // The values are chosen to be recognisable: texts start with Q for the employee and with R for
    // the job, and the numbers are unusual ones. If one of them turns up in the SQL text, it came
    // from the data. The quote in the job text would also break a statement it was pasted into.
    const qint64 searcher = db.addEmployee({{"Job", "Qjob'x"},
                                            {"Salary", 4321},
                                            {"Age", 47},
                                            {"Sex", "Qsex"},
                                            {"ExperienceYears", 13},
                                            {"Experties", "Qexp"}});
    addSearcher(db, searcher, {"Qcity"}, {"2:Qmajor"});
    const qint64 job = db.addJob(employer, {{"Job", "Rjob"},
                                            {"Salary", 8765},
                                            {"Location", "Rcity"},
                                            {"Min. Age", 23},
                                            {"Max. Age", 59},
                                            {"Sex", "Rsex"},
                                            {"Min. Experience Years", 11},
                                            {"Experties", "Rexp"},
                                            {"Degree", 4},
                                            {"Major", "Rmajor"}});

    const Statement jobs = jobStatementFor(searcher);
    const Statement employees = employeeStatementFor(job);
    // The texts are searched for as parts, so "Qjob" also catches the value with its quote. The
    // degree is missing from this list and from the next because a single digit could occur in the
    // SQL for other reasons; it is looked for among the bound values instead.
    for (const QString word : {"Qjob", "4321", "47", "Qsex", "13", "Qexp", "Qcity", "Qmajor"})
        QVERIFY2(!jobs.text.contains(word), qPrintable(word));
    for (const QString word : {"Rjob", "8765", "Rcity", "23", "59", "Rsex", "11", "Rexp", "Rmajor"})
        QVERIFY2(!employees.text.contains(word), qPrintable(word));

    // Numbers go as numbers, flags as flags.
    QVERIFY(jobs.values.contains(QVariant(qint64(4321))));
    // The degree from the certificate "2:Qmajor", expected as a number although the test wrote it
    // as part of a text.
    QVERIFY(jobs.values.contains(QVariant(qint64(2))));
    // A boolean from the shifts, which the fixture employee has for full-time work.
    QVERIFY(jobs.values.contains(QVariant(true)));
    QVERIFY(employees.values.contains(QVariant(qint64(8765))));
    // The job's required degree, which is left out of the text check above.
    QVERIFY(employees.values.contains(QVariant(qint64(4))));
    QVERIFY(employees.values.contains(QVariant(true)));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code is included at the end, after the full declaration. Without it the slots could not be
// found or run.
KARVEL_TEST_MAIN(TestSearch)
#include "tst_search.moc"
