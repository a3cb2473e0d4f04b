#include "database/DbError.h"
#include "database/Fetch.h"
#include "database/Query.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QDate>
#include <QTest>

using TestSupport::TestDatabase;

namespace {

QList<qint64> column(Query& q, const QString& name)
{
    QList<qint64> values;
    for (q.first(); !q.eof(); q.next())
        values << q.readInt(name);
    return values;
}

} // namespace

// How result sets are read: the database filters and pages, the query reads the
// rows it is asked for.
class TestReading : public QObject
{
    Q_OBJECT

private slots:
    void cellsReadByTheirKind();
    void pagesWalkedToTheEnd_data();
    void pagesWalkedToTheEnd();
    void lastCountsAndReadsFromTheEnd_data();
    void lastCountsAndReadsFromTheEnd();
    void integerFilterAtOpening_data();
    void integerFilterAtOpening();
    void changingTheFilterOfANarrowedQuery();
    void followingQueryReadsByKeyOnEachMove();
    void failedOpenLeavesTheQueryClosed_data();
    void failedOpenLeavesTheQueryClosed();
    void rowsDeletedElsewhereNeverMix();
    void pageStatementsBindKeysAndLimits();
    void listReadByItsKeys();
    void oneRecordsRowsStayTogether_data();
    void oneRecordsRowsStayTogether();
    void unusualStatementsReadAsBefore();
    void ownOrderOfAStatementReadInPages_data();
    void ownOrderOfAStatementReadInPages();
    void lowerOfPlainAndOtherText_data();
    void lowerOfPlainAndOtherText();
};

void TestReading::cellsReadByTheirKind()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select ? as NullText, ? as EmptyText, ? as Flag, ? as Big, ? as Half, ? as Word, "
                    "? as Bytes, ? as Missing;",
                    {QString(), QString(""), true, qint64(1) << 40, 2.5, QString("Zürich ✓"), QByteArray("ab"),
                     QVariant()}});
    q.open();
    QCOMPARE(q.readText("NullText"), QString());
    QCOMPARE(q.readInt("NullText"), 0);
    QCOMPARE(q.readText("EmptyText"), QString(""));
    QVERIFY(q.readBool("Flag"));
    QCOMPARE(q.readInt("Big"), qint64(1) << 40);
    QCOMPARE(q.readText("Half"), "2.5");
    QCOMPARE(q.readText("Word"), "Zürich ✓");
    if (!TestSupport::onPostgres()) // PostgreSQL hands untyped bytes back in its escaped form
        QCOMPARE(q.readText("Bytes"), "ab");
    QCOMPARE(q.readText("Missing"), QString());
    QVERIFY(!q.readBool("Missing"));
}

namespace {

// 6,000 rows whose text cells range from empty to 2 MiB, in each engine's words.
QString numbered()
{
    if (TestSupport::onPostgres())
        return "select i as I, case when i = 3000 then repeat('y', 2097152) when i % 500 = 0 then '' "
               "else repeat(chr(65 + i % 26), (i * 37) % 1500 + 1) end as T from generate_series(1, 6000) as i;";
    return "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
           "select i as I, case when i = 3000 then replace(hex(zeroblob(1048576)), '0', 'y') "
           "when i % 500 = 0 then '' else printf('%.*c', (i * 37) % 1500 + 1, char(65 + i % 26)) end "
           "as T from n;";
}

} // namespace

void TestReading::pagesWalkedToTheEnd_data()
{
    QTest::addColumn<Query::Reading>("reading");
    QTest::addColumn<QString>("orderKey");
    QTest::addColumn<bool>("paged");
    QTest::newRow("whole") << Query::Reading::Whole << QString() << false;
    // Nothing but the position could page it, which other desks' changes shift.
    QTest::newRow("pages without an order key: whole") << Query::Reading::Pages << QString() << false;
    QTest::newRow("pages by key") << Query::Reading::Pages << QString("I") << true;
    QTest::newRow("keys a stretch at a time, pages by their keys") << Query::Reading::Keys << QString("I") << true;
}

