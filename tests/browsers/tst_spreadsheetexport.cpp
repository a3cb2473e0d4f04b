/*
 * Drives the Export buttons of the two browsers and of the statistics window, then reads back the
 * workbook they wrote. A hook stands in for the save dialog: it picks the .xlsx filter and returns
 * a path in a temporary folder, while a modal script clicks Export and closes the window. The
 * sheet comes back as a map from cell names such as A2 to cells, whose type and value are compared
 * with the rows put in the database.
 */
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "app/Forms.h"
#include "statistics/StatisticsU.h"
#include "session/Global.h"
#include "support/SheetXml.h"
#include "support/TestSupport.h"
#include "ui/logic/TableFile.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace SheetXml;
using TestSupport::child;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

// The operator's lists saved as .xlsx from the browsers' Export, the type picked in the
// save dialog's filter: the rows as the CSV has them, numbers as numbers and flags as
// booleans, on both engines.
class TestSpreadsheetExport : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void listsAsWorkbooks_data();
    void listsAsWorkbooks();
    void figuresAsWorkbook();
};

namespace {

QString xlsxFilter()
{
    // The filters are one string joined by ";;" and the workbook is taken to be the second. With
    // fewer entries value(1) gives an empty string instead of failing.
    return TableFile::kFilters.split(";;").value(1);
}

std::unique_ptr<Window> browser(const QString& name)
{
    // Any name other than "employees" opens the employers' browser.
    if (name == "employees")
        return std::make_unique<TEmployeesList>();
    return std::make_unique<TEmployersList>();
}

// The value of the cell in the column headed `heading`, in row `row` of the sheet.
Cell cellUnder(const QMap<QString, Cell>& cells, const QString& heading, int row)
{
    // Row 1 holds the headings, so the first record is row 2: with "ID" in A1, asking for row 2
    // returns A2. The search ends at column Z, and a heading further right counts as missing.
    for (char column = 'A'; column <= 'Z'; ++column)
        if (cells.value(QString(column) + "1").value == heading)
            return cells.value(QString(column) + QString::number(row));
    qFatal("No column %s", qPrintable(heading));
}

} // namespace

void TestSpreadsheetExport::cleanup()
{
    // The hooks outlive the test function but capture its local variables by reference. Qt Test
    // runs this after each data row, failed ones included, so no later test calls a hook whose
    // variables are gone.
    Dialogs::resetHooks();
}

void TestSpreadsheetExport::listsAsWorkbooks_data()
{
    QTest::addColumn<QString>("browserName");
    QTest::addColumn<QString>("heading"); // of a column holding a text that looks like a formula
    QTest::addColumn<QString>("flag");    // of a boolean column
    QTest::newRow("employees") << "employees" << "First Name" << "Married";
    QTest::newRow("employers") << "employers" << "Title" << "Shift1";
}

void TestSpreadsheetExport::listsAsWorkbooks()
{
    QFETCH(QString, browserName);
    QFETCH(QString, heading);
    QFETCH(QString, flag);
    TestDatabase db;
    // A spreadsheet would compute this if it were stored as a formula; it has to come back as the
    // same text.
    const QString text = "=1+2";
    const qint64 person = db.addEmployee({{"First Name", text}, {"Married", true}});
    db.addEmployeeCity(person, "Paris");
    const qint64 employer = db.addEmployer({{"Title", text}});
    // The flag is set on the job but is looked up in the employer's row, so the exported row has
    // to carry the job's columns too.
    db.addJob(employer, {{"Shift1", true}});
    QTemporaryDir folder;
    // The name still says .csv: the chosen filter decides.
    const QString answer = folder.filePath("list.csv");
    QStringList offered;
    GlobalState& g = Global();
    g.UserRole = Role::SysAdmin;
    g.ResetBrowseContext();
    std::unique_ptr<Window> w = browser(browserName);
    UiScript ui;
    // `selected` works both ways: it arrives with the filter the program proposes, which is
    // recorded, and leaves with the one the user would have picked.
    Dialogs::setSaveFileFilterHook([&](const QString&, const QString&, QString& selected) {
        offered << selected;
        selected = xlsxFilter();
        return answer;
    });
    // The script is tied to the window by its object name, so one test body serves both browsers.
    ui.onModal(w->objectName(), [](Window& shown) {
        child<QPushButton>(shown, "ExportButton")->click();
        shown.closeWith(2);
    });
    w->showModal();

    QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join('\n')));
    // One entry means that the dialog was asked for once, with CSV proposed.
    QCOMPARE(offered, QStringList{"CSV files (*.csv)"});
    // The ending was replaced, not added to: list.csv becomes list.xlsx and nothing is left under
    // the first name.
    QVERIFY(!QFile::exists(answer));
    const QString path = folder.filePath("list.xlsx");
    // Octal 0600: the owner may read and write, and nobody else has access.
    QCOMPARE(TestSupport::fileMode(path), 0600);
    const QMap<QString, Cell> cells = readSheet(path);
    // A cell without a type attribute is numeric in this format, hence the empty string.
    QCOMPARE(cellUnder(cells, "ID", 2).type, QString()); // a number
    QCOMPARE(cellUnder(cells, "ID", 2).value, QString::number(browserName == "employees" ? person : employer));
    QCOMPARE(cellUnder(cells, heading, 2).type, "inlineStr");
    QCOMPARE(cellUnder(cells, heading, 2).value, text);
    // Type "b" marks a boolean, stored as 1 for true.
    QCOMPARE(cellUnder(cells, flag, 2).type, "b");
    QCOMPARE(cellUnder(cells, flag, 2).value, "1");
    for (const Cell& cell : cells)
        QVERIFY(!cell.formula);
    // One record was added, so the sheet ends at row 2.
    QVERIFY(!cells.contains("A3"));
}

// A table of the statistics window, saved as .xlsx from its Export button.
void TestSpreadsheetExport::figuresAsWorkbook()
{
    TestDatabase db;
    // Two people ask for the same job, so its figure is 2; the comma in the name must not split it
    // into two cells.
    db.addEmployee({{"Job", "Cook, pastry"}});
    db.addEmployee({{"Job", "Cook, pastry"}});
    db.addEmployee({{"Job", "=SUM(A1)"}});
    QTemporaryDir folder;
    Forms forms;
    UiScript ui;
    Dialogs::setSaveFileFilterHook([&](const QString&, const QString&, QString& selected) {
        selected = xlsxFilter();
        // This answer has no ending at all, and the file is still expected as waiting.xlsx.
        return folder.filePath("waiting");
    });
    ui.onModal("TStatistics", [](Window& shown) {
        child<QPushButton>(shown, "ExportWaitingButton")->click();
        shown.closeWith(2);
    });
    forms.Statistics().showModal();

    QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.texts().join('\n')));
    const QMap<QString, Cell> cells = readSheet(folder.filePath("waiting.xlsx"));
    QCOMPARE(cells.value("A1").value, "Requested job");
    QCOMPARE(cells.value("A2").value, "Cook, pastry");
    // The count is a plain number, while the job beginning with "=" in A3 must stay text.
    QCOMPARE(cells.value("B2").type, QString());
    QCOMPARE(cells.value("B2").value, "2");
    QCOMPARE(cells.value("A3").type, "inlineStr");
    QCOMPARE(cells.value("A3").value, "=SUM(A1)");
    for (const Cell& cell : cells)
        QVERIFY(!cell.formula);
}

KARVEL_TEST_MAIN(TestSpreadsheetExport)
#include "tst_spreadsheetexport.moc"
