/*
 * Checks CSV output at two levels: the text made for a single value, and the bytes that reach a
 * device. The device tests write through a QBuffer, opened once for writing and once read-only, to
 * see both the full output and what ok() tells after a failure.
 */
#include "support/TestSupport.h"
#include "ui/logic/CsvWriter.h"

#include <QBuffer>
#include <QTest>

// CSV as spreadsheets read it: quoting, line ends, encoding, and texts that must not
// turn into formulas.
class TestCsvWriter : public QObject
{
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void rowsEndInCrlfAfterAByteOrderMark();
    void failedWriteIsReported();
};

void TestCsvWriter::fields_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");

    QTest::newRow("plain") << QVariant("Tabriz") << "Tabriz";
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("comma") << QVariant("Tehran, Iran") << "\"Tehran, Iran\"";
    QTest::newRow("quote") << QVariant("say \"hi\"") << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << QVariant("a\r\nb") << "\"a\r\nb\"";
    QTest::newRow("non-ASCII") << QVariant("Zoë Ünal") << "Zoë Ünal";
    // Both rules apply: the apostrophe goes before the text and ends up inside the enclosing
    // quotes, while the inner quotes are doubled.
    QTest::newRow("formula") << QVariant("=HYPERLINK(\"x\")") << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << QVariant("+98 21 555") << "'+98 21 555";
    QTest::newRow("at") << QVariant("@SUM(A1)") << "'@SUM(A1)";
    QTest::newRow("minus text") << QVariant("-") << "'-";
    // The type decides, not the first character: the number -5 stays bare, while the text "-"
    // above gets an apostrophe.
    QTest::newRow("negative number") << QVariant(-5) << "-5";
    QTest::newRow("large number") << QVariant(qlonglong(2147483647)) << "2147483647";
    QTest::newRow("true") << QVariant(true) << "TRUE";
    QTest::newRow("false") << QVariant(false) << "FALSE";
}

void TestCsvWriter::fields()
{
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QCOMPARE(CsvWriter::field(value), field);
}

void TestCsvWriter::rowsEndInCrlfAfterAByteOrderMark()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer(buffer);
    writer.writeHeader({"ID", "First Name"});
    writer.writeRow({1, "Ali"});
    QVERIFY(writer.ok());
    // The last hex escape ends at the I; a header starting with A to F would be read as part of
    // it.
    QCOMPARE(buffer.data(), QByteArray("\xEF\xBB\xBFID,First Name\r\n1,Ali\r\n"));
}

void TestCsvWriter::failedWriteIsReported()
{
    QBuffer buffer;
    // An open but read-only buffer refuses the write.
    buffer.open(QIODevice::ReadOnly);
    CsvWriter writer(buffer);
    writer.writeRow({"x"});
    QVERIFY(!writer.ok());
}

KARVEL_TEST_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