void TestReading::pagesWalkedToTheEnd()
{
    QFETCH(Query::Reading, reading);
    QFETCH(QString, orderKey);
    QFETCH(bool, paged);
    TestDatabase db;
    Query q;
    q.setReading(reading, orderKey);
    q.setStatement({numbered()});
    q.open();
    QCOMPARE(q.canFetchMore(), paged);
    QVERIFY(paged ? q.rowCount() < 6000 : q.rowCount() == 6000);
    qint64 expected = 1;
    for (q.first(); !q.eof(); q.next()) {
        const qint64 i = q.readInt("I");
        QCOMPARE(i, expected++);
        const QString text = q.readText("T");
        const int length = i == 3000 ? 2 * 1048576 : i % 500 == 0 ? 0 : int((i * 37) % 1500 + 1);
        const QChar letter = i == 3000 ? QChar('y') : QChar(char(65 + i % 26));
        QCOMPARE(text.size(), length);
        QVERIFY(text.isEmpty() || (text.front() == letter && text.back() == letter));
    }
    QCOMPARE(expected, 6001);
    // The end flag leaves the last row current.
    QCOMPARE(q.readInt("I"), 6000);
    QCOMPARE(q.rowCount(), 6000);
    QVERIFY(!q.canFetchMore());
    // Rows read long ago are read again when they are reached.
    q.seek(10);
    QCOMPARE(q.readInt("I"), 11);
}

void TestReading::lastCountsAndReadsFromTheEnd_data()
{
    QTest::addColumn<Query::Reading>("reading");
    QTest::addColumn<QString>("orderKey");
    QTest::addColumn<int>("counted"); // rows that become known at the end: 1 when counted
    QTest::newRow("by key, backwards from the end") << Query::Reading::Pages << QString("I") << 1;
    QTest::newRow("without an order key: read whole") << Query::Reading::Pages << QString() << 0;
    QTest::newRow("the rest of the keys counted") << Query::Reading::Keys << QString("I") << 1;
}

void TestReading::lastCountsAndReadsFromTheEnd()
{
    QFETCH(Query::Reading, reading);
    QFETCH(QString, orderKey);
    QFETCH(int, counted);
    TestDatabase db;
    Query q;
    q.setReading(reading, orderKey);
    q.setStatement({numbered()});
    q.open();
    QSignalSpy added(&q, &Query::rowsAdded);
    q.last();
    QCOMPARE(added.count(), counted);
    QCOMPARE(q.rowCount(), 6000);
    QCOMPARE(q.readInt("I"), 6000);
    QVERIFY(!q.eof());
    q.next();
    QVERIFY(q.eof());
    QCOMPARE(q.readInt("I"), 6000);
    // Every row between the first page and the last is read where it stands.
    for (const int row : {5999, 5936, 5935, 3000, 2999, 64, 63, 0}) {
        q.seek(row);
        QCOMPARE(q.readInt("I"), row + 1);
        QCOMPARE(q.text(row, 0), QString::number(row + 1));
    }
}
void TestReading::integerFilterAtOpening_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("readColumn");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("login: one row by key") << "select * from Employee;" << "id = 2" << "ID" << QList<qint64>{2};
    QTest::newRow("no such key") << "select * from Employee;" << "ID = 9" << "ID" << QList<qint64>{};
    QTest::newRow("order of the statement kept")
        << "select * from Employee_City order by City desc;" << "EmployeeID=1" << "EmployeeID"
        << QList<qint64>{1, 1, 1};
    QTest::newRow("first table's ID in a join")
        << "select * from Job, Degree where Degree.ID=Job.Degree;" << "ID=2" << "Degree" << QList<qint64>{5};
    QTest::newRow("computed column filtered by the client")
        << "select ID, ID * 2 as Twice from Employee;" << "Twice = 4" << "ID" << QList<qint64>{2};
    QTest::newRow("bound values of the statement kept")
        << "select * from Job where Requests > ? ;" << "EmployerID = 1" << "ID" << QList<qint64>{2};
}

