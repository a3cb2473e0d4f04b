/*
 * Feeds the shared test helpers input that must fail and checks that they report it: bad
 * statements have to raise std::runtime_error, and unusable pictures have to yield a fault text.
 * Valid counterparts, a query without rows and a drawn label, show that the helpers do not refuse
 * everything.
 */
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <stdexcept>

using TestSupport::TestDatabase;

// The helpers that other tests assert through must fail loudly, never hand back a
// value that lets a broken check pass.
class TestTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void brokenStatementsThrow_data();
    void brokenStatementsThrow();
    void scalarOfNoRowIsNull();
    void blankPicturesAreFaults();
};

void TestTestSupport::brokenStatementsThrow_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("scalar, unknown column") << "scalar" << "SELECT Nothing FROM Employee" << QVariantList{};
    QTest::newRow("scalar, syntax error") << "scalar" << "SELEC 1" << QVariantList{};
    // Two placeholders but one value: treating the missing one as NULL would match no row and give
    // a plausible 0.
    QTest::newRow("scalar, value missing") << "scalar" << "SELECT count(*) FROM Job WHERE ID = ? AND Requests = ?"
                                           << QVariantList{1};
    // For count the statement column holds only the condition; the table is fixed in the call.
    QTest::newRow("count, unknown column") << "count" << "Nothing = 0" << QVariantList{};
    QTest::newRow("rows, unknown table") << "rows" << "SELECT * FROM Nowhere" << QVariantList{};
    QTest::newRow("exec, refused value") << "exec" << "INSERT INTO Job (Shift1) VALUES (?)" << QVariantList{2};
}

void TestTestSupport::brokenStatementsThrow()
{
    QFETCH(QString, helper);
    QFETCH(QString, statement);
    QFETCH(QVariantList, values);
    TestDatabase db;
    // Any name but the first three runs exec, so a new helper needs its own branch.
    const auto call = [&] {
        if (helper == "scalar")
            db.scalar(statement, values);
        else if (helper == "count")
            db.count("Employee", statement);
        else if (helper == "rows")
            TestSupport::rows(statement, values);
        else
            db.exec(statement, values);
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, call());
}

void TestTestSupport::scalarOfNoRowIsNull()
{
    TestDatabase db;
    // The fresh database has no employees, so this valid query yields no row.
    QVERIFY(db.scalar("SELECT ID FROM Employee").isNull());
    QCOMPARE(db.count("Employee", "ID > 0"), 0);
}

void TestTestSupport::blankPicturesAreFaults()
{
    QWidget blank;
    blank.resize(200, 100);
    QLabel label("Karvel");
    label.resize(200, 100);
    QVERIFY(TestSupport::renderingFault(label.grab().toImage(), label).isEmpty());
    // The size is right here, so the single colour alone must be the fault.
    QVERIFY(!TestSupport::renderingFault(blank.grab().toImage(), blank).isEmpty());
    QVERIFY(!TestSupport::renderingFault(QImage(), label).isEmpty());
    // A 100 x 50 cut of a 200 x 100 label: the size alone must be the fault.
    QVERIFY(!TestSupport::renderingFault(label.grab(QRect(0, 0, 100, 50)).toImage(), label).isEmpty());
}

KARVEL_TEST_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
