#include "database/DbError.h"
#include "database/Query.h"
#include "support/TestSupport.h"

#include <QApplication>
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

// How result sets are read: straight from SQLite where the driver would read them
// the same way, and under an integer filter only the rows that can pass it.
class TestReading : public QObject
{
    Q_OBJECT

private slots:
    void boundValuesAndCellsKeepTheirKinds();
    void largeResultSetsReadBackWhole();
    void integerFilterAtOpening_data();
    void integerFilterAtOpening();
    void changingTheFilterOfANarrowedQuery();
    void followingQueryReadsEveryRowAtOpening();
    void unusualStatementsReadAsBefore();
    void lowerOfPlainAndOtherText_data();
    void lowerOfPlainAndOtherText();
};

void TestReading::boundValuesAndCellsKeepTheirKinds()
{
    TestDatabase db;
    Query q;
    q.setStatement({"select ? as NullText, ? as EmptyText, ? as Flag, ? as Big, ? as Half, ? as Word, "
                    "? as Bytes, ? as Missing;",
                    {QString(), QString(""), true, qint64(1) << 40, 2.5, QString("Zürich ✓"), QByteArray("ab"),
                     QVariant()}});
    q.open();
    const ResultSet& rows = *q.resultSet();
    QVERIFY(rows.isNull(0, rows.columnIndex("NullText")));
    QVERIFY(!rows.isNull(0, rows.columnIndex("EmptyText")));
    QCOMPARE(q.readText("EmptyText"), QString(""));
    QCOMPARE(q.readInt("Flag"), 1);
    QVERIFY(q.readBool("Flag"));
    QCOMPARE(q.readInt("Big"), qint64(1) << 40);
    QCOMPARE(q.readText("Half"), "2.5");
    QCOMPARE(rows.kind(0, rows.columnIndex("Half")), ResultSet::Kind::Real);
    QCOMPARE(q.readText("Word"), "Zürich ✓");
    QCOMPARE(q.readText("Bytes"), "ab");
    QVERIFY(rows.isNull(0, rows.columnIndex("Missing")));
}

void TestReading::largeResultSetsReadBackWhole()
{
    TestDatabase db;
    // Cells of every size from empty to 2 MiB, so that they fill blocks unevenly.
    Query q;
    q.setStatement({"with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
                    "select i as I, case when i = 3000 then replace(hex(zeroblob(1048576)), '0', 'y') "
                    "when i % 500 = 0 then '' else printf('%.*c', (i * 37) % 1500 + 1, char(65 + i % 26)) end "
                    "as T from n;"});
    q.open();
    QCOMPARE(q.rowCount(), 6000);
    for (q.first(); !q.eof(); q.next()) {
        const qint64 i = q.readInt("I");
        const QString text = q.readText("T");
        const int length = i == 3000 ? 2 * 1048576 : i % 500 == 0 ? 0 : int((i * 37) % 1500 + 1);
        const QChar letter = i == 3000 ? QChar('y') : QChar(char(65 + i % 26));
        QCOMPARE(text.size(), length);
        QVERIFY(text.isEmpty() || (text.front() == letter && text.back() == letter));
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

void TestReading::followingQueryReadsEveryRowAtOpening()
{
    TestDatabase db;
    for (int i = 0; i < 2; ++i)
        db.addEmployee();
    db.addEmployeeCity(1, "Oslo");
    db.addEmployeeCity(2, "Lima");
    Query cities;
    cities.setStatement({"select * from Employee_City;"});
    cities.setFiltered(true);
    cities.open();
    cities.setFilter("EmployeeID = 1"); // it follows the current job seeker of another list
    cities.close();
    cities.open(); // reopened under that filter, it still holds every job seeker's cities
    QCOMPARE(cities.readText("City"), "Oslo");
    db.addEmployeeCity(2, "Rome");
    // Following reads nothing: the rows are those of the opening.
    cities.setFilter("EmployeeID = 2");
    QCOMPARE(cities.rowCount(), 1);
    QCOMPARE(cities.readText("City"), "Lima");
}

void TestReading::unusualStatementsReadAsBefore()
{
    TestDatabase db;
    db.addEmployee();
    Query q;
    // A value the driver converts in its own way.
    q.setStatement({"select count(*) as N from Employee where ? is not null;", {QDate(2026, 1, 2)}});
    q.open();
    QCOMPARE(q.readInt("N"), 1);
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
        QVERIFY2(error.message().contains("overflow"), qPrintable(error.message()));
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
