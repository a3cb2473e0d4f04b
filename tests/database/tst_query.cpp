/*
 * Checks how Query opens a statement, moves through its rows, filters them on the client and reads
 * columns by name, and how it runs inserts and updates. Most tests set a statement on a fresh
 * TestDatabase, open the query and compare the current row, the end flag and the row count after
 * each step. Others watch signals or the statements sent to the database, or change tables behind
 * an open query. Expected keys and counts rest on the rows a new database already holds and on
 * keys numbered from 1.
 */
#include "database/Database.h"
#include "database/DbError.h"
#include "database/Fetch.h"
#include "database/Query.h"
#include "database/Tally.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using TestSupport::TestDatabase;

// The query contract every window relies on: opening, moving, the end flag,
// client-side filters and reads by column name.
class TestQuery : public QObject
{
    Q_OBJECT

private slots:
    void emptyResultSetReadsDefaults();
    void nextOnLastRowSetsEndAndKeepsRow();
    void filterThatKeepsNoRow();
    void endOfAListTakesItsKeptCountOnlyUnfiltered();
    void filterForms_data();
    void filterForms();
    void unsupportedFilterIsRefused_data();
    void unsupportedFilterIsRefused();
    void textFilterCaseRule();
    void filterOnClosedQueryAppliesAtOpen();
    void filterIgnoredWhileFilteringOff();
    void columnNamesIgnoreCaseAndFirstTableWins();
    void columnNamesAskedOnceWhileKept();
    void columnsChangedElsewhereAreAskedAgain();
    void replacingStatementClosesResultSet();
    void openingAnOpenQueryChangesNothing();
    void notifiesOnOpenRefilterAndMove();
    void boundValuesStayLiteral();
    void databaseErrorCarriesMessage();
    void insertReturnsTheNewKey();
    void writesInAFreshSessionKeepTheirTransaction();
};

void TestQuery::emptyResultSetReadsDefaults()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Employee;"});
    q.open();
    QVERIFY(q.isOpen());
    // With no rows the query is at its end as soon as it opens. Reads then give 0, an empty string
    // and false, and next() changes nothing, so callers need no special case.
    QVERIFY(q.eof());
    QCOMPARE(q.readInt("ID"), 0);
    QCOMPARE(q.readText("First Name"), QString());
    QCOMPARE(q.readBool("Married"), false);
    q.next();
    QVERIFY(q.eof());
}

void TestQuery::nextOnLastRowSetsEndAndKeepsRow()
{
    TestDatabase db;
    db.addEmployee({{"First Name", "A"}});
    db.addEmployee({{"First Name", "B"}});
    Query q;
    q.setStatement({"select * from Employee;"});
    q.open();
    QVERIFY(!q.eof());
    QCOMPARE(q.readText("First Name"), "A");
    q.next();
    QVERIFY(!q.eof());
    QCOMPARE(q.readText("First Name"), "B");
    // The step past the last row raises the end flag but stays on B, so a read after the loop
    // still sees the last row.
    q.next();
    QVERIFY(q.eof());
    QCOMPARE(q.readText("First Name"), "B");
    // Going back to the first row clears the end flag without opening the query again.
    q.first();
    QVERIFY(!q.eof());
    QCOMPARE(q.readText("First Name"), "A");
    q.last();
    QCOMPARE(q.readText("First Name"), "B");
    QCOMPARE(q.readInt("ID"), 2);
}

// A list whose statement carries a count the database keeps goes to its end by that
// count; filtered, it counts its own rows, which the kept count does not know.
void TestQuery::endOfAListTakesItsKeptCountOnlyUnfiltered()
{
    TestDatabase db;
    for (int i = 1; i <= 5; ++i)
        db.addEmployee({{"Found", i == 2}});
    // Only the second of the five employees is marked found, so the statement gives IDs 1, 3, 4
    // and 5: four rows, the last with ID 5.
    Statement list("select * from Employee where Found = FALSE;");
    const Statement kept = Tally::unplacedCount();
    list.countText = kept.text;
    list.countValues = kept.values;
    Query q;
    // Reading in pages by key means the end cannot simply be taken from rows already fetched,
    // which is where the kept count comes in.
    q.setReading(Query::Reading::Pages, "ID");
    q.setFiltered(true);
    q.setStatement(list);
    q.open();
    q.last();
    QCOMPARE(q.rowCount(), 4);
    QCOMPARE(q.readInt("ID"), 5);
    // One row passes the filter. Had last() gone by the kept count, rowCount() would still be 4.
    q.setFilter("ID = 3");
    q.last();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.readInt("ID"), 3);
}