void TestReading::integerFilterAtOpening()
{
    QFETCH(QString, statement);
    QFETCH(QString, filter);
    QFETCH(QString, readColumn);
    QFETCH(QList<qint64>, expected);
    TestDatabase db;
    for (int i = 0; i < 3; ++i)
        db.addEmployee();
    for (const QString city : {"Oslo", "Lima", "Rome"})
        db.addEmployeeCity(1, city);
    db.addEmployeeCity(2, "Oslo");
    const qint64 employer = db.addEmployer();
    db.addJob(employer, {{"Degree", 3}, {"Requests", 0}});
    db.addJob(employer, {{"Degree", 5}, {"Requests", 2}});
    Query q;
    q.setStatement({statement, statement.contains('?') ? QVariantList{0} : QVariantList{}});
    q.setFiltered(true);
    q.setFilter(filter);
    q.open();
    QCOMPARE(column(q, readColumn), expected);
    if (statement.contains("City")) {
        QStringList cities;
        for (q.first(); !q.eof(); q.next())
            cities << q.readText("City");
        QCOMPARE(cities, QStringList({"Rome", "Oslo", "Lima"}));
    }
}

void TestReading::changingTheFilterOfANarrowedQuery()
{
    TestDatabase db;
    for (int i = 0; i < 4; ++i)
        db.addEmployee({{"Age", 20 + i}});
    Query q;
    q.setStatement({"select * from Employee;"});
    q.setFiltered(true);
    q.setFilter("ID = 3");
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.readInt("Age"), 22);
    q.setFilter("id = 3"); // the same filter: the rows stay
    QCOMPARE(q.readInt("Age"), 22);
    q.setFilter("ID = 4");
    QCOMPARE(column(q, "ID"), QList<qint64>{4});
    QCOMPARE(q.readInt("Age"), 23);
    q.setFilter("");
    QCOMPARE(column(q, "ID"), QList<qint64>({1, 2, 3, 4}));
    q.setFilter("ID = 1");
    q.setFiltered(false);
    QCOMPARE(q.rowCount(), 4);
}

void TestReading::followingQueryReadsByKeyOnEachMove()
{
    TestDatabase db;
    for (int i = 0; i < 2; ++i)
        db.addEmployee();
    db.addEmployeeCity(1, "Oslo");
    db.addEmployeeCity(2, "Lima");
    Query cities;
    cities.setStatement({"select * from Employee_City order by City;"});
    cities.setFiltered(true);
    cities.setFilter("EmployeeID = 1"); // it follows the current job seeker of another list
    cities.open();
    QCOMPARE(cities.rowCount(), 1);
    QCOMPARE(cities.readText("City"), "Oslo");
    db.addEmployeeCity(2, "Athens");
    // Each move reads the rows of the new key as they stand now, in the statement's order.
    cities.setFilter("EmployeeID = 2");
    QCOMPARE(cities.rowCount(), 2);
    QCOMPARE(cities.readText("City"), "Athens");
    cities.next();
    QCOMPARE(cities.readText("City"), "Lima");
}

void TestReading::failedOpenLeavesTheQueryClosed_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("filter");
    QTest::newRow("unknown filter column") << "select * from Degree;" << "Nothing = 1";
    QTest::newRow("statement error") << "select * from Degree where;" << "";
    QTest::newRow("error while rows arrive") << "select abs(-9223372036854775807 - 1) as X;" << "";
}

