/*
 * Checks the system operator's home window against a test database: its texts, the lists and
 * reports it opens, the count of waiting requests and the ways to leave it. The tests create the
 * database and the forms, add rows, and put the operator into the global state directly instead of
 * going through the password dialog. A UiScript queued before the click or showModal call then
 * acts inside each modal window, and what it recorded is checked once the call returns. Expected
 * rows and counts follow from the few records that each test adds.
 */
#include "app/Forms.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Query.h"
#include "navigation/SysOpHomeU.h"
#include "session/Global.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using TestSupport::child;
using TestSupport::TestDatabase;
using TestSupport::UiScript;

namespace {

// Sets the role and the ID of -1 that a successful operator sign-in leaves behind. The tests call
// it after creating the database and the forms, just before they use the window.
void signInOperator()
{
    Global().UserRole = Role::SysAdmin;
    Global().UserID = -1;
}

} // namespace

// The operator home: its lists, the check for his reports and the ways to leave.
class TestSysOpHome : public QObject
{
    Q_OBJECT

private slots:
    void layoutAndTexts();
    void returnEscAndCloseBox_data();
    void returnEscAndCloseBox();
    void listsOpenPlainAfterASearch_data();
    void listsOpenPlainAfterASearch();
    void reportsOnlyThoseForTheOperator_data();
    void reportsOnlyThoseForTheOperator();
    void waitingCountsWhatHisReaderLists_data();
    void waitingCountsWhatHisReaderLists();
};

void TestSysOpHome::layoutAndTexts()
{
    TestDatabase db;
    Forms forms;
    TSysOpHome& home = forms.SysOpHome();
    QCOMPARE(home.windowTitle(), "System Operator - Home");
    auto* memo = child<QPlainTextEdit>(home, "Memo");
    QVERIFY(memo && memo->isReadOnly());
    QCOMPARE(memo->toPlainText().split('\n'),
             QStringList({"To see the list of current Employees,", "select the 'Employees' button,", "",
                          "To see the list of current Employers,", "select the 'Employers' button,", "",
                          "and To see the reports, select the", "'Reports' tab, then you can accept",
                          "or reject them."}));
    // Reports is the only default button, the one Enter presses; the loop also checks that the
    // other three are not.
    const QList<std::pair<const char*, QString>> buttons = {
        {"Button1", "Employees"}, {"Button2", "Employers"}, {"Button3", "Reports"}, {"Button4", "Return"}};
    for (const auto& [name, text] : buttons) {
        auto* button = child<QPushButton>(home, name);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->accessibleName(), text);
        QCOMPARE(button->isDefault(), text == "Reports");
    }
    // The reports test looks this object up by the same name and uses it without a null check.
    QVERIFY(home.findChild<Query*>("Query"));
    TestSupport::checkScreenshot(home, "SysOpHome");
}

void TestSysOpHome::returnEscAndCloseBox_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Return") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

// showModal returns only when the window closes, so each way is carried out by a handler queued
// beforehand. Leaving must bring up no message.
void TestSysOpHome::returnEscAndCloseBox()
{
    QFETCH(int, way);
    TestDatabase db;
    Forms forms;
    signInOperator();
    UiScript ui;
    ui.onModal("TSysOpHome", [way](Window& w) {
        if (way == 0)
            static_cast<TSysOpHome&>(w).Button4Click();
        else if (way == 1)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
    });
    forms.SysOpHome().showModal();
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

void TestSysOpHome::listsOpenPlainAfterASearch_data()
{
    QTest::addColumn<bool>("employees");
    QTest::newRow("Employees") << true;
    QTest::newRow("Employers") << false;
}

// Fills the global state with the remains of a search and opens a list from the operator's home.
// The list must show its plain contents, so the click has to clear that state before the window
// appears.
void TestSysOpHome::listsOpenPlainAfterASearch()
{
    QFETCH(bool, employees);
    TestDatabase db;
    Forms forms;
    // Two employees, of whom only the one not marked Found may be listed. The two employers below
    // are set up the same way: the second, with ID 2, must be missing from the list.
    const qint64 waiting = db.addEmployee();
    db.addEmployee({{"Found", true}});
    const qint64 acme = db.addEmployer();
    db.addEmployer({}, "secret1");
    db.exec("update Employer set \"Password\" = 'out' where ID = 2");
    signInOperator();
    // What an employer's search leaves behind.
    GlobalState& g = Global();
    // Chosen so that leftovers would show: an age limit of 99 asks for other rows than the plain
    // list, and the filter on ID 2 picks the very record that must stay out.
    g.RecordSql = Statement("select Employee.* from Employee where Employee.Age >= ?", {99});
    g.ResultsMode = g.JobSelectMode = g.ReportView = true;
    g.ListCaption = "Search results";
    g.RecordFilter = "ID = 2";
    g.SelectedJobID = 5;

    UiScript ui;
    ui.onModal(employees ? "TEmployeesList" : "TEmployersList", [&](Window& w) {
        // Checked inside the handler, while the list is open, which proves that the state was
        // cleared on the way in and not on closing.
        QVERIFY(g.RecordSql.isEmpty() && g.RecordFilter.isEmpty() && g.ListCaption.isEmpty());
        QVERIFY(!g.ResultsMode && !g.JobSelectMode && !g.ReportView && g.SelectedJobID == 0);
        QCOMPARE(w.windowTitle(), employees ? "Employees" : "Employers");
        auto* list = w.findChild<Query*>(employees ? "Query" : "ErQuery");
        QVERIFY(list);
        // One row out of two; the next line makes sure that it is the right one.
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->readInt("ID"), employees ? waiting : acme);
        // isVisibleTo asks whether the button would show with its window, so the answer does not
        // depend on the window's own state.
        QVERIFY(!child<QPushButton>(w, "AcceptButton")->isVisibleTo(&w));
        if (employees)
            static_cast<TEmployeesList&>(w).BitBtn1Click();
        else
            static_cast<TEmployersList&>(w).OKButtonClick();
    });
    // Returns after the handler has closed the list with the list's own button.
    employees ? forms.SysOpHome().Button1Click() : forms.SysOpHome().Button2Click();
    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    QVERIFY(ui.messages.isEmpty());
}