void TestQuery::filterThatKeepsNoRow()
{
    TestDatabase db;
    db.addEmployee({{"Married", true}});
    Query q;
    q.setStatement({"select * from Employee;"});
    q.setFiltered(true);
    q.open();
    QVERIFY(q.readBool("Married"));
    // A filter that matches nothing leaves the query open but at its end, and reads fall back to
    // the same defaults as for an empty table.
    q.setFilter("ID = 99");
    QVERIFY(q.eof());
    QCOMPARE(q.rowCount(), 0);
    QCOMPARE(q.readInt("ID"), 0);
    QCOMPARE(q.readText("Last Name"), QString());
    QCOMPARE(q.readBool("Married"), false);
    // An empty filter lifts the restriction, and the row is back without another open.
    q.setFilter("");
    QCOMPARE(q.rowCount(), 1);
    QVERIFY(!q.eof());
}

void TestQuery::filterForms_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("login spelling") << "id = 2" << QList<qint64>{2};
    QTest::newRow("profile spelling") << "ID = 3" << QList<qint64>{3};
    QTest::newRow("reader spelling") << "ID=1" << QList<qint64>{1};
    QTest::newRow("employee link") << "EmployeeID = 2" << QList<qint64>{2};
    QTest::newRow("employee link, no blanks") << "EmployeeID=3" << QList<qint64>{3};
    QTest::newRow("no such id") << "ID = 0" << QList<qint64>{};
    // A negative number is a valid filter that matches no row, unlike the forms that
    // unsupportedFilterIsRefused expects to throw.
    QTest::newRow("negative") << "ID = -1" << QList<qint64>{};
    QTest::newRow("empty keeps all") << "" << QList<qint64>{1, 2, 3};
}

void TestQuery::filterForms()
{
    QFETCH(QString, filter);
    QFETCH(QList<qint64>, ids);
    TestDatabase db;
    for (int i = 0; i < 3; ++i)
        db.addEmployee();
    Query q;
    // Both names carry the same value, so one set of rows serves the filters on ID and those on
    // EmployeeID.
    q.setStatement({"select ID, ID as EmployeeID from Employee;"});
    q.setFiltered(true);
    q.open();
    q.setFilter(filter);
    QList<qint64> seen;
    for (q.first(); !q.eof(); q.next())
        seen << q.readInt("ID");
    QCOMPARE(seen, ids);
}

void TestQuery::unsupportedFilterIsRefused_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("comparison") << "ID > 5";
    QTest::newRow("like") << "Title like 'B%'";
    QTest::newRow("or") << "ID = 5 or ID = 6";
    QTest::newRow("unterminated text") << "Title='Bachelor";
    QTest::newRow("words") << "anything at all";
    QTest::newRow("missing value") << "ID = ";
}

void TestQuery::unsupportedFilterIsRefused()
{
    QFETCH(QString, filter);
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Degree;"});
    q.setFiltered(true);
    // A working filter is set first, so that the test can tell a refused one that changes nothing
    // from one that clears the filter.
    q.setFilter("ID = 2");
    q.open();
    QVERIFY_THROWS_EXCEPTION(DbError, q.setFilter(filter));
    // The earlier filter still holds: a refused expression never keeps every row.
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.filter(), "ID = 2");
}

void TestQuery::textFilterCaseRule()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Degree;"});
    q.setFiltered(true);
    q.open();
    // Text is compared with regard to case by default, so 'master' does not find the degree
    // written with a capital.
    q.setFilter("Title='master'");
    QCOMPARE(q.rowCount(), 0);
    // Changing the case rule applies the current filter again at once, without another setFilter.
    q.setFilterIgnoresCase(true);
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.readInt("ID"), 4);
    q.setFilter("Title='Bachelor'");
    QCOMPARE(q.readInt("id"), 3);
    // The value holds an apostrophe, which also delimits text in a filter. The expression built
    // for it must be accepted rather than refused, and it matches no degree.
    q.setFilter(RowFilter::textEquals("Title", "O'Neil"));
    QVERIFY(q.eof());
}