void TestReading::failedOpenLeavesTheQueryClosed()
{
    QFETCH(QString, statement);
    QFETCH(QString, filter);
    TestDatabase db;
    Query q;
    q.setStatement({statement});
    q.setFiltered(true);
    q.setFilter(filter);
    QSignalSpy changed(&q, &Query::changed);
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    QVERIFY(!q.isOpen());
    QVERIFY(q.eof());
    QCOMPARE(q.rowCount(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(q.readInt("ID"), 0);
    // A refilter that fails on an open query closes it as well.
    q.setStatement({"select * from Degree;"});
    q.setFilter("");
    q.open();
    QCOMPARE(q.rowCount(), 5);
    QVERIFY_THROWS_EXCEPTION(DbError, q.setFilter("Nothing = 2"));
    QVERIFY(!q.isOpen());
    QCOMPARE(q.rowCount(), 0);
}

void TestReading::rowsDeletedElsewhereNeverMix()
{
    TestDatabase db;
    for (int i = 0; i < 200; ++i)
        db.addEmployee({{"Age", 20 + i % 40}});
    Query q;
    q.setStatement({"select * from Employee;"});
    q.setReading(Query::Reading::Pages, "ID");
    q.open();
    q.last();
    QCOMPARE(q.rowCount(), 200);
    QCOMPARE(q.readInt("ID"), 200);
    // Another desk deletes the middle of the list after it was counted.
    db.exec("delete from Employee where ID between 60 and 190");
    // The pages not read yet are read from a neighbour read before: what is left, and
    // places without a row read as empty. A row that is read is whole: every cell
    // comes from one record, one that is still there.
    for (const int row : {150, 100, 70}) {
        q.seek(row);
        const qint64 id = q.readInt("ID");
        QVERIFY2(id < 60 || id > 190, qPrintable(QString("row %1: %2").arg(row).arg(id)));
        if (id > 0)
            QCOMPARE(q.readInt("Age"), db.scalar("select Age from Employee where ID = ?", {id}).toLongLong());
        else
            QCOMPARE(q.readText("First Name"), QString());
    }
    q.seek(10);
    QCOMPARE(q.readInt("ID"), 11);
    // The end counted again is the end as it stands.
    q.last();
    QCOMPARE(q.rowCount(), 69);
    QCOMPARE(q.readInt("ID"), 200);
}

// Keys and page sizes travel as bound values, so every page of a walk runs one of a
// few statement texts, which stay prepared; no page is read by its position.
void TestReading::pageStatementsBindKeysAndLimits()
{
    TestDatabase db;
    QStringList texts;
    Fetch::setStatementObserver([&texts](const Statement& statement) { texts << statement.text; });
    Query q;
    q.setReading(Query::Reading::Pages, "I");
    q.setStatement({numbered()});
    q.open();
    for (int i = 0; i < 700; ++i)
        q.next();
    q.last();
    for (int i = 0; i < 6; ++i)
        q.seek(q.prepareMove(q.position() - 64)); // up, a page at a time
    q.seek(3000); // a jump into the middle
    QCOMPARE(q.readInt("I"), 3001);
    Query byKeys;
    byKeys.setReading(Query::Reading::Keys, "I");
    byKeys.setStatement({numbered()});
    byKeys.open();
    for (int i = 0; i < 300; ++i)
        byKeys.next();
    byKeys.last();
    for (const int row : {100, 200, 5000})
        QCOMPARE(byKeys.text(row, 0), QString::number(row + 1));
    Fetch::setStatementObserver({});

    // A page's length is written into its statement; the statements are otherwise alike.
    static const QRegularExpression length(" LIMIT [1-9][0-9]*");
    QStringList pages;
    for (QString text : texts) {
        QVERIFY2(!text.contains("OFFSET", Qt::CaseInsensitive), qPrintable(text));
        if (text.contains(length) || text.contains(" IN ("))
            pages << text.replace(length, " LIMIT n");
    }
    QVERIFY2(pages.size() > 20, qPrintable(QString::number(pages.size())));
    pages.removeDuplicates();
    // The first page, after a key, before a key (and from the end), from a key; the first
    // keys, the keys after a key, a page by its keys.
    QCOMPARE(pages.size(), 8);
}

namespace {

// Job seeker i listed `times[i - 1]` times, under one city: rows no key tells apart.
Statement listedTimes(TestDatabase& db, const QList<int>& times)
{
    const auto numbers = [](qsizetype n) {
        return "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + QString::number(n) +
               ") ";
    };
    db.exec(numbers(times.size()) + "insert into Employee (\"First Name\", Found) select 'First' || i, FALSE from n");
    db.exec(numbers(times.size()) + "insert into Employee_City (EmployeeID, City) select i, 'Oslo' from n");
    for (int i = 1; i <= times.size(); ++i)
        if (times[i - 1] > 1)
            db.exec(numbers(times[i - 1] - 1) + "insert into Employee_City (EmployeeID, City) select " +
                    QString::number(i) + ", 'Oslo' from n");
    return {"select Employee.* from Employee, Employee_City where Employee.ID = Employee_City.EmployeeID "
            "and Employee_City.City = ? order by Employee.ID, Employee_City.City",
            {"Oslo"}};
}

QList<qint64> expectedRows(const QList<int>& times, const QSet<qint64>& gone = {})
{
    QList<qint64> rows;
    for (int i = 1; i <= times.size(); ++i)
        if (!gone.contains(i))
            rows << QList<qint64>(times[i - 1], i);
    return rows;
}

} // namespace

// Search results stay the rows that were found: their keys are counted a stretch at a
// time as the walk reaches them, the rows of a page by those keys, as they stand then.
void TestReading::listReadByItsKeys()
{
    TestDatabase db;
    QList<int> times;
    for (int i = 1; i <= 1500; ++i)
        times << (i % 3 == 0 ? 2 : 1);
    Query q;
    q.setReading(Query::Reading::Keys, "ID");
    q.setStatement(listedTimes(db, times));
    q.open();
    // Only a first stretch is counted at opening.
    QVERIFY2(q.rowCount() >= Query::kKeysAtOpening - 2 && q.rowCount() < 2000,
             qPrintable(QString::number(q.rowCount())));
    QVERIFY(q.canFetchMore());
    // Elsewhere: job seeker 120 gets another name, 80 (counted, on a page not read yet)
    // and 1300 (not counted yet) are gone, 140 is placed.
    db.exec("update Employee set \"First Name\" = 'Renamed' where ID = 120");
    db.exec("delete from Employee where ID in (80, 1300)");
    db.exec("update Employee set Found = TRUE where ID = 140");
    QSignalSpy removed(&q, &Query::rowsRemoved);
    QList<qint64> walked;
    for (q.first(); !q.eof(); q.next()) {
        const qint64 id = q.readInt("ID");
        walked << id;
        QCOMPARE(q.readText("First Name"), id == 120 ? "Renamed" : "First" + QString::number(id));
    }
    // The placed job seeker still fits the statement, which asks nothing of Found.
    QCOMPARE(walked, expectedRows(times, {80, 1300}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(q.rowCount(), 1998);
    QVERIFY(!q.canFetchMore());
}

void TestReading::oneRecordsRowsStayTogether_data()
{
    QTest::addColumn<QList<int>>("times");
    constexpr int opening = Query::kKeysAtOpening;
    const QList<int> ones(opening + 100, 1);
    const auto with = [&ones](int record, int rows) {
        QList<int> times = ones;
        times[record - 1] = rows;
        return times;
    };
    QTest::newRow("a short run across the end of the first stretch") << with(opening - 3, 6);
    QTest::newRow("a run longer than a stretch, inside it") << with(100, opening + 300);
    QTest::newRow("the first record, longer than two stretches") << with(1, 3 * opening);
    QTest::newRow("one record only") << QList<int>{opening + 10};
}

// A stretch of keys never ends inside one record's run of rows: the stretch after it
// starts after that key, so a run cut short would lose the rest of its rows.
void TestReading::oneRecordsRowsStayTogether()
{
    QFETCH(QList<int>, times);
    TestDatabase db;
    const Statement statement = listedTimes(db, times);
    Query q;
    q.setReading(Query::Reading::Keys, "ID");
    q.setStatement(statement);
    q.open();
    QCOMPARE(column(q, "ID"), expectedRows(times));
    QVERIFY(!q.canFetchMore());
    // Counted to the end at once: the last row, then every row in its place.
    q.close();
    q.open();
    q.last();
    const QList<qint64> expected = expectedRows(times);
    QCOMPARE(q.rowCount(), expected.size());
    for (const int row : {int(expected.size()) - 1, Query::kKeysAtOpening, 300, 0})
        if (row < expected.size())
            QCOMPARE(q.text(row, q.columnIndex("ID")), QString::number(expected[row]));
}

void TestReading::unusualStatementsReadAsBefore()
{
    TestDatabase db;
    db.addEmployee();
    Query q;
    // A value the driver converts in its own way (PostgreSQL wants to know its type).
    if (!TestSupport::onPostgres()) {
        q.setStatement({"select count(*) as N from Employee where ? is not null;", {QDate(2026, 1, 2)}});
        q.open();
        QCOMPARE(q.readInt("N"), 1);
    }
    // Two statements in one text are refused, as the driver refuses them.
    q.setStatement({"select 1; select 2;"});
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    QVERIFY(!q.isOpen());
    // A failure while rows are fetched carries the engine's message.
    q.setStatement({"select abs(-9223372036854775807 - 1) as X;"});
    try {
        q.open();
        QFAIL("the overflow must fail");
    } catch (const DbError& error) {
        QVERIFY2(error.message().contains("overflow") || error.message().contains("out of range"),
                 qPrintable(error.message()));
    }
}

void TestReading::ownOrderOfAStatementReadInPages_data()
{
    // How a statement read in pages by its key "I" ends; its rows come in key order
    // and whole, whether the reading leaves its last clause out or not.
    QTest::addColumn<QString>("ending");
    QTest::newRow("ordered by the key") << "order by I";
    QTest::newRow("by the key, ascending, with a semicolon") << "ORDER BY i ASC;";
    QTest::newRow("by the key, descending") << "order by I desc";
    QTest::newRow("by another column, then the key") << "order by T, I";
    QTest::newRow("by the key, then a comment") << "order by I -- by key";
    QTest::newRow("a comment naming the order") << "-- order by I";
    QTest::newRow("a limit after the order") << "order by I limit 150";
}

void TestReading::ownOrderOfAStatementReadInPages()
{
    QFETCH(QString, ending);
    TestDatabase db;
    Query q;
    q.setReading(Query::Reading::Pages, "I");
    const QString numbers = TestSupport::onPostgres()
                                ? "select i as I, chr(65 + i % 3) as T from generate_series(1, 200) as i "
                                : "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
                                  "select i as I, char(65 + i % 3) as T from n ";
    q.setStatement({numbers + ending});
    q.open();
    QList<qint64> expected;
    for (qint64 i = 1; i <= (ending.contains("limit") ? 150 : 200); ++i)
        expected << i;
    QCOMPARE(column(q, "I"), expected);
    q.last();
    QCOMPARE(q.readInt("I"), expected.last());
}

void TestReading::lowerOfPlainAndOtherText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lowered");
    QTest::newRow("plain") << "Civil ENGINEER, 2nd [A-Z@]" << "civil engineer, 2nd [a-z@]";
    QTest::newRow("already lower") << "driver" << "driver";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("accented") << QString::fromUtf8("ZÜRICH Été") << QString::fromUtf8("zürich été");
}

void TestReading::lowerOfPlainAndOtherText()
{
    QFETCH(QString, text);
    QFETCH(QString, lowered);
    TestDatabase db;
    Query q;
    q.setStatement({"select lower(?) as L;", {text}});
    q.open();
    QCOMPARE(q.readText("L"), lowered);
}

KARVEL_TEST_MAIN(TestReading)
#include "tst_reading.moc"
