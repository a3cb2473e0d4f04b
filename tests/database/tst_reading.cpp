#include "database/DbError.h"
#include "database/Query.h"
#include "support/TestSupport.h"

#include <QApplication>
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
    void unusualStatementsReadAsBefore();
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
    QTest::newRow("whole") << Query::Reading::Whole << QString();
    QTest::newRow("pages in the statement's order") << Query::Reading::Pages << QString();
    QTest::newRow("pages by key") << Query::Reading::Pages << QString("I");
}

void TestReading::pagesWalkedToTheEnd()
{
    QFETCH(Query::Reading, reading);
    QFETCH(QString, orderKey);
    TestDatabase db;
    Query q;
    q.setReading(reading, orderKey);
    q.setStatement({numbered()});
    q.open();
    QCOMPARE(q.canFetchMore(), reading == Query::Reading::Pages);
    QVERIFY(reading == Query::Reading::Whole ? q.rowCount() == 6000 : q.rowCount() < 6000);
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
    QTest::addColumn<QString>("orderKey");
    QTest::newRow("by key, backwards from the end") << QString("I");
    QTest::newRow("in the statement's order") << QString();
}

void TestReading::lastCountsAndReadsFromTheEnd()
{
    QFETCH(QString, orderKey);
    TestDatabase db;
    Query q;
    q.setReading(Query::Reading::Pages, orderKey);
    q.setStatement({numbered()});
    q.open();
    QSignalSpy added(&q, &Query::rowsAdded);
    q.last();
    QCOMPARE(added.count(), 1);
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
    // Another desk deletes the middle of the list after it was counted.
    db.exec("delete from Employee where ID between 60 and 200");
    // Rows past the end of what is left read as empty; a row that is read is whole:
    // every cell comes from one record, the one still there.
    for (const int row : {150, 199, 100, 70}) {
        q.seek(row);
        const qint64 id = q.readInt("ID");
        QVERIFY(id < 60);
        if (id > 0)
            QCOMPARE(q.readInt("Age"), db.scalar("select Age from Employee where ID = ?", {id}).toLongLong());
        else
            QCOMPARE(q.readText("First Name"), QString());
    }
    q.seek(10);
    QCOMPARE(q.readInt("ID"), 11);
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