void TestQuery::filterOnClosedQueryAppliesAtOpen()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Degree;"});
    q.setFiltered(true);
    q.setFilter("ID = 5");
    QVERIFY(!q.isOpen());
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.readText("Title"), "Doctorate");
}

void TestQuery::filterIgnoredWhileFilteringOff()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Degree;"});
    // setFiltered(true) is never called, so the filter is stored but all five degrees remain.
    q.setFilter("ID = 5");
    q.open();
    QCOMPARE(q.rowCount(), 5);
}

void TestQuery::columnNamesIgnoreCaseAndFirstTableWins()
{
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    db.addJob(employer, {{"Degree", 3}});
    db.addJob(employer, {{"Degree", 3}});
    Query q;
    q.setStatement({"select * from Job, Degree where Degree.ID=Job.Degree;"});
    q.setFiltered(true);
    q.open();
    q.last();
    // Both tables have an ID. The second job has Job.ID 2 and Degree.ID 3, so reading 2 shows that
    // the first table in the statement wins.
    QCOMPARE(q.readInt("ID"), 2); // Job.ID, not Degree.ID
    QCOMPARE(q.readInt("id"), 2);
    QCOMPARE(q.readText("TITLE"), "Bachelor");
    QCOMPARE(q.readInt("min. age"), 16);
    // The filter follows the same rule: Job.ID 1 keeps one row, while Degree.ID is 3 in both rows
    // and would keep none.
    q.setFilter("ID=1");
    QCOMPARE(q.rowCount(), 1);
    QVERIFY_THROWS_EXCEPTION(DbError, q.readInt("NoSuchColumn"));
}

// Each opening of a list that pages by its key needs the names of its columns; they are
// asked of the database once while the statement stays prepared, and a search asks them
// of its select and from, whatever it searches.
void TestQuery::columnNamesAskedOnceWhileKept()
{
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    db.addJob(employer, {{"Job", "Driver"}, {"Salary", 900}});
    db.addJob(employer, {{"Job", "Cook"}, {"Salary", 1200}});
    QStringList asked;
    // Picks out the questions for column names by their ending: a condition that is never true
    // returns the columns but no rows.
    Fetch::setStatementObserver([&asked](const Statement& statement) {
        if (statement.text.endsWith(" WHERE FALSE"))
            asked << statement.text;
    });
    // Uses a new Query each time, so names found again on the second opening cannot have been kept
    // in the Query object.
    const auto openedAt = [](Statement statement) {
        Query q;
        q.setReading(Query::Reading::Pages, "ID");
        q.setStatement(statement);
        q.open();
        return q.readText("Job");
    };
    QCOMPARE(openedAt({"select * from Job;"}), "Driver");
    QCOMPARE(openedAt({"select * from Job;"}), "Driver");
    QCOMPARE(asked.size(), 1);
    // A limit of 1000 leaves just the cook with 1200. A limit of 500 lets both through, and the
    // driver with 900 comes first by ID.
    for (const int salary : {1000, 500}) {
        Statement search("select * from Job where Salary >= ?", {salary});
        search.columnsText = "select Job.* from Job";
        QCOMPARE(openedAt(search), salary == 1000 ? "Cook" : "Driver");
    }
    // The observer writes to a local list by reference, so it is removed before that list goes out
    // of scope.
    Fetch::setStatementObserver({});
    // One question for the plain list and one shared by both searches, since their columnsText is
    // the same whatever the salary.
    QCOMPARE(asked.size(), 2);
    QVERIFY(!asked.last().contains("Salary"));
}

// Another desk's upgrade changes a table's columns under the names kept: PostgreSQL
// refuses each kept statement of the old shape once, and the list then has the new column.
void TestQuery::columnsChangedElsewhereAreAskedAgain()
{
    TestDatabase db;
    Query q;
    q.setReading(Query::Reading::Pages, "ID");
    q.setStatement({"select * from Degree;"});
    q.open();
    QCOMPARE(q.readText("Title"), "Diploma");
    db.onOtherDesk({"ALTER TABLE Degree ADD COLUMN Extra integer", "UPDATE Degree SET Extra = ID + 10"});
    // Setting the statement closes the query, even with the same text, so the loop below really
    // opens it again.
    q.setStatement({"select * from Degree;"});
    // Allows three attempts, with tries at 3, 2 and 1. The first two failures are swallowed, as a
    // kept statement may be refused once after the change; a third is thrown on and fails the
    // test.
    for (int tries = 3; !q.isOpen(); --tries) {
        try {
            q.open();
        } catch (const DbError&) {
            if (tries == 1)
                throw;
        }
    }
    // Shows that the new column is both known and filled: a row with ID 1 must read 11.
    QCOMPARE(q.readInt("Extra"), q.readInt("ID") + 10);
    QCOMPARE(q.readText("Title"), "Diploma");
}