void TestSysOpHome::reportsOnlyThoseForTheOperator_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<bool>("reader");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("for the employee") << QStringList{"Employee"} << false;
    QTest::newRow("for the employer") << QStringList{"Employer"} << false;
    QTest::newRow("for both parties") << QStringList{"Employee", "Employer"} << false;
    QTest::newRow("recipient word in another case") << QStringList{"sysadmin"} << false;
    // One report for the operator is enough, whatever else is stored. The row above shows that the
    // recipient word must match in case.
    QTest::newRow("for the operator") << QStringList{"Employer", "SysAdmin"} << true;
}

void TestSysOpHome::reportsOnlyThoseForTheOperator()
{
    QFETCH(QStringList, recipients);
    QFETCH(bool, reader);
    TestDatabase db;
    Forms forms;
    const qint64 employee = db.addEmployee();
    const qint64 employer = db.addEmployer();
    const qint64 job = db.addJob(employer);
    // The reports share one employee, employer and job, so only the recipient word can decide the
    // outcome.
    for (const QString& recipient : recipients)
        db.addReport(employee, employer, job, Role::Employee, recipient);
    signInOperator();

    UiScript ui;
    // The report window is scripted only where it is expected; in the other rows the click must
    // end with the error message alone.
    if (reader)
        ui.onModal("TReport", [](Window& w) { w.closeWith(2); });
    forms.SysOpHome().Button3Click();

    QVERIFY(ui.problems.isEmpty());
    QCOMPARE(ui.pendingModals(), 0);
    QCOMPARE(ui.shownWindows.contains("TReport"), reader);
    QCOMPARE(ui.texts(), reader ? QStringList() : QStringList{"You have no reports"});
    if (!reader)
        QCOMPARE(ui.messages[0].kind, Dialogs::MessageKind::Error);
    // Whether or not there was a report, the check must leave the home's query closed.
    QVERIFY(!forms.SysOpHome().findChild<Query*>("Query")->isOpen());
}

void TestSysOpHome::waitingCountsWhatHisReaderLists_data()
{
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<bool>("jobSeekerGone");
    QTest::addColumn<int>("waiting");
    QTest::newRow("none") << QStringList{} << false << 0;
    QTest::newRow("for the parties alone") << QStringList{"Employee", "Employer"} << false << 0;
    QTest::newRow("recipient word in another case") << QStringList{"sysadmin"} << false << 0;
    // Two of these three reports name the operator, so the label must read 'Requests waiting: 2'.
    QTest::newRow("two for the operator") << QStringList{"SysAdmin", "Employer", "SysAdmin"} << false << 2;
    // The report names the operator, but its employee has been deleted, so it must not be counted.
    QTest::newRow("the job seeker's row is gone") << QStringList{"SysAdmin"} << true << 0;
}

void TestSysOpHome::waitingCountsWhatHisReaderLists()
{
    QFETCH(QStringList, recipients);
    QFETCH(bool, jobSeekerGone);
    QFETCH(int, waiting);
    TestDatabase db;
    Forms forms;
    const qint64 employee = db.addEmployee();
    const qint64 employer = db.addEmployer();
    const qint64 job = db.addJob(employer);
    for (const QString& recipient : recipients)
        db.addReport(employee, employer, job, Role::Employee, recipient);
    // Deleted only after the reports are stored, so that they were made for an employee who
    // existed then.
    if (jobSeekerGone)
        db.exec("delete from Employee where ID = ?", {employee});
    signInOperator();

    UiScript ui;
    // The labels are checked while the window is up, because isVisible is false for controls of a
    // hidden window.
    ui.onModal("TSysOpHome", [&](Window& home) {
        auto* label = child<QLabel>(home, "WaitingLabel");
        QCOMPARE(label->text(), "Requests waiting: " + QString::number(waiting));
        QCOMPARE(label->accessibleName(), label->text());
        // The label stays visible with a count of 0 too, as in the first row.
        QVERIFY(label->isVisible());
        QVERIFY(!child<QLabel>(home, "ConnectionLabel")->isVisible());
        static_cast<TSysOpHome&>(home).Button4Click();
    });
    forms.SysOpHome().showModal();
    QVERIFY(ui.problems.isEmpty());
    QVERIFY(ui.messages.isEmpty());
}

KARVEL_TEST_MAIN(TestSysOpHome)
#include "tst_sysophome.moc"
