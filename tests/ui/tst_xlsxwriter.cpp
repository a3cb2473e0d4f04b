#include "support/HostileTexts.h"
#include "support/SheetXml.h"
#include "support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/logic/TableFile.h"
#include "ui/logic/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The .xlsx export as a spreadsheet reads it: the sheet's XML, taken out of the file
// with unzip, holds every text exactly as a text cell, never a formula, and numbers
// and booleans as such.
class TestXlsxWriter : public QObject
{
    Q_OBJECT

private slots:
    void hostileTextsStayExactText_data();
    void hostileTextsStayExactText();
    void cellsKeepTheirTypes();
    void everyRowOnceInOrder();
    void headerFrozenAndColumnsAsWideAsHeadings();
    void textTooLongForACellFails();
    void cellRoomCountsCharacters_data();
    void cellRoomCountsCharacters();
    void fileIsPrivateAndAppearsWhole();
    void filterDecidesTheType_data();
    void filterDecidesTheType();
    void partsDeflateAtTheFastestLevel();
    void aListTooLongForASheetIsRefusedAtOnce();
};

namespace {

using namespace SheetXml;

// Writes a header and the rows to a new file in `folder`; returns its path.
QString written(const QTemporaryDir& folder, const QStringList& header, const QList<QVariantList>& rows)
{
    const QString path = folder.filePath("table.xlsx");
    XlsxWriter writer(path);
    writer.writeHeader(header);
    for (const QVariantList& row : rows)
        writer.writeRow(row);
    if (!writer.close())
        qFatal("The workbook was not written: %s", qPrintable(writer.errorString()));
    return path;
}

} // namespace

void TestXlsxWriter::hostileTextsStayExactText_data()
{
    addHostileTextRows();
    // Texts a spreadsheet reading typed input would turn into something else.
    QTest::newRow("date") << "2026-12-15";
    QTest::newRow("number with zeros") << "0042";
    QTest::newRow("exponent") << "1e5";
    QTest::newRow("boolean word") << "TRUE";
    QTest::newRow("tab first") << "\tindented";
    QTest::newRow("control character") << QString("a") + QChar(1) + "b";
    QTest::newRow("escape-like") << "_x0041_ stays _x0041_";
    QTest::newRow("escape-like escape") << "_x005F_x0041_";
    QTest::newRow("outside the basic plane")
        << QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB at work");
}

void TestXlsxWriter::hostileTextsStayExactText()
{
    QFETCH(QString, text);
    QTemporaryDir folder;
    const QMap<QString, Cell> cells = readSheet(written(folder, {"Name", text}, {{text, text}}));

    for (const char* ref : {"B1", "A2", "B2"}) {
        QCOMPARE(cells.value(ref).type, "inlineStr");
        QCOMPARE(cells.value(ref).value, text);
    }
    for (const Cell& cell : cells)
        QVERIFY(!cell.formula);
}

void TestXlsxWriter::cellsKeepTheirTypes()
{
    QTemporaryDir folder;
    const QMap<QString, Cell> cells = readSheet(written(
        folder, {"A", "B", "C", "D", "E", "F", "G", "H"},
        {{42, -5, 2.5, qlonglong(2147483648), true, false, QVariant(), QString()}}));

    const QList<std::pair<QString, Cell>> expected = {
        {"A2", {"", "42"}},         {"B2", {"", "-5"}},  {"C2", {"", "2.5"}},
        {"D2", {"", "2147483648"}}, {"E2", {"b", "1"}},  {"F2", {"b", "0"}},
    };
    for (const auto& [ref, cell] : expected) {
        QVERIFY2(cells.contains(ref), qPrintable(ref));
        QCOMPARE(cells[ref].type, cell.type);
        QCOMPARE(cells[ref].value, cell.value);
    }
    // Empty values leave their cells empty.
    QVERIFY(!cells.contains("G2"));
    QVERIFY(!cells.contains("H2"));
}

void TestXlsxWriter::everyRowOnceInOrder()
{
    // Far more rows than the writer hands to its sheet's thread at a time or lets wait:
    // they cross between the threads many times, the last ones in a batch not yet full.
    QTemporaryDir folder;
    QList<QVariantList> rows;
    for (int i = 0; i < 20011; ++i)
        rows.append({i, QString("row %1").arg(i), i % 3 == 0});
    const QMap<QString, Cell> cells = readSheet(written(folder, {"Number", "Text", "Flag"}, rows));

    QCOMPARE(cells.size(), 3 * (rows.size() + 1));
    QCOMPARE(cells.value("B1").value, "Text");
    for (int i = 0; i < rows.size(); ++i) {
        const QString line = QString::number(i + 2);
        QCOMPARE(cells.value("A" + line).value, QString::number(i));
        QCOMPARE(cells.value("B" + line).value, QString("row %1").arg(i));
        QCOMPARE(cells.value("C" + line).value, i % 3 == 0 ? "1" : "0");
    }
}

void TestXlsxWriter::headerFrozenAndColumnsAsWideAsHeadings()
{
    QTemporaryDir folder;
    const QString longHeading = "Certificates and their majors";
    const QByteArray xml = sheetXml(written(folder, {"ID", longHeading}, {{1, "x"}}));

    QVERIFY2(xml.contains("ySplit=\"1\"") && xml.contains("state=\"frozen\""), xml.constData());
    static const QRegularExpression column(R"re(<col min="2" max="2" width="([0-9.]+)")re");
    const QRegularExpressionMatch width = column.match(QString::fromUtf8(xml));
    QVERIFY2(width.hasMatch(), xml.constData());
    QVERIFY(width.captured(1).toDouble() >= longHeading.size());
}