void TestQuery::replacingStatementClosesResultSet()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Degree;"});
    q.open();
    // The spy starts after the open, so the single signal counted comes from replacing the
    // statement.
    QSignalSpy reset(&q, &Query::rowsReset);
    q.setStatement({"select * from City;"});
    QVERIFY(!q.isOpen());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(q.readInt("ID"), 0);
    q.open();
    QVERIFY(q.readText("Name").size() > 0);
}

void TestQuery::openingAnOpenQueryChangesNothing()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Degree;"});
    q.open();
    q.next();
    // Empties the table behind the open query. The second open() must not read it again, so the
    // position on row 2 and all five rows remain.
    db.exec("delete from Degree");
    q.open();
    QCOMPARE(q.readInt("ID"), 2);
    QCOMPARE(q.rowCount(), 5);
}

void TestQuery::notifiesOnOpenRefilterAndMove()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from Degree;"});
    q.setFiltered(true);
    QSignalSpy changed(&q, &Query::changed);
    q.open();
    QCOMPARE(changed.count(), 1);
    q.next();
    QCOMPARE(changed.count(), 2);
    q.setFilter("ID = 3");
    QCOMPARE(changed.count(), 3);
    // The end flag may change here, but the current row does not, so changed must not be emitted.
    q.next(); // already on its only row: no move
    QCOMPARE(changed.count(), 3);
}

void TestQuery::boundValuesStayLiteral()
{
    TestDatabase db;
    // The quotes and the semicolon would end a literal if the value were pasted into the
    // statement. Bound to the placeholder, it has to come back unchanged and match its own row.
    const QString tricky = "O'Brien\"; drop table Employee; --";
    db.addEmployee({{"Last Name", tricky}});
    Query q;
    q.setStatement({"select * from Employee where \"Last Name\" = ?;", {tricky}});
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.readText("Last Name"), tricky);
}

void TestQuery::databaseErrorCarriesMessage()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select * from NoSuchTable;"});
    try {
        q.open();
        QFAIL("opening a missing table must fail");
    } catch (const DbError& error) {
        QVERIFY2(error.message().contains("NoSuchTable"), qPrintable(error.message()));
    }
    // A failed open leaves the query closed rather than half open.
    QVERIFY(!q.isOpen());
}

void TestQuery::insertReturnsTheNewKey()
{
    TestDatabase db;
    // Takes key 1, so the insert below has to return 2. A result of 1 could also be mistaken for
    // the number of rows affected.
    db.addEmployer();
    Query q;
    q.setStatement({"insert into employer (Title) values (?);", {"Second"}});
    QCOMPARE(q.insert(), 2);
    QCOMPARE(q.rowsAffected(), 1);
}

void TestQuery::writesInAFreshSessionKeepTheirTransaction()
{
    TestDatabase db;
    const qint64 employer = db.addEmployer();
    db.addJob(employer, {{"Requests", 2}});
    // A desk that has inserted nothing yet since it connected.
    Database::close();
    // On PostgreSQL, asking for the last generated key in a session that has drawn none is an
    // error, and an error spoils the open transaction. Updates in such a session must therefore go
    // through without that question.
    Database::open(db.location());
    Query q;
    {
        Transaction transaction;
        // The job has 2 requests, so "> 5" matches no row and "> 0" matches one. Both updates
        // share a transaction, which must still be usable after the one that changed nothing.
        q.setStatement({"update Job set Requests = Requests - 1 where Requests > ?;", {5}});
        q.execute();
        QCOMPARE(q.rowsAffected(), 0);
        q.setStatement({"update Job set Requests = Requests - 1 where Requests > ?;", {0}});
        q.execute();
        QCOMPARE(q.rowsAffected(), 1);
        transaction.commit();
    }
    // Read after the transaction has ended: 2 - 1 = 1 shows that exactly one update took effect
    // and was committed.
    QCOMPARE(db.scalar("SELECT Requests FROM Job").toInt(), 1);
}

KARVEL_TEST_MAIN(TestQuery)
#include "tst_query.moc"