void TestXlsxWriter::textTooLongForACellFails()
{
    QTemporaryDir folder;
    XlsxWriter writer(folder.filePath("long.xlsx"));
    writer.writeRow({QString(40000, u'x')});
    QVERIFY(!writer.ok());
    QVERIFY(!writer.close());
    QVERIFY(!writer.errorString().isEmpty());

    // Through the table file: nothing appears under the name.
    const QString path = folder.filePath("table.xlsx");
    {
        TableFile file(path);
        file.writeRow({QString(40000, u'x')});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, file.commit());
    }
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"long.xlsx"});
}

void TestXlsxWriter::cellRoomCountsCharacters_data()
{
    // A cell holds 32,767 characters, however many bytes they take.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("longest") << QString(32767, u'x') << true;
    QTest::newRow("longest, two bytes each") << QString(32767, u'\u00e9') << true;
    QTest::newRow("longest, as surrogate pairs")
        << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(32767) << true;
    QTest::newRow("one more") << QString(32768, u'x') << false;
    QTest::newRow("one more, two bytes each") << QString(32768, u'\u00e9') << false;
}

void TestXlsxWriter::cellRoomCountsCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QTemporaryDir folder;
    XlsxWriter writer(folder.filePath("long.xlsx"));
    writer.writeRow({text});
    QCOMPARE(writer.ok(), fits);
    QCOMPARE(writer.close(), fits);
    if (fits)
        QCOMPARE(readSheet(folder.filePath("long.xlsx")).value("A1").value, text);
}

void TestXlsxWriter::fileIsPrivateAndAppearsWhole()
{
    TestSupport::UsualUmask usual;
    QTemporaryDir folder;
    const QString path = folder.filePath("people.xlsx");
    {
        TableFile file(path);
        file.writeHeader({"Name"});
        file.writeRow({"Ann"});
        QVERIFY(!QFile::exists(path));
        for (const QString& pending : QDir(folder.path()).entryList(QDir::Files))
            QCOMPARE(TestSupport::fileMode(folder.filePath(pending)), 0600);
        file.commit();
    }
    QCOMPARE(TestSupport::fileMode(path), 0600);
    QCOMPARE(readSheet(path).value("A2").value, "Ann");
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"people.xlsx"});
}

void TestXlsxWriter::filterDecidesTheType_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("filter"); // which of the offered filters was chosen
    QTest::addColumn<QString>("fileName");
    QTest::newRow("csv kept") << "Employees.csv" << 0 << "Employees.csv";
    QTest::newRow("xlsx replaces csv") << "Employees.csv" << 1 << "Employees.xlsx";
    QTest::newRow("csv replaces xlsx") << "Employees.XLSX" << 0 << "Employees.csv";
    QTest::newRow("xlsx added") << "Employees" << 1 << "Employees.xlsx";
    QTest::newRow("csv added") << "list.2026" << 0 << "list.2026.csv";
}

void TestXlsxWriter::filterDecidesTheType()
{
    QFETCH(QString, answer);
    QFETCH(int, filter);
    QFETCH(QString, fileName);
    QString offered;
    Dialogs::setSaveFileFilterHook([&](const QString&, const QString&, QString& selected) {
        offered = selected;
        selected = TableFile::kFilters.split(";;").value(filter);
        return answer;
    });
    QString chosen;
    const QString name = Dialogs::saveFileName("Export", "Employees.csv", TableFile::kFilters, &chosen);
    Dialogs::resetHooks();

    QCOMPARE(offered, "CSV files (*.csv)"); // the first filter, unless another is chosen
    QCOMPARE(TableFile::nameForFilter(name, chosen), fileName);
    QCOMPARE(TableFile::formatOf(fileName), filter == 1 ? TableFile::Format::Xlsx : TableFile::Format::Csv);
}

KARVEL_TEST_MAIN(TestXlsxWriter)
#include "tst_xlsxwriter.moc"

void TestXlsxWriter::partsDeflateAtTheFastestLevel()
{
    // The writer's own stand-in for minizip's call must be the one libxlsxwriter reaches:
    // if the program stopped exporting it, the sheet would silently deflate at the default
    // level again, and a large export would take half as long again. The level is written
    // into each entry's flags, which zipinfo reads.
    QTemporaryDir folder;
    const QString path = written(folder, {"Text"}, {{"a"}, {"b"}});
    QProcess zipinfo;
    zipinfo.start("zipinfo", {"-v", path, "xl/worksheets/sheet1.xml"});
    QVERIFY(zipinfo.waitForFinished(30000));
    QCOMPARE(zipinfo.exitCode(), 0);
    const QString details = QString::fromUtf8(zipinfo.readAllStandardOutput());
    static const QRegularExpression subtype(R"(compression sub-type \(deflation\):\s+(\S+))");
    QCOMPARE(subtype.match(details).captured(1), "superfast");
}

void TestXlsxWriter::aListTooLongForASheetIsRefusedAtOnce()
{
    // A sheet holds 1,048,576 rows, the header's among them: a list that cannot fit is
    // refused before a row is written, and leaves no file; a CSV file takes any length.
    QTemporaryDir folder;
    const QString path = folder.filePath("long.xlsx");
    {
        TableFile file(path);
        file.expectRows(1048575);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, file.expectRows(1048576));
    }
    QVERIFY(QDir(folder.path()).isEmpty());
    TableFile(folder.filePath("long.csv")).expectRows(10000000);
}
